#include "SystemTools.h"

#include "auth/Authorization.h"
#include "prefs/PreferencesStore.h"
#include "prefs/SystemPaths.h"

#include <QCoreApplication>
#include <QProcess>

namespace SystemTools {

veldry::prefs::PreferencesStore &programStore()
{
    return veldry::prefs::PreferencesStore::shared(QCoreApplication::applicationName());
}

QString path(const char *key)
{
    return veldry::prefs::systemPath(programStore(), QLatin1String(key));
}

Command startupCommand()
{
    QStringList parts = QProcess::splitCommand(path(veldry::prefs::SystemPath::StartupScript));
    Command command;
    if (!parts.isEmpty())
        command.program = parts.takeFirst();
    command.arguments = parts;
    return command;
}

bool runAndPrint(veldry::auth::Authorization &auth, const QString &tool, const QStringList &args)
{
    veldry::auth::ToolOutput output;
    if (auth.execute(tool, args, output) != veldry::auth::Authorization::Success)
        return false;
    veldry::auth::printToolOutput(output.text);
    return output.exitStatus == 0;
}

} // namespace SystemTools
