#pragma once

#include "ServerEntry.h"
#include "mysql/MysqlTypes.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// How a server entry becomes the options of a connection. Stateless, any thread.
namespace veldry::manager::db {

// atoi() of the port text: leading blanks, optional sign, leading digits; none gives 0.
int convertPort(const QString &portText);
// The converted port when it names one (0 to 65535; 0 is the library's default port).
std::optional<unsigned int> validPort(const QString &portText);
// Whether the client library reaches `host` through its socket: "localhost" and the empty host.
bool usesSocket(const QString &host);

// The TLS mode of an entry's "Security" text: "" the library's default, "required",
// "verify-ca", "verify-identity". Any other text (a hand-edited file) reads as the strictest
// mode, so a typo never weakens what was asked for.
mysql::TlsMode tlsMode(const QString &securityText);
// The security texts in the order a choice shows them, and their words for the user.
QStringList tlsModeTexts();
QString tlsModeLabel(const QString &securityText);

// The one place an entry becomes the options of a connection, for every tool: host, user,
// password, port, default database, the socket (only for a host the library reaches through its
// socket: usesSocket()) and the TLS mode and files. Callers refuse a port outside 0..65535
// before connecting (validPort): a wrapped or truncated number would reach another port.
mysql::ConnectParams connectParams(const ServerEntry &entry, const QString &database);

// The same TLS options for the client library's command-line tools (the dump tool): an option
// word and the path it takes from the entry (empty for a bare option). The tools cannot refuse a
// server that does not encrypt unless they also check its name, as connections do (see
// mysql::Connection): a caller that runs one connects first to know.
struct ToolOption
{
    QString option;
    QString value;
};
std::vector<ToolOption> toolTlsOptions(const ServerEntry &entry);
// Whether the entry asks for an encrypted connection in a way the tools cannot enforce.
bool toolsMayFallBackToPlain(const ServerEntry &entry);

} // namespace veldry::manager::db
