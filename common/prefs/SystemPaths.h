#pragma once

#include <QHash>
#include <QString>

#include <sys/types.h>

namespace veldry::prefs {

class PreferencesStore;

// System files and tools the programs use, each with a documented default.
namespace SystemPath {
inline constexpr auto Hostconfig = "PathHostconfig"; // /etc/hostconfig
inline constexpr auto StartupScript = "PathStartupScript"; // the server's start-up script
inline constexpr auto Cp = "PathCp"; // /bin/cp
inline constexpr auto Mkdir = "PathMkdir"; // /bin/mkdir
inline constexpr auto Tar = "PathTar"; // /usr/bin/tar
inline constexpr auto Chown = "PathChown"; // /usr/sbin/chown
inline constexpr auto Mysqldump = "PathMysqldump"; // /usr/local/bin/mysqldump
inline constexpr auto Crontab = "PathCrontab"; // /usr/bin/crontab
inline constexpr auto TempDir = "PathTempDir"; // /tmp
inline constexpr auto StartupItems = "PathStartupItems"; // /Library/StartupItems/
inline constexpr auto StartupArchive = "PathStartupArchive"; // <datadir>/veldry/MySQLstartup.tar
inline constexpr auto DataArchive = "PathDataArchive"; // <datadir>/veldry/data.master.tar
} // namespace SystemPath

// The machine's own values for the table, installed by the package.
inline constexpr auto kSystemPathsFile = "/etc/veldry/system-paths.json";

// The default of a path key; empty for an unknown key.
QString systemPathDefault(const QString &key);
// Whether the key names something used with the user's own rights (the dump tool, crontab, the
// temporary folder): only those may be overridden in the user's preferences store. Everything else
// runs as the administrator or is written by it.
bool isUserPath(const QString &key);

// The path table of one program: the user's override for the user's own tools, else the system
// file's value, else the default. The system file is one JSON object of texts under the table's
// keys, read once at construction; it is ignored as a whole unless it and every folder above it
// can be changed only by root (see auth/TrustedPath.h), so nothing a user can write decides what
// the administrator runs. Tests hand in a file of their own and the uid that stands for root.
class SystemPathTable
{
public:
    explicit SystemPathTable(const QString &systemFile = QLatin1String(kSystemPathsFile),
                             uid_t trustedOwner = 0);

    // The value for `key` without any user override.
    QString systemPath(const QString &key) const;
    // The value for `key`, with `userStore`'s non-empty text when the key is a user path. When a
    // user tool (the dump tool, crontab) has neither and its default does not exist, the program
    // of that name found on PATH, if any.
    QString path(const PreferencesStore &userStore, const QString &key) const;

    // Whether the system file was read and used, and why not otherwise (for the log).
    bool usesSystemFile() const { return m_used; }
    QString systemFileProblem() const { return m_problem; }

private:
    QHash<QString, QString> m_values;
    bool m_used = false;
    QString m_problem;
};

} // namespace veldry::prefs
