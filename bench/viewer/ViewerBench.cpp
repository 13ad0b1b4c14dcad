// Tollam Log Viewer on a big log against a small one, in one run (5 rounds, interleaved, medians):
//   build-<dir>/bench/viewer/viewer-bench [SMALL_MB [BIG_MB]]       (default 10 and 1024)
// 1. The program itself, from its start to the first screen of the log painted (the first-paint
//    probe of bench/startup preloaded), for the small and the big log.
// 2. In this process, on the big log: the end of the log before the count is done, the time the
//    background count takes, the bytes of the line index per line, the peak memory.
// Offscreen unless DISPLAY is set; needs no server. The logs are written to the temporary folder.
#include "../startup/BenchChild.h"

#include "prefs/PreferencesStore.h"
#include "viewer/LogTextView.h"
#include "viewer/LogViewController.h"
#include "viewer/LogViewProgram.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

using namespace veldry;

namespace {

// Lines of about 100 bytes, as a server log has them, written in pieces.
qint64 writeLog(const QString &path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return -1;
    QByteArray chunk;
    qint64 lines = 0;
    while (file.size() + chunk.size() < bytes) {
        chunk += "2026-12-21 14:";
        chunk += QByteArray::number(10 + lines % 50);
        chunk += ":07 3 [Note] InnoDB: page cleaner took ";
        chunk += QByteArray::number(lines * 7 % 100000).rightJustified(6, '0');
        chunk += "ms for the flush of this batch, line ";
        chunk += QByteArray::number(lines).rightJustified(9, '0');
        chunk += '\n';
        ++lines;
        if (chunk.size() > (4 << 20)) {
            file.write(chunk);
            chunk.clear();
        }
    }
    file.write(chunk);
    return lines;
}

// A configuration folder whose log viewer lists only `log`.
void storeList(const QString &configHome, const QString &log)
{
    qputenv("XDG_CONFIG_HOME", configHome.toUtf8());
    prefs::PreferencesStore::resetShared();
    prefs::PreferencesStore store(viewer::LogViewProgram::logViewer().programId);
    store.setMap(QStringLiteral("LoginDisplayNameList"), { { "0", "Log" } });
    store.setMap(QStringLiteral("LoginPathList"), { { "0", log } });
    store.flush();
}

QProcessEnvironment childEnvironment(const QString &configHome, const QTemporaryDir &runtime)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    return env;
}

double seconds(QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const qint64 smallMb = argc > 1 ? QByteArray(argv[1]).toLongLong() : 10;
    const qint64 bigMb = argc > 2 ? QByteArray(argv[2]).toLongLong() : 1024;

    QTemporaryDir dir;
    const QString smallLog = dir.filePath(QStringLiteral("small.log"));
    const QString bigLog = dir.filePath(QStringLiteral("big.log"));
    const qint64 smallLines = writeLog(smallLog, smallMb << 20);
    const qint64 bigLines = writeLog(bigLog, bigMb << 20);
    std::printf("logs: %lld MB (%lld lines) and %lld MB (%lld lines)\n", (long long)smallMb,
                (long long)smallLines, (long long)bigMb, (long long)bigLines);
    const QString smallConfig = dir.filePath(QStringLiteral("small-config"));
    const QString bigConfig = dir.filePath(QStringLiteral("big-config"));
    storeList(smallConfig, smallLog);
    storeList(bigConfig, bigLog);

    // 1. The program, start to first screen. One start of each first, so both find the program's
    // libraries and the logs' first pages in the page cache.
    const QString program = QStringLiteral(VELDRY_LOG_VIEWER_PATH);
    const QString probe = QStringLiteral(VELDRY_PROBE_PATH);
    std::vector<double> smallRuns, bigRuns;
    for (int round = -1; round < 5; ++round) {
        QTemporaryDir a, b;
        const double s = bench::millisecondsToFirstPaint(program, probe, QStringLiteral("logText"),
                                                         childEnvironment(smallConfig, a));
        const double g = bench::millisecondsToFirstPaint(program, probe, QStringLiteral("logText"),
                                                         childEnvironment(bigConfig, b));
        if (s < 0 || g < 0) {
            std::printf("a start did not paint its log (%.1f, %.1f)\n", s, g);
            return 1;
        }
        if (round >= 0) {
            smallRuns.push_back(s);
            bigRuns.push_back(g);
        }
    }
    const double s = bench::median(smallRuns), g = bench::median(bigRuns);
    std::printf(
        "Tollam Log Viewer, start to first screen painted: %lld MB log %.1f ms, %lld MB log "
        "%.1f ms (medians of 5)\n",
        (long long)smallMb, s, (long long)bigMb, g);
    std::printf("ratio big / small %.2f x   (goal 1.25 x)\n", g / s);

    // 2. In this process, on the big log.
    storeList(bigConfig, bigLog);
    viewer::LogViewController controller(viewer::LogViewProgram::logViewer());
    controller.resize(1000, 700);
    auto *view = controller.findChild<viewer::LogTextView *>(QStringLiteral("logText"));
    QElapsedTimer timer;
    timer.start();
    controller.awakeFromNib();
    view->repaint();
    const double shown = seconds(timer);
    view->scrollToEnd();
    view->repaint();
    const double end = seconds(timer) - shown;
    const bool countedBeforeEnd = view->isIndexComplete();
    const QString lastLines = view->visibleText().trimmed().section(QLatin1Char('\n'), -1);
    while (!view->isIndexComplete())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    const double counted = seconds(timer);
    std::printf("in process, %lld MB: loaded and painted %.1f ms; scrolled to the end and painted "
                "%.1f ms %s; last line \"%s\"\n",
                (long long)bigMb, shown * 1e3, end * 1e3,
                countedBeforeEnd ? "(after the count)" : "(before the count was done)",
                qPrintable(lastLines));
    std::printf("background count of %d lines: %.2f s; line index %.1f KB = %.3f bytes a line "
                "(limit 4)\n",
                view->lineCount(), counted, double(view->indexMemory()) / 1024.0,
                double(view->indexMemory()) / double(std::max(1, view->lineCount())));
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident %.1f MB (the mapped file's pages count while they are read)\n",
                double(usage.ru_maxrss) / 1024.0);
    return 0;
}
