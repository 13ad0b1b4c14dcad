#pragma once

#include "MysqlTypes.h"
#include "StoredResult.h"

#include <QByteArrayView>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

struct st_mysql;

namespace veldry::mysql {

// One connection record of the client library (RAII: initialised on construction, closed on
// destruction). Blocking; use a connection from one thread at a time, except interrupt(), which
// any thread may call while another blocks in it. The character set is always utf8mb4, whatever
// the library was built with. A session whose sql_mode holds NO_BACKSLASH_ESCAPES gets it taken
// out, so literals escaped with escapeString() mean the same on every server. Never shows
// anything: errors are values.
class Connection
{
public:
    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Connects with host, user, password, optional default database, port, socket path (empty:
    // the library's default, which honours MYSQL_UNIX_PORT) and TLS options; no client flags but
    // multi-statements when params.multiStatements asks for them. A TLS mode other than Default
    // (or a certificate given) fails rather than connect unencrypted; a certificate that does not
    // verify fails with the library's reason in errorText(). Gives up after
    // params.connectTimeout seconds, the handshake included, or when interrupted.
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

    // The server's version text ("10.11.6-MariaDB-0+deb12u1"); empty when not connected.
    QByteArray serverVersion() const;
    // The TLS cipher of this session ("TLS_AES_256_GCM_SHA384"); empty when it is not encrypted.
    QByteArray tlsCipher() const;

    // The server's thread id of this session (0 when not connected).
    unsigned long threadId() const;
    // The server's text about the last statement ("Rows matched: 1  Changed: 1  Warnings: 0"
    // after an UPDATE); empty when it sent none.
    QByteArray info() const;
    // The default database the last reply says the session moved to ("use shop", also inside a
    // multi-statement text), from the server's session tracking; nullopt when it said none.
    std::optional<QByteArray> trackedDatabase() const;
    // Statements the server still holds for this connection (a CALL returns one result per
    // statement of the procedure and a final status; a multi-statement text one per statement):
    // advances to the next, false when none or when it failed (error() tells; then none follow).
    bool nextResult();
    bool moreResults() const;

    // Thread-safe. Ends whatever this connection is blocked in, at once: a connect in progress
    // gives up, a running statement is killed on the server (KILL QUERY from a second, short-lived
    // connection) and the socket is shut down, so the blocked call returns with an error. The
    // connection is unusable afterwards (interrupting is for good: the next operation makes a new
    // Connection), and its error is InterruptedError.
    void interrupt();
    bool wasInterrupted() const { return m_interrupted.load(); }

    // How interrupt() ended a statement. None: it cut none (the statement had finished; what it
    // did and returned is real). Killed: the server ended it (and rolled it back). Abandoned: the
    // socket was dropped while it ran, and the server may still complete it.
    enum class StopOutcome { None, Killed, Abandoned };
    StopOutcome stopOutcome() const { return m_stopOutcome; }
    // True when the interrupt made any call fail (a connect given up, a statement cut, a call
    // refused afterwards): what the caller got is incomplete.
    bool stopCutWork() const { return m_stopCutWork; }

    // From the server's status in its last reply.
    bool noBackslashEscapes() const;
    bool inTransaction() const;
    // False after SET autocommit = 0, however it was set (a statement, a procedure, init_connect).
    bool autocommit() const;

    bool ping();
    bool shutdown();
    bool refresh(unsigned int options);

    // The library's mysql_escape_string: ready to stand between single quotes.
    static QByteArray escapeString(QByteArrayView text);

    // Error numbers of the connection's own failures, which the library never reports.
    static constexpr unsigned int TimedOutError = 2003; // CR_CONN_HOST_ERROR
    static constexpr unsigned int InterruptedError = 2013; // CR_SERVER_LOST

private:
    friend class BulkInsert; // runs its prepared statement on this session, stoppable as a query
    bool connectNonBlocking(const ConnectParams &params);
    void setTlsOptions(const ConnectParams &params);
    static bool asksForTls(const ConnectParams &params);
    bool settleBackslashEscapes(const ConnectParams &params);
    bool clearNoBackslashEscapes();
    void publishSocket(int socket);
    void setBusy(bool busy);
    bool beginCall();
    void noteStopped();

    st_mysql *m_mysql = nullptr;
    bool m_connected = false;
    Error m_ownError; // set when the connection itself gave up (time-out, interrupt)
    ConnectParams m_params; // kept for the second connection that kills a running statement

public:
    struct StopState; // shared with the threads interrupt() starts, which may outlive this

private:
    std::shared_ptr<StopState> m_stopState;
    std::atomic<bool> m_interrupted { false };
    unsigned long m_threadId = 0;
    StopOutcome m_stopOutcome = StopOutcome::None;
    bool m_stopCutWork = false;
};

} // namespace veldry::mysql
