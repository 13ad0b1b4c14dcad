#pragma once

#include "Connection.h"

#include <QByteArray>
#include <QByteArrayView>
#include <vector>

struct st_mysql_stmt;

namespace veldry::mysql {

// One prepared INSERT (or REPLACE) with `columns` parameters, run for many rows at a time: the
// values are bound, never put into the statement's text, and a MariaDB server takes a whole
// array of rows in one round trip (bulk execution). Values go as text in the connection's
// character set, so the server converts them as it converts quoted literals. Runs on the
// connection's session (inside its transaction); interrupt() of the connection stops a running
// execute() as it stops a query. Blocking; the thread of the connection.
class BulkInsert
{
public:
    // The values of rows to insert, column by column. A plain value: filled on any thread, then
    // handed to execute() on the connection's.
    class Rows
    {
    public:
        explicit Rows(int columns);
        // Appends one value of the row being added; every row takes `columns` values in order.
        void addValue(QByteArrayView value, bool null);
        int rowCount() const { return m_rows; }
        qsizetype byteCount() const { return m_bytes; }
        void clear();

    private:
        friend class BulkInsert;
        int m_columns;
        int m_rows = 0;
        int m_filled = 0; // values of the row being added
        qsizetype m_bytes = 0;
        std::vector<QByteArray> m_data; // per column, its values back to back
        std::vector<std::vector<qsizetype>> m_offsets; // per column, where each value starts
        std::vector<std::vector<unsigned long>> m_lengths;
        std::vector<std::vector<char>> m_indicators;
    };

    BulkInsert(Connection &connection, QByteArrayView statement, int columns);
    ~BulkInsert();
    BulkInsert(const BulkInsert &) = delete;
    BulkInsert &operator=(const BulkInsert &) = delete;

    // Whether the server takes arrays of rows (MariaDB 10.2 and later); without it, insert the
    // rows some other way.
    static bool supported(const Connection &connection);
    bool isPrepared() const { return m_stmt && m_prepared; }

    // Inserts every row of `rows` (of this statement's column count). False on an error (error()
    // says; a value the server refused stops the whole array).
    bool execute(const Rows &rows);
    Error error() const { return m_error; }

private:
    Connection &m_connection;
    st_mysql_stmt *m_stmt = nullptr;
    bool m_prepared = false;
    int m_columns;
    Error m_error;
};

} // namespace veldry::mysql
