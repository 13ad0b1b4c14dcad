#include "Connection.h"
#include "MysqlLog.h"

#include <QElapsedTimer>

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>
#include <poll.h>
#include <sys/socket.h>

#include <mutex>
#include <thread>

namespace veldry::mysql {

namespace {
// mysql_init() initialises the library on first use, which is not safe from two threads at once.
void initLibraryOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}
std::atomic<int> g_connectTimeout { 10 };

// How long one wait for the socket lasts before the connect loop looks at the interrupt flag and
// the deadline again: short enough that Stop feels immediate.
constexpr int PollSliceMs = 50;

// How long a killed statement gets to come back with the server's error before its socket is
// shut down, so the wait ends within half a second even when the server does not answer at all.
constexpr int KillGraceMs = 350;

// What the server's greeting, the first packet on a new connection, says about TLS. Read with
// MSG_PEEK before the library reads it: the library answers a greeting that offers no TLS with
// the login in clear text even when asked to encrypt (and a password in clear when the peer asks
// for it), and only then can the session be seen to be unencrypted.
enum class GreetingTls { Incomplete, Offered, NotOffered, NoGreeting };
GreetingTls peekGreetingTls(int fd)
{
    unsigned char b[512];
    const ssize_t got = ::recv(fd, b, sizeof b, MSG_PEEK | MSG_DONTWAIT);
    if (got <= 0)
        return got == 0 ? GreetingTls::NoGreeting : GreetingTls::Incomplete;
    const size_t n = size_t(got);
    if (n < 5)
        return GreetingTls::Incomplete;
    const size_t packetEnd = 4 + (size_t(b[0]) | size_t(b[1]) << 8 | size_t(b[2]) << 16);
    if (b[4] != 10) // an error packet or another protocol: the library reports it
        return GreetingTls::NoGreeting;
    size_t at = 5;
    while (at < n && b[at] != 0)
        ++at;
    // version NUL, thread id (4), first part of the scramble (8), filler (1), capabilities (2)
    const size_t caps = at + 1 + 4 + 8 + 1;
    if (caps + 2 > n)
        return n >= packetEnd || n == sizeof b ? GreetingTls::NoGreeting : GreetingTls::Incomplete;
    const unsigned int lower = unsigned(b[caps]) | unsigned(b[caps + 1]) << 8;
    return (lower & CLIENT_SSL) ? GreetingTls::Offered : GreetingTls::NotOffered;
}

unsigned int serverStatus(MYSQL *mysql)
{
    unsigned int status = 0;
    mariadb_get_infov(mysql, MARIADB_CONNECTION_SERVER_STATUS, &status);
    return status;
}
} // namespace

// What interrupt() shares with the threads it starts: they may outlive the connection.
struct Connection::StopState
{
    std::mutex mutex;
    int socket = -1; // the session's socket while it is open
    bool busy = false; // a statement is on its way or running
    bool shutDown = false; // the socket was shut down while a statement was running
};

