/*
 * Looks up the path of an external tool, runs the tool to its end and picks the error line worth
 * showing. runTool() starts the process inside ui::waitUntilDone() and fills the ToolRun after
 * that wait; a stop request arrives through the hook, which marks the run as stopped before it
 * ends the process.
 */
#include "ToolProcess.h"

#include "prefs/SystemPaths.h"
#include "shell/ManagerContext.h"

#include <QProcess>
#include <QTimer>

namespace veldry::manager::jobs {

QString userToolPath(const char *key)
{
    // The system file is read once per program, as the other tools do.
    static const prefs::SystemPathTable table;
    return table.path(ManagerContext::preferences(), QLatin1String(key));
}

ToolRun runTool(const QString &program,
                const QStringList &arguments,
                const QProcessEnvironment &environment,
                Capture capture,
                const ui::StopControl &stop)
{
    ToolRun run;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
    // Output that is not captured goes to this program's own streams instead of piling up unread
    // in the process object.
    process.setProcessChannelMode(capture == Capture::Both ? QProcess::SeparateChannels
                                      : capture == Capture::ErrorOutput
                                      ? QProcess::ForwardedOutputChannel
                                      : QProcess::ForwardedChannels);
    // A tool that asks for input reads end of file at once instead of waiting for an answer.
    process.setStandardInputFile(QProcess::nullDevice());
    // Second stage of a stop: a tool still running 2000 ms after terminate() is killed.
    QTimer killTimer;
    killTimer.setSingleShot(true);
    killTimer.setInterval(2000);
    QObject::connect(&killTimer, &QTimer::timeout, &process, &QProcess::kill);
    stop.addHook([&run, &process, &killTimer] {
        run.stopped = true;
        process.terminate();
        killTimer.start();
    });
    ui::waitUntilDone(
        [&](std::function<void()> done) {
            QObject::connect(&process, &QProcess::finished, &process, done);
            // A process that failed to start never emits finished(), so the wait must be ended
            // here. After a crash finished() still comes, and calling done for that error too
            // would report the end twice.
            QObject::connect(&process, &QProcess::errorOccurred, &process,
                             [&process, done](QProcess::ProcessError error) {
                                 if (error == QProcess::FailedToStart)
                                     done();
                             });
            process.start();
        },
        stop);
    killTimer.stop();
    run.started = process.error() != QProcess::FailedToStart;
    if (!run.started) {
        run.startError = process.errorString();
        return run;
    }
    run.normalExit = process.exitStatus() == QProcess::NormalExit;
    run.exitStatus = process.exitCode();
    if (capture == Capture::Both)
        run.output = process.readAllStandardOutput();
    if (capture != Capture::Nothing)
        run.errorOutput = process.readAllStandardError();
    return run;
}

// Searches from the end: "warn\nfailed\n\n" splits into four pieces, the last two empty, and gives
// "failed". Output of nothing but blank lines gives an empty string.
QString lastErrorLine(const QByteArray &errorOutput)
{
    const QList<QByteArray> lines = errorOutput.split('\n');
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QByteArray line = it->trimmed();
        if (!line.isEmpty())
            return QString::fromLocal8Bit(line);
    }
    return {};
}

} // namespace veldry::manager::jobs
