/*
 * Resolves the paths of system tools and runs them through an Authorization. One path table per
 * process is built on first use or installed by setPathTable(), and path() looks keys up in it
 * together with the running program's preferences store. startupCommand() splits one such entry
 * into a program and its arguments.
 */
#include "SystemTools.h"

#include "auth/Authorization.h"
#include "prefs/PreferencesStore.h"
#include "prefs/SystemPaths.h"

#include <QCoreApplication>
#include <QProcess>

namespace SystemTools {

namespace {
std::unique_ptr<veldry::prefs::SystemPathTable> &tableSlot()
{
    static std::unique_ptr<veldry::prefs::SystemPathTable> table;
    return table;
}
} // namespace

veldry::prefs::PreferencesStore &programStore()
{
    return veldry::prefs::PreferencesStore::shared(QCoreApplication::applicationName());
}

const veldry::prefs::SystemPathTable &pathTable()
{
    auto &table = tableSlot();
    if (!table)
        table = std::make_unique<veldry::prefs::SystemPathTable>();
    return *table;
}

// Destroys the table held before, so references obtained from pathTable() must not be kept across
// this call. Passing null makes the next pathTable() build a default one.
void setPathTable(std::unique_ptr<veldry::prefs::SystemPathTable> table)
{
    tableSlot() = std::move(table);
}

QString path(const char *key)
{
    return pathTable().path(programStore(), QLatin1String(key));
}

Command startupCommand()
{
    Command command;
    command.text = path(veldry::prefs::SystemPath::StartupScript);
    QStringList parts = QProcess::splitCommand(command.text);
    // With "/usr/sbin/service mariadb start" the first part becomes the program and "mariadb",
    // "start" the arguments. An empty entry leaves the program empty.
    if (!parts.isEmpty())
        command.program = parts.takeFirst();
    command.arguments = parts;
    return command;
}

bool runAndPrint(veldry::auth::Authorization &auth, const QString &tool, const QStringList &args)
{
    veldry::auth::ToolOutput output;
    const auto status = auth.execute(tool, args, output);
    if (status != veldry::auth::Authorization::Success
        && status != veldry::auth::Authorization::NotRun)
        return false;
    veldry::auth::printToolOutput(output.text);
    return status == veldry::auth::Authorization::Success && output.exitStatus == 0;
}

} // namespace SystemTools
