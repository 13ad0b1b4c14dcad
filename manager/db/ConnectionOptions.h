#pragma once

#include "ServerEntry.h"
#include "mysql/MysqlTypes.h"

#include <QString>
#include <optional>

// How a server entry becomes the options of a connection. Stateless, any thread.
namespace veldry::manager::db {

// atoi() of the port text: leading blanks, optional sign, leading digits; none gives 0.
int convertPort(const QString &portText);
// The converted port when it names one (0 to 65535; 0 is the library's default port).
std::optional<unsigned int> validPort(const QString &portText);
// Host, user, password, port and default database of `entry`. Callers refuse a port outside
// 0..65535 before connecting (validPort): a wrapped or truncated number would reach another port.
mysql::ConnectParams connectParams(const ServerEntry &entry, const QString &database);

} // namespace veldry::manager::db
