#pragma once

#include <QString>
#include <QStringList>

namespace veldry::auth {
class Authorization;
}
namespace veldry::prefs {
class PreferencesStore;
}

// The system files and tools of the assistants, as the program's preferences store names them
// (the system-path table and its overrides), and the way the assistants run a tool.
namespace SystemTools {

// The preferences store of the running program (its application name).
veldry::prefs::PreferencesStore &programStore();

// A system path of the table, with the program store's override.
QString path(const char *key);

struct Command
{
    QString program;
    QStringList arguments;
};
// The server's start-up command: a command line with optional arguments (quoted as a shell
// would, but never run through one), e.g. "/etc/init.d/mariadb start".
Command startupCommand();

// Runs a tool as the administrator and prints what it wrote ("Ret: ..." lines, then
// "No Return Text."). Nothing is printed when it cannot be started. True when it ran and exited 0.
bool runAndPrint(veldry::auth::Authorization &auth, const QString &tool, const QStringList &args);

} // namespace SystemTools
