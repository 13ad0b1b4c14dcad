/*
 * Runs one prepared statement for a whole array of rows. Rows gathers the values column by column
 * in flat buffers; execute() turns these into the per-column arrays the client library binds and
 * sends them in one call. Prepare and execute are each bracketed by the connection's beginCall()
 * and setBusy(false), so that interrupt() knows when a call is running, and a Stop that came
 * earlier keeps it from starting.
 */
#include "BulkInsert.h"

#include <mysql.h>

namespace veldry::mysql {

BulkInsert::Rows::Rows(int columns)
    : m_columns(columns)
    , m_data(static_cast<size_t>(columns))
    , m_offsets(static_cast<size_t>(columns))
    , m_lengths(static_cast<size_t>(columns))
    , m_indicators(static_cast<size_t>(columns))
{ }

void BulkInsert::Rows::addValue(QByteArrayView value, bool null)
{
    const size_t c = size_t(m_filled);
    // The offset is taken before the append: "ab" then "c" in one column give offsets 0 and 2,
    // lengths 2 and 1.
    m_offsets[c].push_back(m_data[c].size());
    m_data[c].append(value.data(), value.size());
    m_lengths[c].push_back((unsigned long)value.size());
    m_indicators[c].push_back(null ? STMT_INDICATOR_NULL : STMT_INDICATOR_NONE);
    // One extra byte per value, so that NULLs and empty strings also add to the count.
    m_bytes += value.size() + 1;
    // A row counts only once its last column is in; the next value then starts again at column 0.
    if (++m_filled == m_columns) {
        m_filled = 0;
        ++m_rows;
    }
}

void BulkInsert::Rows::clear()
{
    for (size_t c = 0; c < size_t(m_columns); ++c) {
        m_data[c].clear();
        m_offsets[c].clear();
        m_lengths[c].clear();
        m_indicators[c].clear();
    }
    m_rows = 0;
    m_filled = 0;
    m_bytes = 0;
}

BulkInsert::BulkInsert(Connection &connection, QByteArrayView statement, int columns)
    : m_connection(connection)
    , m_columns(columns)
{
    if (!connection.m_connected || !supported(connection))
        return;
    m_stmt = mysql_stmt_init(connection.m_mysql);
    if (!m_stmt)
        return;
    if (!connection.beginCall()) {
        m_error = connection.error();
        return;
    }
    m_prepared = mysql_stmt_prepare(m_stmt, statement.data(), (unsigned long)statement.size()) == 0;
    connection.setBusy(false);
    if (!m_prepared)
        m_error = { mysql_stmt_errno(m_stmt), QByteArray(mysql_stmt_error(m_stmt)) };
    else if (mysql_stmt_param_count(m_stmt) != (unsigned long)columns)
        m_prepared = false;
}

BulkInsert::~BulkInsert()
{
    if (m_stmt)
        mysql_stmt_close(m_stmt);
}

bool BulkInsert::supported(const Connection &connection)
{
    if (!connection.m_connected || !mariadb_connection(connection.m_mysql))
        return false;
    // The version is major * 10000 + minor * 100 + patch, so 100200 is 10.2.0.
    return mysql_get_server_version(connection.m_mysql) >= 100200;
}

bool BulkInsert::execute(const Rows &rows)
{
    m_error = {};
    if (!isPrepared() || rows.m_columns != m_columns)
        return false;
    if (rows.m_rows == 0)
        return true;
    // Pointers are worked out only now, since appending to a column may move its buffer. Both
    // vectors must live until the statement has executed.
    std::vector<std::vector<const char *>> pointers(static_cast<size_t>(m_columns));
    std::vector<MYSQL_BIND> binds(static_cast<size_t>(m_columns));
    for (size_t c = 0; c < size_t(m_columns); ++c) {
        const char *base = rows.m_data[c].constData();
        pointers[c].reserve(size_t(rows.m_rows));
        for (const qsizetype offset : rows.m_offsets[c])
            pointers[c].push_back(base + offset);
        // With an array size set, each bind describes a column: buffer is an array of pointers to
        // values, with one length and one indicator per row.
        MYSQL_BIND &bind = binds[c];
        bind = {};
        bind.buffer_type = MYSQL_TYPE_STRING;
        // The library only reads through these: the arrays stay as the caller made them.
        bind.buffer = pointers[c].data();
        bind.length = const_cast<unsigned long *>(rows.m_lengths[c].data());
        bind.u.indicator = const_cast<char *>(rows.m_indicators[c].data());
    }
    unsigned int size = (unsigned int)rows.m_rows;
    bool ok = mysql_stmt_attr_set(m_stmt, STMT_ATTR_ARRAY_SIZE, &size) == 0
        && mysql_stmt_bind_param(m_stmt, binds.data()) == 0;
    if (ok) {
        if (!m_connection.beginCall()) {
            m_error = m_connection.error();
            return false;
        }
        ok = mysql_stmt_execute(m_stmt) == 0;
        m_connection.setBusy(false);
        // A failure after interrupt() is reported as the connection's "Stopped", not as the
        // statement's own error.
        if (!ok && m_connection.m_interrupted.load()) {
            m_connection.noteStopped();
            m_error = m_connection.error();
        }
    }
    // Keeps the stop error if one was set above.
    if (!ok && !m_error)
        m_error = { mysql_stmt_errno(m_stmt), QByteArray(mysql_stmt_error(m_stmt)) };
    return ok;
}

} // namespace veldry::mysql
