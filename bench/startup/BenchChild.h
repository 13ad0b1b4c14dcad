#pragma once

// Starting a program as a child with the first-paint probe preloaded, for the start-up benchmarks.
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <ctime>
#include <vector>

namespace veldry::bench {

// Where the time to the first paint went: loading the program and its libraries, then up to the
// application object, then up to the paint (milliseconds).
struct StartPhases
{
    double loading = 0, toApplication = 0, toPaint = 0;
    double cpu = 0; // processor time of the program up to the paint (all its threads)
};

inline long long monotonicNs()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

// Milliseconds from the start of `program` to its first paint of `widget` (any widget when
// empty), or -1 when it ended without painting within half a minute.
inline double millisecondsToFirstPaint(const QString &program,
                                       const QString &probe,
                                       const QString &widget,
                                       QProcessEnvironment env,
                                       StartPhases *phases = nullptr)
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
    const long long started = monotonicNs();
    clock.start();
    child.start(program, {});
    if (!child.waitForFinished(30000)) {
        child.kill();
        child.waitForFinished();
        return -1;
    }
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    const QList<QByteArray> words = child.readAllStandardOutput().simplified().split(' ');
    if (words.size() < 6 || words[4] != "painted")
        return -1;
    if (phases) {
        const long long loaded = words[1].toLongLong(), app = words[3].toLongLong(),
                        painted = words[5].toLongLong();
        *phases = { double(loaded - started) / 1e6, double(app - loaded) / 1e6,
                    double(painted - app) / 1e6,
                    words.size() >= 8 && words[6] == "cpu" ? words[7].toLongLong() / 1e6 : 0 };
    }
    return ms;
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace veldry::bench
