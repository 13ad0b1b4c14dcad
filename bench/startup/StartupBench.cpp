// Veldry Manager's start-up to its first window, against a minimal Qt Widgets program built the
// same way, in one run: 5 rounds, interleaved, medians.
//   build-<dir>/bench/startup/startup-bench
// Each start of the manager gets empty configuration, data and runtime folders (a first start:
// the navigation panel and one navigator). Offscreen unless DISPLAY is set; needs no server.
// The load average of the machine is printed beside the ratio, with two figures that vary less
// with it: the median of each round's own ratio and the ratio of the processor times.
#include "BenchChild.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <QFile>
#include <QThread>

#include <cstdio>

using namespace veldry::bench;

namespace {

// The machine's load average over the last minute, or -1 when it cannot be read.
double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const double load = file.readLine().split(' ').value(0).toDouble(&ok);
    return ok ? load : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString probe = QStringLiteral(VELDRY_PROBE_PATH);
    const QString minimal = QStringLiteral(VELDRY_MINIMAL_PATH);
    // VELDRY_STARTUP_MANAGER measures another build of the manager (one before a change).
    const QString manager = qEnvironmentVariableIsSet("VELDRY_STARTUP_MANAGER")
        ? qEnvironmentVariable("VELDRY_STARTUP_MANAGER")
        : QStringLiteral(VELDRY_MANAGER_PATH);
    const auto freshEnvironment = [](const QTemporaryDir &dir) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                                  "XDG_RUNTIME_DIR", "XDG_CACHE_HOME" }) {
            const QString path = dir.filePath(QString::fromLatin1(name));
            QDir().mkpath(path);
            QFile::setPermissions(
                path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            env.insert(QString::fromLatin1(name), path);
        }
        return env;
    };
    std::vector<double> minimalRuns, managerRuns, pairRatios, cpuRatios;
    std::vector<double> phase[2][4];
    const double loadBefore = loadAverage();
    // One start of each first, so both find their libraries in the page cache.
    for (int round = -1; round < 5; ++round) {
        QTemporaryDir a, b;
        StartPhases pm, pv;
        const double m = millisecondsToFirstPaint(minimal, probe, {}, freshEnvironment(a), &pm);
        const double v = millisecondsToFirstPaint(manager, probe, {}, freshEnvironment(b), &pv);
        if (m < 0 || v < 0) {
            std::printf("a start did not paint (minimal %.1f, manager %.1f)\n", m, v);
            return 1;
        }
        if (round >= 0) {
            minimalRuns.push_back(m);
            managerRuns.push_back(v);
            // The two starts of a round ran one after the other, under much the same load.
            pairRatios.push_back(v / m);
            if (pm.cpu > 0 && pv.cpu > 0)
                cpuRatios.push_back(pv.cpu / pm.cpu);
            int i = 0;
            for (const StartPhases &p : { pm, pv }) {
                phase[i][0].push_back(p.loading);
                phase[i][1].push_back(p.toApplication);
                phase[i][2].push_back(p.toPaint);
                phase[i][3].push_back(p.cpu);
                ++i;
            }
        }
    }
    const double m = median(minimalRuns), v = median(managerRuns);
    std::printf(
        "minimal Qt Widgets program, start to first window painted: %.1f ms (median of 5)\n", m);
    std::printf(
        "Veldry Manager, start to first window painted:             %.1f ms (median of 5)\n", v);
    for (int i = 0; i < 2; ++i)
        std::printf("  %s: loading the program and its libraries %.1f ms, to the application "
                    "object %.1f ms, to the first paint %.1f ms\n",
                    i == 0 ? "minimal" : "manager", median(phase[i][0]), median(phase[i][1]),
                    median(phase[i][2]));
    for (int i = 0; i < 2; ++i)
        std::printf("  %s: processor time up to the first paint %.1f ms\n",
                    i == 0 ? "minimal" : "manager", median(phase[i][3]));
    const double loadAfter = loadAverage();
    std::printf("ratio %.2f x   (goal 1.5 x)   platform %s   load average %.1f -> %.1f on %d "
                "processors\n",
                v / m, qEnvironmentVariableIsSet("DISPLAY") ? "xcb" : "offscreen", loadBefore,
                loadAfter, QThread::idealThreadCount());
    // On a busy machine the times above include waiting for a processor, which neither program
    // controls; the ratio within each round and the ratio of processor times vary less with it.
    std::printf("  median of the rounds' own ratios %.2f x; processor time ratio %.2f x\n",
                median(pairRatios), median(cpuRatios));
    if (std::max(loadBefore, loadAfter) >= QThread::idealThreadCount())
        std::printf("  the machine was busy (load average at or above its processors): the "
                    "wall-clock figures carry its load\n");
    return 0;
}
