// Veldry Manager's start-up to its first window, against a minimal Qt Widgets program built the
// same way, in one run: 5 rounds, interleaved, medians.
//   build-<dir>/bench/startup/startup-bench
// Each start of the manager gets empty configuration, data and runtime folders (a first start:
// the navigation panel and one navigator). Offscreen unless DISPLAY is set; needs no server.
#include "BenchChild.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

using namespace veldry::bench;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString probe = QStringLiteral(VELDRY_PROBE_PATH);
    const QString minimal = QStringLiteral(VELDRY_MINIMAL_PATH);
    const QString manager = QStringLiteral(VELDRY_MANAGER_PATH);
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
    std::vector<double> minimalRuns, managerRuns;
    std::vector<double> phase[2][3];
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
            int i = 0;
            for (const StartPhases &p : { pm, pv }) {
                phase[i][0].push_back(p.loading);
                phase[i][1].push_back(p.toApplication);
                phase[i][2].push_back(p.toPaint);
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
    std::printf("ratio %.2f x   (goal 1.5 x)   platform %s\n", v / m,
                qEnvironmentVariableIsSet("DISPLAY") ? "xcb" : "offscreen");
    return 0;
}
