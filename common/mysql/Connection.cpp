#include "Connection.h"

#include <errmsg.h>
#include <mysql.h>
#include <mutex>

namespace veldry::mysql {

Q_LOGGING_CATEGORY(lcMysql, "veldry.mysql")

namespace {
// mysql_init() initialises the library on first use, which is not safe from two threads at once.
void initLibraryOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}
} // namespace

Connection::Connection()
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
    const char *database = params.database.isEmpty() ? nullptr : params.database.constData();
    m_connected = mysql_real_connect(m_mysql, params.host.constData(), params.user.constData(),
                                     params.password.constData(), database, params.port, nullptr, 0)
                  != nullptr;
    if (!m_connected)
        qCDebug(lcMysql) << "connect failed:" << mysql_errno(m_mysql);
    return m_connected;
}

bool Connection::query(QByteArrayView statement)
{
    if (!m_connected)
        return false;
    return mysql_real_query(m_mysql, statement.data(), static_cast<unsigned long>(statement.size()))
           == 0;
}

std::optional<StoredResult> Connection::storeResult()
{
    if (!m_connected)
        return std::nullopt;
    MYSQL_RES *res = mysql_store_result(m_mysql);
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
    return {errorNumber(), errorText()};
}

unsigned int Connection::errorNumber() const
{
    return m_mysql ? mysql_errno(m_mysql) : CR_UNKNOWN_ERROR;
}

QByteArray Connection::errorText() const
{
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
    const unsigned long n = mysql_escape_string(out.data(), text.data(),
                                                static_cast<unsigned long>(text.size()));
    out.truncate(qsizetype(n));
    return out;
}

} // namespace veldry::mysql
