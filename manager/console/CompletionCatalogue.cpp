/*
 * Collects the words offered for completion in SQL text: fixed keywords plus the database, table
 * and column names of one server. ensure() and refresh() lead to start(), which runs read() on a
 * pool thread with a connection of its own; the watcher then brings the result back, stores it in
 * m_names and emits namesChanged(). m_key names what is wanted now and m_runningKey what is being
 * read, and a mismatch at the end triggers another read. The shared Reading record lets the
 * destructor interrupt a read that is still under way.
 */
#include "CompletionCatalogue.h"

#include "mysql/Connection.h"

#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentRun>

namespace veldry::manager::console {

namespace {

// The most rows of column names read for one database: a schema of many thousands of tables
// still completes, with the first of them.
constexpr int ColumnLimit = 200000;

} // namespace

CompletionCatalogue::CompletionCatalogue(QObject *parent)
    : QObject(parent)
{
    connect(&m_watcher, &QFutureWatcherBase::finished, this, [this] {
        Names names = m_watcher.result();
        // Suppose A is being read when B is chosen: start() only records B, so A's names are
        // dropped here and B is read. Going from A to B and back to A leaves the keys equal, and
        // the result is used.
        if (m_runningKey != m_key) {
            // The server or database changed while this was read: read the one chosen now.
            start(m_params);
            return;
        }
        m_names = std::move(names);
        emit namesChanged();
    });
}

CompletionCatalogue::~CompletionCatalogue()
{
    // The read is not waited for. Under the mutex it either has no connection yet, and will see
    // `cut` before making one known, or it has one that can be interrupted.
    if (m_reading) {
        const std::lock_guard lock(m_reading->mutex);
        m_reading->cut = true;
        if (m_reading->connection)
            m_reading->connection->interrupt();
    }
}

const QStringList &CompletionCatalogue::keywords()
{
    static const QStringList words = [] {
        // Each piece of the literal ends in a space because the pieces are joined before the
        // split; without it "BY" and "CALL" would become the single word "BYCALL".
        QStringList list = QStringLiteral(
            "ADD ALL ALTER ANALYZE AND AS ASC AUTO_INCREMENT BEGIN BETWEEN BIGINT BINARY BLOB BY "
            "CALL CASCADE CASE CHANGE CHAR CHARACTER CHECK COLLATE COLUMN COLUMNS COMMIT "
            "CONSTRAINT COUNT CREATE CROSS CURRENT_TIMESTAMP DATABASE DATABASES DATE DATETIME "
            "DECIMAL DECLARE DEFAULT DELETE DELIMITER DESC DESCRIBE DISTINCT DOUBLE DROP DUPLICATE "
            "ELSE END ENGINE ENUM EXISTS EXPLAIN FALSE FLOAT FLUSH FOR FOREIGN FROM FULL FUNCTION "
            "GRANT GROUP HAVING IF IGNORE IN INDEX INNER INSERT INT INTEGER INTERVAL INTO IS JOIN "
            "JSON KEY KEYS KILL LEFT LIKE LIMIT LOCK LONGTEXT NOT NULL OFFSET ON OPTIMIZE OR "
            "ORDER OUTER PRIMARY PROCEDURE PROCESSLIST REFERENCES RENAME REPAIR REPLACE REVOKE "
            "RIGHT ROLLBACK SELECT SET SHOW SMALLINT START STATUS TABLE TABLES TEMPORARY TEXT THEN "
            "TIME TIMESTAMP TINYINT TO TRANSACTION TRIGGER TRUE TRUNCATE UNION UNIQUE UNLOCK "
            "UNSIGNED UPDATE USE USING VALUES VARCHAR VARIABLES VIEW WHEN WHERE WITH")
                               .split(u' ');
        return list;
    }();
    return words;
}

// The line breaks keep the fields apart: without them port 33 with user "06x" would give the same
// key as port 3306 with user "x". The password is not part of the key.
QByteArray CompletionCatalogue::keyOf(const mysql::ConnectParams &params)
{
    return params.host + '\n' + QByteArray::number(params.port) + '\n' + params.user + '\n'
        + params.database;
}

// The key is recorded when a read starts, not when it succeeds, so after a failure the same server
// is tried again only through refresh().
void CompletionCatalogue::ensure(const mysql::ConnectParams &params)
{
    if (keyOf(params) == m_key)
        return;
    start(params);
}

void CompletionCatalogue::refresh(const mysql::ConnectParams &params)
{
    start(params);
}

void CompletionCatalogue::start(const mysql::ConnectParams &params)
{
    m_key = keyOf(params);
    m_params = params;
    if (m_watcher.isRunning())
        return; // one read at a time: the one running ends, and this one starts then
    m_runningKey = m_key;
    m_reading = std::make_shared<Reading>();
    // The task captures copies and the shared record but not `this`, so it may finish after the
    // catalogue has been destroyed.
    m_watcher.setFuture(QtConcurrent::run(
        [params, reading = m_reading] { return CompletionCatalogue::read(params, reading); }));
}

CompletionCatalogue::Names CompletionCatalogue::read(const mysql::ConnectParams &params,
                                                     const std::shared_ptr<Reading> &reading)
{
    Names names;
    // Declared before the guard below, so it is destroyed after it: the shared pointer to it is
    // cleared while the connection still exists.
    mysql::Connection connection;
    if (reading) {
        const std::lock_guard lock(reading->mutex);
        if (reading->cut)
            return names;
        reading->connection = &connection;
    }
    // The connection goes only once nobody can cut it any more.
    const auto release = qScopeGuard([&reading] {
        if (reading) {
            const std::lock_guard lock(reading->mutex);
            reading->connection = nullptr;
        }
    });
    if (!connection.connect(params)) {
        names.error = QString::fromUtf8(connection.errorText());
        return names;
    }
    // A failure here leaves the database list empty and sets no error; tables and columns are
    // still read.
    if (connection.query("SHOW DATABASES")) {
        if (auto result = connection.storeResult()) {
            mysql::StoredResult::Row row;
            while (result->fetch(row))
                names.databases.append(QString::fromUtf8(row.value(0)));
        }
    }
    if (!params.database.isEmpty()) {
        // DATABASE() is the connection's default database: no name of the user's enters the text.
        const QByteArray sql = "SELECT TABLE_NAME, COLUMN_NAME FROM information_schema.COLUMNS "
                               "WHERE TABLE_SCHEMA = DATABASE() "
                               "ORDER BY TABLE_NAME, ORDINAL_POSITION LIMIT "
            + QByteArray::number(ColumnLimit);
        if (connection.query(sql)) {
            if (auto result = connection.storeResult()) {
                mysql::StoredResult::Row row;
                while (result->fetch(row)) {
                    const QString table = QString::fromUtf8(row.value(0));
                    QStringList &columns = names.columns[table];
                    // An empty list means this is the table's first row, so each table is listed
                    // once: rows (a, id), (a, name), (b, id) give the tables a and b.
                    if (columns.isEmpty())
                        names.tables.append(table);
                    columns.append(QString::fromUtf8(row.value(1)));
                }
            }
        } else {
            names.error = QString::fromUtf8(connection.errorText());
        }
    }
    return names;
}

// A qualifier is compared with table names only and yields that table's columns in table order; an
// unknown one gives an empty list. Without a qualifier the keywords and all names are merged and
// sorted.
QStringList CompletionCatalogue::words(const QString &qualifier) const
{
    QStringList words;
    if (!qualifier.isEmpty()) {
        for (auto it = m_names.columns.cbegin(); it != m_names.columns.cend(); ++it) {
            // The loop goes on after a match, so where the server keeps Orders and orders apart,
            // the columns of both are offered.
            if (it.key().compare(qualifier, Qt::CaseInsensitive) == 0)
                words += it.value();
        }
        return words;
    }
    words = keywords();
    words += m_names.databases;
    words += m_names.tables;
    for (const QStringList &columns : m_names.columns)
        words += columns;
    words.sort(Qt::CaseInsensitive);
    // Only exact repeats go: an "id" found in twenty tables appears once, while the keyword DATE
    // and a column named date both stay.
    words.removeDuplicates();
    return words;
}

} // namespace veldry::manager::console
