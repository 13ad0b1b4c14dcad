// Tollam Log Viewer on a big log, against `wc -l` of the same file in the same run:
//   build-<dir>/bench/viewer/viewer-bench [MEGABYTES]        (default 200: 2 million lines)
// Loads the log through the window's own reload, paints its first screen, scrolls to the end, and
// reads the peak memory of the process. Runs offscreen; needs no server.
#include "prefs/PreferencesStore.h"
#include "viewer/LogTextView.h"
#include "viewer/LogViewController.h"
#include "viewer/LogViewProgram.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <vector>

using namespace veldry;

namespace {

double seconds(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e9;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

long peakResidentKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Lines of about 100 bytes, as a server log has them, written in pieces so the writing itself does
// not raise the peak memory being measured.
qint64 writeLog(const QString &path, qint64 lines, qint64 firstLine = 0, bool append = false)
{
    QFile file(path);
    if (!file.open(append ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate))
        return -1;
    QByteArray chunk;
    for (qint64 i = firstLine; i < firstLine + lines; ++i) {
        chunk += "2026-12-21 14:";
        chunk += QByteArray::number(10 + i % 50);
        chunk += ":07 3 [Note] InnoDB: page cleaner took ";
        chunk += QByteArray::number(i * 7 % 100000).rightJustified(6, '0');
        chunk += "ms for the flush of this batch, line ";
        chunk += QByteArray::number(i).rightJustified(8, '0');
        chunk += '\n';
        if (chunk.size() > (1 << 20)) {
            file.write(chunk);
            chunk.clear();
        }
    }
    file.write(chunk);
    return file.size();
}

double wcLines(const QString &path, QByteArray *answer)
{
    QProcess wc;
    const double t = seconds([&] {
        wc.start(QStringLiteral("wc"), { QStringLiteral("-l"), path });
        wc.waitForFinished(-1);
    });
    *answer = wc.readAllStandardOutput().split(' ').value(0).trimmed();
    return t;
}

// Counts the paints of the view, so a figure is known to include one.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 200;
    const qint64 lines = megabytes * 10000;

    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    const QString log = dir.filePath(QStringLiteral("big.log"));
    const qint64 size = writeLog(log, lines);
    std::printf("log: %.1f MB, %lld lines\n", double(size) / 1e6, (long long)lines);

    {
        prefs::PreferencesStore store(viewer::LogViewProgram::logViewer().programId);
        store.setMap(QStringLiteral("LoginDisplayNameList"), { { "0", "Big Log" } });
        store.setMap(QStringLiteral("LoginPathList"), { { "0", log } });
        store.flush();
    }
    QByteArray counted;
    wcLines(log, &counted); // both read the file from the page cache from here on
    const long baseKilobytes = peakResidentKilobytes();

    viewer::LogViewController controller(viewer::LogViewProgram::logViewer());
    controller.resize(1000, 700);
    auto *view = controller.findChild<viewer::LogTextView *>(QStringLiteral("logText"));
    PaintCounter counter;
    view->viewport()->installEventFilter(&counter);
    std::vector<double> wcRuns, loadRuns, startRuns, endRuns;
    startRuns.push_back(seconds([&] {
        controller.awakeFromNib(); // reads the list, shows the window, loads the file
        while (!controller.windowHandle() || !controller.windowHandle()->isExposed())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        QCoreApplication::processEvents(); // the first activation, which loads once more
        view->repaint();
    }));
    for (int run = 0; run < 5; ++run) {
        wcRuns.push_back(wcLines(log, &counted));
        loadRuns.push_back(seconds([&] {
            controller.logReload();
            view->repaint();
        }));
        endRuns.push_back(seconds([&] {
            view->scrollToEnd();
            view->repaint();
        }));
        view->verticalScrollBar()->setValue(0);
    }
    const double wc = median(wcRuns);
    std::printf("(%d paints of the view in 6 loads and 5 scrolls)\n", counter.paints);
    const double load = median(loadRuns);
    std::printf("wc -l: %s lines in %.3f s (median of 5)\n", counted.constData(), wc);
    std::printf("viewer: %d lines, reload + first screen painted in %.3f s (median of 5)"
                " = %.2f x wc -l   (limit 3 x)\n",
                view->lineCount() - 1, load, load / wc);
    std::printf("viewer: first start (set-up, window shown and activated, loaded twice, painted) "
                "%.3f s = %.2f x wc -l\n",
                startRuns.front(), startRuns.front() / wc);
    std::printf("viewer: scroll to the end and paint %.2f ms (median of 5), last line \"%s\"\n",
                median(endRuns) * 1e3, qPrintable(view->lineText(view->lineCount() - 2)));
    const long peak = peakResidentKilobytes();
    std::printf("memory: peak resident %.1f MB (before the window %.1f MB), file %.1f MB: "
                "peak - file = %.1f MB   (limit 64 MB)\n",
                peak / 1024.0, baseKilobytes / 1024.0, double(size) / 1048576.0,
                peak / 1024.0 - double(size) / 1048576.0);

    const int before = view->lineCount();
    writeLog(log, 1000, lines, true);
    controller.logReload();
    std::printf("growth: 1000 lines appended, the reload shows %d more lines%s\n",
                view->lineCount() - before, view->lineCount() - before == 1000 ? "" : "  (WRONG)");
    return 0;
}
