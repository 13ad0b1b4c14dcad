#pragma once

// Starting a program as a child with the first-paint probe preloaded, for the start-up benchmarks.
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace veldry::bench {

// Milliseconds from the start of `program` to its first paint of `widget` (any widget when
// empty), or -1 when it ended without painting within half a minute.
inline double millisecondsToFirstPaint(const QString &program,
                                       const QString &probe,
                                       const QString &widget,
                                       QProcessEnvironment env)
{
    env.insert(QStringLiteral("LD_PRELOAD"), probe);
    env.insert(QStringLiteral("VELDRY_PROBE_WIDGET"), widget);
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"),
                   env.contains(QStringLiteral("DISPLAY")) ? QStringLiteral("xcb")
                                                           : QStringLiteral("offscreen"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    child.start(program, {});
    if (!child.waitForFinished(30000)) {
        child.kill();
        child.waitForFinished();
        return -1;
    }
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    return child.readAllStandardOutput().contains("painted") ? ms : -1;
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace veldry::bench
