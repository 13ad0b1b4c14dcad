#pragma once

#include <QString>

namespace veldry::manager {

// One server connection. Every field is text exactly as typed; nothing is validated or trimmed.
// The connection fields after `port` are optional: empty means none (the library's default). They
// carry initialisers so the five-field brace lists written before them still name every member.
struct ServerEntry
{
    QString host;
    QString user;
    QString password;
    QString displayName;
    QString port;
    QString socket {}; // socket path, used when host is "localhost"
    QString tls {}; // "", "required", "verify-ca" or "verify-identity" (see ConnectionOptions)
    QString tlsCa {}; // CA file path
    QString tlsCert {}; // client certificate file path
    QString tlsKey {}; // client key file path
    QString ssh {}; // SSH destination: "user@host", "user@host:port" or a Host alias
};

enum class ServerField {
    Host,
    User,
    Password,
    DisplayName,
    Port,
    Socket,
    Tls,
    TlsCa,
    TlsCert,
    TlsKey,
    Ssh
};

} // namespace veldry::manager
