#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace veldry::auth {
class Authorization;
struct ToolOutput;
} // namespace veldry::auth
namespace veldry::prefs {
class PreferencesStore;
class SystemPathTable;
} // namespace veldry::prefs

// The system files and tools of the assistants (the system-path table: the root-owned system file
// for what runs as the administrator, the program's store only for the user's own tools), and the
// way the assistants run a tool.
namespace SystemTools {

// The preferences store of the running program (its application name).
veldry::prefs::PreferencesStore &programStore();

// The program's path table, read from the system file on first use. Tests install their own.
const veldry::prefs::SystemPathTable &pathTable();
void setPathTable(std::unique_ptr<veldry::prefs::SystemPathTable> table);

// A system path of the table.
QString path(const char *key);

struct Command
{
    QString text; // the command line as the table holds it
    QString program;
    QStringList arguments;
};
// The server's start-up command: a command line with optional arguments (quoted as a shell
// would, but never run through one), e.g. "/usr/sbin/service mariadb start".
Command startupCommand();

// Runs a tool as the administrator and prints what it wrote ("Ret: ..." lines, then
// "No Return Text."), or the helper's reason when it would not run it. Nothing is printed when
// the helper cannot be reached. True when it ran and exited 0.
bool runAndPrint(veldry::auth::Authorization &auth, const QString &tool, const QStringList &args);

} // namespace SystemTools
