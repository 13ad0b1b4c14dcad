#pragma once

#include "ui/BlockingCall.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace veldry::manager::jobs {

// The path of a tool that runs with the user's own rights (prefs::SystemPath::Mysqldump, Crontab,
// TempDir): the user's override in Veldry Manager's preferences, else the system file's value, else
// the default. UI thread only.
QString userToolPath(const char *key);

// How one run of an external tool ended.
struct ToolRun
{
    bool started = false; // false: the program could not be started (startError says why)
    bool stopped = false; // ended by the window's Stop
    bool normalExit = false; // false: killed or crashed
    int exitStatus = -1;
    QByteArray output; // standard output, when captured
    QByteArray errorOutput; // standard error, when captured
    QString startError;

    bool succeeded() const { return started && !stopped && normalExit && exitStatus == 0; }
};

// Which of the child's output streams are read to their end and returned; the others go where
// the program's own go.
enum class Capture { Nothing, ErrorOutput, Both };

// Runs `program` with `arguments` as a child process (no shell) and waits for it to end, while the
// window keeps painting and only `stop`'s control takes input (ui::waitUntilDone). Stop ends the
// child (SIGTERM, then SIGKILL after two seconds) and the wait with it. `environment` is the
// child's whole environment. The child's standard input is closed. UI thread only.
ToolRun runTool(const QString &program,
                const QStringList &arguments,
                const QProcessEnvironment &environment,
                Capture capture,
                const ui::StopControl &stop = {});

// The last line of the tool's error output that holds more than blanks, trimmed; empty when there
// is none. What a dump tool says last is why it gave up.
QString lastErrorLine(const QByteArray &errorOutput);

} // namespace veldry::manager::jobs
