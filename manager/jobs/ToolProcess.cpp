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
                bool capture,
                const ui::StopControl &stop)
{
    ToolRun run;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(capture ? QProcess::SeparateChannels
                                          : QProcess::ForwardedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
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
    if (capture) {
        run.output = process.readAllStandardOutput();
        run.errorOutput = process.readAllStandardError();
    }
    return run;
}

} // namespace veldry::manager::jobs
