#pragma once

#include "MysqlTypes.h"
#include "StoredResult.h"

#include <QByteArrayView>
#include <optional>

struct st_mysql;

namespace veldry::mysql {

// One connection record of the client library (RAII: initialised on construction, closed on
// destruction). Blocking; use a connection from one thread at a time. The character set is
// always utf8mb4, whatever the library was built with. Never shows anything: errors are values.
class Connection
{
public:
    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Connects with host, user, password, optional default database and port; no socket path
    // (the library's default, which honours MYSQL_UNIX_PORT) and no client flags.
    bool connect(const ConnectParams &params);
    bool isConnected() const { return m_connected; }
    void close();

    // Sends one statement (it may contain NUL bytes). False when the library reports an error.
    bool query(QByteArrayView statement);
    // Reads the whole result of the last statement; nullopt when it produced no result set
    // (or reading failed: check error()).
    std::optional<StoredResult> storeResult();
    // Number of columns of the last statement's result (0: the statement returns no rows).
    unsigned int fieldCount() const;
    quint64 affectedRows() const;
    quint64 insertId() const;

    Error error() const;
    unsigned int errorNumber() const;
    QByteArray errorText() const;

    bool ping();
    bool shutdown();
    bool refresh(unsigned int options);

    // The library's mysql_escape_string: ready to stand between single quotes.
    static QByteArray escapeString(QByteArrayView text);

private:
    st_mysql *m_mysql = nullptr;
    bool m_connected = false;
};

} // namespace veldry::mysql
