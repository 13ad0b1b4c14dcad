#pragma once

#include <QString>

namespace veldry::prefs {

class PreferencesStore;

// System files and tools the programs use. Each has a documented default and may be overridden by
// a text key of the same name in the program's preferences store, so packagers and tests can point
// them elsewhere.
namespace SystemPath {
inline constexpr auto Hostconfig = "PathHostconfig";          // /etc/hostconfig
inline constexpr auto StartupScript = "PathStartupScript";    // the server's start-up script
inline constexpr auto Cp = "PathCp";                          // /bin/cp
inline constexpr auto Mkdir = "PathMkdir";                    // /bin/mkdir
inline constexpr auto Tar = "PathTar";                        // /usr/bin/tar
inline constexpr auto Chown = "PathChown";                    // /usr/sbin/chown
inline constexpr auto Mysqldump = "PathMysqldump";            // /usr/local/bin/mysqldump
inline constexpr auto Crontab = "PathCrontab";                // /usr/bin/crontab
inline constexpr auto TempDir = "PathTempDir";                // /tmp
inline constexpr auto StartupItems = "PathStartupItems";      // /Library/StartupItems/
inline constexpr auto StartupArchive = "PathStartupArchive";  // <datadir>/veldry/MySQLstartup.tar
inline constexpr auto DataArchive = "PathDataArchive";        // <datadir>/veldry/data.master.tar
} // namespace SystemPath

// The default of a path key; empty for an unknown key.
QString systemPathDefault(const QString &key);
// The store's own text under `key` when it has a non-empty one, else the default.
QString systemPath(const PreferencesStore &store, const QString &key);

} // namespace veldry::prefs
