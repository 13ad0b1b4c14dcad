#pragma once

#include <QByteArray>
#include <QLoggingCategory>

namespace veldry::mysql {

Q_DECLARE_LOGGING_CATEGORY(lcMysql)

// Seconds a connection attempt (the handshake included) may take before it gives up. Process
// wide: each program sets it from its `ConnectTimeout` preference at start-up. Thread-safe.
int defaultConnectTimeout();
void setDefaultConnectTimeout(int seconds);

// Everything a caller needs to open one connection. Texts go to the client library as UTF-8.
struct ConnectParams
{
    QByteArray host;
    QByteArray user;
    QByteArray password;
    QByteArray database; // empty: no default database
    unsigned int port = 0; // 0: the library's default port
    int connectTimeout = defaultConnectTimeout(); // seconds; 0 or less: the library's own
    // False (the default): a session whose sql_mode holds NO_BACKSLASH_ESCAPES gets it taken out,
    // so values escaped with backslashes mean what they say. True for a session that runs what
    // the user wrote for that server as it stands (the SQL console).
    bool keepNoBackslashEscapes = false;
};

// An error as the client library reported it; number 0 means none.
struct Error
{
    unsigned int number = 0;
    QByteArray text;
    explicit operator bool() const { return number != 0; }
};

// One column of a stored result, copied out of the library's field record.
struct Field
{
    QByteArray name;
    QByteArray table;
    int type = 0; // enum_field_types of the client library
    unsigned int flags = 0; // NOT_NULL_FLAG, PRI_KEY_FLAG, ...
    unsigned long length = 0; // declared display length
    unsigned long maxLength = 0; // longest value in this result, in bytes
    unsigned int decimals = 0;
};

} // namespace veldry::mysql