namespace {
// A second connection as the same account ends the statement that the first is blocked in, with
// KILL QUERY; a watchdog shuts the first one's socket down if the statement has not come back
// within the grace time (the server does not answer, or the kill could not get in). Both run
// detached and own what they use.
void stopDetached(ConnectParams params,
                  unsigned long threadId,
                  std::shared_ptr<Connection::StopState> state)
{
    params.database.clear();
    params.connectTimeout = 2;
    params.keepNoBackslashEscapes = true; // nothing is escaped here: spare the round trip
    params.multiStatements = false;
    std::thread([params = std::move(params), threadId] {
        Connection killer;
        if (killer.connect(params))
            killer.query(QByteArray("KILL QUERY ") + QByteArray::number(qulonglong(threadId)));
    }).detach();
    std::thread([state = std::move(state)] {
        for (int waited = 0; waited < KillGraceMs; waited += 10) {
            {
                std::lock_guard lock(state->mutex);
                if (state->socket < 0 || !state->busy)
                    return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::lock_guard lock(state->mutex);
        if (state->socket >= 0 && state->busy) {
            state->shutDown = true;
            ::shutdown(state->socket, SHUT_RDWR);
        }
    }).detach();
}
} // namespace

int defaultConnectTimeout()
{
    return g_connectTimeout.load();
}

void setDefaultConnectTimeout(int seconds)
{
    g_connectTimeout.store(seconds);
}

Connection::Connection()
    : m_stopState(std::make_shared<StopState>())
{
    initLibraryOnce();
    m_mysql = mysql_init(nullptr);
    if (m_mysql)
        mysql_options(m_mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
}

Connection::~Connection()
{
    close();
}

void Connection::close()
{
    publishSocket(-1);
    if (m_mysql) {
        mysql_close(m_mysql);
        m_mysql = nullptr;
    }
    m_connected = false;
}

bool Connection::connect(const ConnectParams &params)
{
    if (!m_mysql)
        return false;
    m_ownError = {};
    m_params = params;
    if (m_interrupted.load()) {
        m_ownError = { InterruptedError, "Stopped" };
        m_stopCutWork = true;
        return false;
    }
    m_connected = connectNonBlocking(params);
    if (m_connected && asksForTls(params) && !mysql_get_ssl_cipher(m_mysql)) {
        // The library only refuses a server without TLS before the login when it is to check the
        // server's name; asked to encrypt, it otherwise carries on in the clear. Nothing goes
        // over such a session.
        close();
        m_mysql = mysql_init(nullptr);
        if (m_mysql)
            mysql_options(m_mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
        m_ownError = { CR_SSL_CONNECTION_ERROR,
                       "TLS was asked for, but the server does not encrypt the connection" };
        qCDebug(lcMysql) << "connect refused: the server did not encrypt";
        return false;
    }
    if (m_connected) {
        publishSocket(int(mysql_get_socket(m_mysql)));
        m_threadId = mysql_thread_id(m_mysql);
        if (!settleBackslashEscapes(params)) {
            qCWarning(lcMysql) << "could not take NO_BACKSLASH_ESCAPES out of the session:"
                               << mysql_errno(m_mysql);
            close();
            m_mysql = mysql_init(nullptr);
            m_ownError = { CR_UNKNOWN_ERROR,
                           "The server's sql_mode NO_BACKSLASH_ESCAPES could not "
                           "be switched off for this session" };
            return false;
        }
        if (m_interrupted.load()) {
            m_connected = false;
            m_stopCutWork = true;
            m_ownError = { InterruptedError, "Stopped" };
        }
    } else if (m_interrupted.load()) {
        m_stopCutWork = true;
    }
    if (!m_connected)
        qCDebug(lcMysql) << "connect failed:" << errorNumber();
    return m_connected;
}

// Backslash escaping must mean what it says: a session whose sql_mode holds NO_BACKSLASH_ESCAPES
// reads \' as a backslash and the end of the literal. The greeting's status shows a global mode,
// but an init_connect sets the mode only after it (and an administrator may set one at any time),
// so every session takes the mode out before its first statement: one short round trip, small
// beside the connect itself. A session that keeps the server's mode still asks, so that
// noBackslashEscapes() tells the mode it really has.
bool Connection::settleBackslashEscapes(const ConnectParams &params)
{
    if (!params.keepNoBackslashEscapes)
        return clearNoBackslashEscapes();
    static const char probe[] = "DO 0";
    return mysql_real_query(m_mysql, probe, sizeof probe - 1) == 0;
}

bool Connection::noBackslashEscapes() const
{
    return m_connected && (serverStatus(m_mysql) & SERVER_STATUS_NO_BACKSLASH_ESCAPES);
}

bool Connection::autocommit() const
{
    return !m_connected || (serverStatus(m_mysql) & SERVER_STATUS_AUTOCOMMIT);
}

bool Connection::inTransaction() const
{
    return m_connected && (serverStatus(m_mysql) & SERVER_STATUS_IN_TRANS);
}

// The library's non-blocking connect, so the handshake can be abandoned: the blocking one can wait
// for minutes on a peer that accepts the connection and never answers.
bool Connection::connectNonBlocking(const ConnectParams &params)
{
    const char *database = params.database.isEmpty() ? nullptr : params.database.constData();
    const char *socket = params.unixSocket.isEmpty() ? nullptr : params.unixSocket.constData();
    mysql_options(m_mysql, MYSQL_OPT_NONBLOCK, nullptr);
    setTlsOptions(params);
    if (params.connectTimeout > 0) {
        // Only for the blocking calls' sake; the connect loop keeps its own deadline.
        const unsigned int seconds = unsigned(params.connectTimeout) + 1;
        mysql_options(m_mysql, MYSQL_OPT_CONNECT_TIMEOUT, &seconds);
    }
    QElapsedTimer clock;
    clock.start();
    const qint64 limitMs = params.connectTimeout > 0 ? qint64(params.connectTimeout) * 1000 : -1;

    // The first read the library waits for is the server's greeting.
    bool greetingUnchecked = asksForTls(params);
    MYSQL *ret = nullptr;
    int wait
        = mysql_real_connect_start(&ret, m_mysql, params.host.constData(), params.user.constData(),
                                   params.password.constData(), database, params.port, socket,
                                   params.multiStatements ? CLIENT_MULTI_STATEMENTS : 0);
    while (wait) {
        if (m_interrupted.load()) {
            m_ownError = { InterruptedError, "Stopped" };
            break;
        }
        if (limitMs >= 0 && clock.elapsed() >= limitMs) {
            m_ownError = { TimedOutError,
                           "No answer from the server within "
                               + QByteArray::number(params.connectTimeout) + " seconds" };
            break;
        }
        pollfd pfd { int(mysql_get_socket(m_mysql)), 0, 0 };
        if (wait & MYSQL_WAIT_READ)
            pfd.events |= POLLIN;
        if (wait & MYSQL_WAIT_WRITE)
            pfd.events |= POLLOUT;
        if (wait & MYSQL_WAIT_EXCEPT)
            pfd.events |= POLLPRI;
        const int ready = pfd.fd >= 0 ? ::poll(&pfd, 1, PollSliceMs) : 0;
        if (ready < 0)
            continue; // EINTR: look again
        // No answer yet: the deadline at the top of the loop, not the library, decides when to
        // give up (the library's own limit of MYSQL_WAIT_TIMEOUT is a second longer).
        if (ready == 0)
            continue;
        if (greetingUnchecked && (pfd.revents & POLLIN)) {
            const GreetingTls greeting = peekGreetingTls(pfd.fd);
            if (greeting == GreetingTls::Incomplete) {
                ::poll(nullptr, 0, 2); // the rest of the packet is on its way
                continue;
            }
            greetingUnchecked = false;
            if (greeting == GreetingTls::NotOffered) {
                m_ownError = { CR_SSL_CONNECTION_ERROR,
                               "TLS was asked for, but the server does not encrypt the "
                               "connection (it offers no TLS); nothing was sent to it" };
                qCDebug(lcMysql) << "connect refused: the server offers no TLS";
                break;
            }
        }
        int event = 0;
        {
            if (pfd.revents & (POLLIN | POLLHUP | POLLERR))
                event |= MYSQL_WAIT_READ;
            if (pfd.revents & POLLOUT)
                event |= MYSQL_WAIT_WRITE;
            if (pfd.revents & POLLPRI)
                event |= MYSQL_WAIT_EXCEPT;
        }
        wait = mysql_real_connect_cont(&ret, m_mysql, event);
    }
    if (wait) {
        // Abandoned half way: the record holds a half-open connection; start from a clean one.
        mysql_close(m_mysql);
        m_mysql = mysql_init(nullptr);
        if (m_mysql)
            mysql_options(m_mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
        return false;
    }
    return ret != nullptr;
}

bool Connection::asksForTls(const ConnectParams &params)
{
    return params.tls != TlsMode::Default || !params.tlsCert.isEmpty() || !params.tlsKey.isEmpty();
}

// Set on every attempt: an abandoned attempt starts again from a fresh record.
void Connection::setTlsOptions(const ConnectParams &params)
{
    const auto path = [](const QByteArray &file) {
        return file.isEmpty() ? nullptr : file.constData();
    };
    // The library checks the server's chain whenever it is given a CA, and only then (unless it
    // is asked to check the name too, which falls back to the system's CAs). So a CA check without
    // a CA file of the entry's own uses the system's trusted CAs: without them nothing is checked.
    const bool verifies = params.tls == TlsMode::VerifyCa || params.tls == TlsMode::VerifyIdentity;
    const char *caPath = verifies && params.tlsCa.isEmpty() ? SystemCaFolder : nullptr;
    if (!params.tlsCa.isEmpty() || !params.tlsCert.isEmpty() || !params.tlsKey.isEmpty() || caPath)
        mysql_ssl_set(m_mysql, path(params.tlsKey), path(params.tlsCert), path(params.tlsCa),
                      caPath, nullptr);
    if (asksForTls(params)) {
        const my_bool on = 1;
        mysql_options(m_mysql, MYSQL_OPT_SSL_ENFORCE, &on);
    }
    if (params.tls == TlsMode::VerifyIdentity) {
        const my_bool on = 1;
        mysql_options(m_mysql, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on);
    }
}

QByteArray Connection::serverVersion() const
{
    if (!m_connected)
        return {};
    return QByteArray(mysql_get_server_info(m_mysql));
}

QByteArray Connection::tlsCipher() const
{
    if (!m_connected)
        return {};
    const char *cipher = mysql_get_ssl_cipher(m_mysql);
    return cipher ? QByteArray(cipher) : QByteArray();
}

bool Connection::clearNoBackslashEscapes()
{
    static const char statement[]
        = "SET SESSION sql_mode = REPLACE(@@SESSION.sql_mode, 'NO_BACKSLASH_ESCAPES', '')";
    return mysql_real_query(m_mysql, statement, sizeof statement - 1) == 0;
}

void Connection::publishSocket(int socket)
{
    std::lock_guard lock(m_stopState->mutex);
    m_stopState->socket = socket;
    m_stopState->busy = false;
    if (socket < 0)
        m_threadId = 0;
}

void Connection::setBusy(bool busy)
{
    std::lock_guard lock(m_stopState->mutex);
    m_stopState->busy = busy;
}

// Busy first, then the flag: a Stop either sees the call running and kills it, or came before and
// is seen here, and the call is not made.
bool Connection::beginCall()
{
    setBusy(true);
    if (!m_interrupted.load())
        return true;
    setBusy(false);
    m_ownError = { InterruptedError, "Stopped" };
    m_stopCutWork = true;
    return false;
}

void Connection::interrupt()
{
    m_interrupted.store(true);
    std::lock_guard lock(m_stopState->mutex);
    if (m_stopState->socket < 0)
        return; // not connected yet: the connect loop sees the flag within one poll slice
    if (!m_stopState->busy)
        return; // between statements: the next one is refused
    stopDetached(m_params, m_threadId, m_stopState);
}

unsigned long Connection::threadId() const
{
    return m_connected ? mysql_thread_id(m_mysql) : 0;
}

QByteArray Connection::info() const
{
    const char *text = m_connected ? mysql_info(m_mysql) : nullptr;
    return text ? QByteArray(text) : QByteArray();
}

std::optional<QByteArray> Connection::trackedDatabase() const
{
    const char *data = nullptr;
    size_t length = 0;
    if (!m_connected
        || mysql_session_track_get_first(m_mysql, SESSION_TRACK_SCHEMA, &data, &length) != 0)
        return std::nullopt;
    return QByteArray(data, qsizetype(length));
}

bool Connection::nextResult()
{
    if (!m_connected)
        return false;
    // The next result is the procedure's next statement, which may run for a long time. Whatever
    // the server still holds after a Stop is left unread: nothing more is used.
    if (!beginCall())
        return false;
    const int status = mysql_next_result(m_mysql);
    setBusy(false);
    if (status > 0 && m_interrupted.load())
        noteStopped();
    return status == 0;
}

bool Connection::moreResults() const
{
    return m_connected && mysql_more_results(m_mysql);
}

bool Connection::query(QByteArrayView statement)
{
    m_ownError = {};
    if (!m_connected)
        return false;
    // The mode can also arrive later (a procedure, another init statement): the last reply says.
    if (!m_params.keepNoBackslashEscapes && noBackslashEscapes() && !clearNoBackslashEscapes())
        return false;
    if (!beginCall())
        return false;
    const bool ok
        = mysql_real_query(m_mysql, statement.data(), static_cast<unsigned long>(statement.size()))
        == 0;
    setBusy(false);
    if (ok || !m_interrupted.load())
        return ok;
    // The statement ended because of interrupt(): by the server's kill (the statement was rolled
    // back) or by the dropped socket (the server may still complete it).
    noteStopped();
    return false;
}

// After a call that failed because of interrupt(): the server's own error says it ended the
// statement; anything else (a dropped socket) leaves its outcome open.
void Connection::noteStopped()
{
    const unsigned int number = mysql_errno(m_mysql);
    {
        std::lock_guard lock(m_stopState->mutex);
        m_stopOutcome = !m_stopState->shutDown && number == ER_QUERY_INTERRUPTED
            ? StopOutcome::Killed
            : StopOutcome::Abandoned;
    }
    m_stopCutWork = true;
    m_ownError = { InterruptedError, "Stopped" };
}

std::optional<StoredResult> Connection::storeResult()
{
    if (!m_connected)
        return std::nullopt;
    setBusy(true);
    MYSQL_RES *res = mysql_store_result(m_mysql);
    setBusy(false);
    // A result's rows come after its header, so a statement stopped while it produces them fails
    // here rather than in query().
    if (!res && m_interrupted.load() && mysql_errno(m_mysql) != 0)
        noteStopped();
    if (!res)
        return std::nullopt;
    return StoredResult(res);
}

unsigned int Connection::fieldCount() const
{
    return m_connected ? mysql_field_count(m_mysql) : 0;
}

quint64 Connection::affectedRows() const
{
    return m_connected ? mysql_affected_rows(m_mysql) : 0;
}

quint64 Connection::insertId() const
{
    return m_connected ? mysql_insert_id(m_mysql) : 0;
}

Error Connection::error() const
{
    return { errorNumber(), errorText() };
}

unsigned int Connection::errorNumber() const
{
    if (m_ownError)
        return m_ownError.number;
    return m_mysql ? mysql_errno(m_mysql) : CR_UNKNOWN_ERROR;
}

QByteArray Connection::errorText() const
{
    if (m_ownError)
        return m_ownError.text;
    return m_mysql ? QByteArray(mysql_error(m_mysql)) : QByteArray("out of memory");
}

bool Connection::ping()
{
    return m_connected && mysql_ping(m_mysql) == 0;
}

bool Connection::shutdown()
{
    return m_connected && mysql_shutdown(m_mysql, SHUTDOWN_DEFAULT) == 0;
}

bool Connection::refresh(unsigned int options)
{
    return m_connected && mysql_refresh(m_mysql, options) == 0;
}

QByteArray Connection::escapeString(QByteArrayView text)
{
    initLibraryOnce();
    QByteArray out(text.size() * 2 + 1, Qt::Uninitialized);
    const unsigned long n
        = mysql_escape_string(out.data(), text.data(), static_cast<unsigned long>(text.size()));
    out.truncate(qsizetype(n));
    return out;
}

} // namespace veldry::mysql
