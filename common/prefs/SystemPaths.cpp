#include "SystemPaths.h"

#include "PreferencesStore.h"

#include <array>
#include <utility>

namespace veldry::prefs {

namespace {
constexpr std::array<std::pair<const char *, const char *>, 9> kDefaults{{
    {SystemPath::Hostconfig, "/etc/hostconfig"},
    {SystemPath::StartupScript, "/Library/StartupItems/MySQL/MySQL"},
    {SystemPath::Cp, "/bin/cp"},
    {SystemPath::Mkdir, "/bin/mkdir"},
    {SystemPath::Tar, "/usr/bin/tar"},
    {SystemPath::Chown, "/usr/sbin/chown"},
    {SystemPath::Mysqldump, "/usr/local/bin/mysqldump"},
    {SystemPath::Crontab, "/usr/bin/crontab"},
    {SystemPath::TempDir, "/tmp"},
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
