#include "ConnectionOptions.h"

#include "prefs/PreferencesStore.h"

namespace veldry::manager::db {

int convertPort(const QString &portText)
{
    return prefs::textToInt(portText);
}

std::optional<unsigned int> validPort(const QString &portText)
{
    const int port = convertPort(portText);
    if (port < 0 || port > 65535)
        return std::nullopt;
    return unsigned(port);
}

mysql::ConnectParams connectParams(const ServerEntry &entry, const QString &database)
{
    mysql::ConnectParams p;
    p.host = entry.host.toUtf8();
    p.user = entry.user.toUtf8();
    p.password = entry.password.toUtf8();
    p.database = database.toUtf8();
    p.port = validPort(entry.port).value_or(0);
    return p;
}

} // namespace veldry::manager::db
