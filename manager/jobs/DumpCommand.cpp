#include "DumpCommand.h"

#include "prefs/PreferencesStore.h"

#include <QDir>
#include <QFileInfo>

#include <pwd.h>

namespace veldry::manager::jobs {

std::vector<DumpArgument> dumpArguments(const DumpRequest &request)
{
    std::vector<DumpArgument> args;
    args.push_back({ QStringLiteral("--host="), request.entry.host });
    args.push_back({ QStringLiteral("--user="), request.entry.user });
    if (prefs::textToInt(request.entry.port) > 0)
        args.push_back({ QStringLiteral("--port="), request.entry.port });
    if (request.continueOnError)
        args.push_back({ QStringLiteral("--force"), {} });
    if (!request.createDatabase)
        args.push_back({ QStringLiteral("--no-create-db"), {} });
    if (request.mysqlSpecificCommands)
        args.push_back({ QStringLiteral("--create-options"), {} });
    if (request.dropTable)
        args.push_back({ QStringLiteral("--add-drop-table"), {} });
    if (request.tabSeparated)
        args.push_back({ QStringLiteral("--tab="), tabFolder(request.resultFile) });
    args.push_back(
        { QStringLiteral("--result-file="),
          request.toolResultFile.isEmpty() ? request.resultFile : request.toolResultFile });
    if (request.database.isEmpty())
        args.push_back({ QStringLiteral("--all-databases"), {} });
    else
        args.push_back({ {}, request.database });
    return args;
}

QStringList dumpArgumentList(const DumpRequest &request)
{
    QStringList list;
    for (const DumpArgument &arg : dumpArguments(request))
        list.append(arg.text());
    if (!request.additions.isEmpty())
        list.append(request.additions);
    return list;
}

QString tabFolder(const QString &resultFile)
{
    return QFileInfo(resultFile).absolutePath();
}

bool databaseNameIsOption(const QString &name)
{
    return name.startsWith(u'-');
}

QString expandTilde(const QString &path)
{
    if (!path.startsWith(u'~'))
        return path;
    const qsizetype slash = path.indexOf(u'/');
    const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
    const QString rest = slash < 0 ? QString() : path.mid(slash);
    if (user.isEmpty())
        return QDir::homePath() + rest;
    // Another user's home folder, as the shell would expand it.
    const QByteArray name = user.toLocal8Bit();
    if (const passwd *pw = getpwnam(name.constData()); pw && pw->pw_dir)
        return QFile::decodeName(pw->pw_dir) + rest;
    return path;
}

} // namespace veldry::manager::jobs
