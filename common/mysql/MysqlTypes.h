#pragma once

#include <QByteArray>

namespace veldry::mysql {

// Seconds a connection attempt (the handshake included) may take before it gives up. Process
// wide: each program sets it from its `ConnectTimeout` preference at start-up. Thread-safe.
int defaultConnectTimeout();
void setDefaultConnectTimeout(int seconds);

// How a connection uses TLS. Default: as the client library does when asked nothing (TLS only
// when a certificate file is given). Every other mode refuses a connection the server will not
// encrypt, never falling back to a plain one. VerifyCa: the server's certificate must be signed by
// the given CA (or the system's). VerifyIdentity: that, and it must name the host connected to.
enum class TlsMode { Default, Required, VerifyCa, VerifyIdentity };
// Where a CA check without a CA file of its own finds the system's trusted CAs.
inline constexpr const char *SystemCaFolder = "/etc/ssl/certs";

// Everything a caller needs to open one connection. Texts go to the client library as UTF-8.
struct ConnectParams
{
    QByteArray host;
    QByteArray user;
    QByteArray password;
    QByteArray database; // empty: no default database
    unsigned int port = 0; // 0: the library's default port
    // The socket a host of "localhost" connects through; empty: the library's default (which
    // honours MYSQL_UNIX_PORT).
    QByteArray unixSocket;
    TlsMode tls = TlsMode::Default;
    // Paths of the CA, client certificate and client key files; empty: none. A certificate or key
    // given in the Default mode makes the connection encrypted or failed, as Required does.
    QByteArray tlsCa;
    QByteArray tlsCert;
    QByteArray tlsKey;
    int connectTimeout = defaultConnectTimeout(); // seconds; 0 or less: the library's own
    // False (the default): a session whose sql_mode holds NO_BACKSLASH_ESCAPES gets it taken out,
    // so values escaped with backslashes mean what they say. True for a session that runs what
    // the user wrote for that server as it stands (the SQL console).
    bool keepNoBackslashEscapes = false;
    // True: the server takes a text of several statements separated by ";" and returns one
    // result per statement (read them in turn with nextResult()), as the command-line client
    // has it. False (the default): such a text is a syntax error.
    bool multiStatements = false;
};

// An error as the client library reported it; number 0 means none.
struct Error
{
    unsigned int number = 0;
    QByteArray text;
    explicit operator bool() const { return number != 0; }
};

// The field flags and type codes callers look at, numbered as the client library numbers them
// (FieldCodes.cpp checks them against its headers), so no caller needs those headers.
namespace FieldFlag {
constexpr unsigned int NotNull = 1;
constexpr unsigned int PrimaryKey = 2;
constexpr unsigned int UniqueKey = 4;
constexpr unsigned int MultipleKey = 8; // part of a key that is neither primary nor unique
constexpr unsigned int Enum = 256;
constexpr unsigned int AutoIncrement = 512;
constexpr unsigned int Set = 2048;
} // namespace FieldFlag

namespace FieldType {
constexpr int Decimal = 0;
constexpr int Float = 4;
constexpr int Double = 5;
constexpr int Int24 = 9;
constexpr int Year = 13;
constexpr int Varchar = 15; // this and every later code: strings, blobs, BIT, JSON, ENUM, SET, ...
constexpr int Bit = 16;
} // namespace FieldType

// After these errors the session is gone and the next statement must connect again: of the
// client library's own errors only those of a lost connection (the others, such as commands out
// of sync, never reached the server and leave the session as it was); of the server's, those that
// end the session, among them the packet errors after which it closes the connection.
bool endsSession(unsigned int errorNumber);

// Whether a failed connection still had a server answer: a server's own error (below 2000, or
// 3000..4999 where newer servers number theirs), a refused login among them, or the client's
// refusal of the login the server asked for (an authentication plug-in it cannot load or that
// failed). Every other client-library error (no socket, out of memory, a lost or timed-out
// handshake, ...) means no server answered.
bool serverAnswered(unsigned int errorNumber);

// The socket the client library connects to for "localhost": the path in MYSQL_UNIX_PORT or
// MARIADB_UNIX_PORT (the order the library reads them in, once, when it starts), else its own
// built-in path.
QByteArray defaultUnixSocket();

// One column of a stored result, copied out of the library's field record.
struct Field
{
    QByteArray name;
    QByteArray table;
    int type = 0; // enum_field_types of the client library (FieldType)
    unsigned int flags = 0; // FieldFlag::NotNull, FieldFlag::PrimaryKey, ...
    unsigned long length = 0; // declared display length
    unsigned long maxLength = 0; // longest value in this result, in bytes
    unsigned int decimals = 0;
};

} // namespace veldry::mysql
