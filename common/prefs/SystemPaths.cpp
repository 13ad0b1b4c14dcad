#include "SystemPaths.h"

#include "PreferencesStore.h"

#include <array>
#include <utility>

namespace veldry::prefs {

namespace {
#ifndef VELDRY_DATADIR
#define VELDRY_DATADIR "/usr/share/veldry"
#endif
constexpr std::array<std::pair<const char *, const char *>, 12> kDefaults{{
    {SystemPath::Hostconfig, "/etc/hostconfig"},
    {SystemPath::StartupScript, "/Library/StartupItems/MySQL/MySQL"},
    {SystemPath::Cp, "/bin/cp"},
    {SystemPath::Mkdir, "/bin/mkdir"},
    {SystemPath::Tar, "/usr/bin/tar"},
    {SystemPath::Chown, "/usr/sbin/chown"},
    {SystemPath::Mysqldump, "/usr/local/bin/mysqldump"},
    {SystemPath::Crontab, "/usr/bin/crontab"},
    {SystemPath::TempDir, "/tmp"},
    {SystemPath::StartupItems, "/Library/StartupItems/"},
    {SystemPath::StartupArchive, VELDRY_DATADIR "/MySQLstartup.tar"},
    {SystemPath::DataArchive, VELDRY_DATADIR "/data.master.tar"},
}};
} // namespace

QString systemPathDefault(const QString &key)
{
    for (const auto &[name, value] : kDefaults) {
        if (key == QLatin1String(name))
            return QString::fromLatin1(value);
    }
    return {};
}

QString systemPath(const PreferencesStore &store, const QString &key)
{
    const QString own = store.text(key);
    return own.isEmpty() ? systemPathDefault(key) : own;
}

} // namespace veldry::prefs
