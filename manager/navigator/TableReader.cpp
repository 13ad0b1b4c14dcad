/*
 * Runs the navigator's reads and changes against one server entry, each as one operation of
 * m_operation. Simple lists and counts use its ready-made readers, while reads that need several
 * statements pass a lambda to withConnection, so that they share one connection. The outer
 * optional that comes back is empty when the operation itself gave nothing; an inner one, where
 * present, tells of a failed statement. Most methods fold failures into an empty or zero result,
 * so the caller cannot tell those from real emptiness.
 */
#include "TableReader.h"

#include "db/FieldGrid.h"
#include "db/RowChange.h"
#include "db/Statements.h"
#include "db/TableFields.h"
#include "db/TableQueries.h"
#include "mysql/StoredResult.h"

#include <QScopeGuard>
#include <utility>

namespace veldry::manager::navigator {

using namespace db; // the field grids, table reads and statements of the database layer

TableReader::TableReader(DbOperation operation, std::optional<ServerEntry> server)
    : m_operation(std::move(operation))
    , m_server(std::move(server))
{ }

KeyedList TableReader::databases()
{
    if (!m_server)
        return {};
    // A failed read and a server that lists nothing both give an empty list here; tables() and
    // fieldNames() do the same.
    return m_operation.readList(*m_server, QString(), showDatabasesStatement())
        .value_or(KeyedList());
}

KeyedList TableReader::tables(const QString &database)
{
    if (!m_server)
        return {};
    return m_operation.readList(*m_server, database, showTablesStatement()).value_or(KeyedList());
}

KeyedList TableReader::fieldNames(const QString &database, const QString &table)
{
    if (!m_server)
        return {};
    return m_operation.readList(*m_server, database, describeQuery(database, table))
        .value_or(KeyedList());
}

std::optional<RowPage> TableReader::page(const QString &database, const QByteArray &statement)
{
    // Having no server is not a failure: the caller gets an empty page, while nullopt is kept for
    // a read that went wrong.
    if (!m_server)
        return RowPage();
    auto page = m_operation.withConnection(
        *m_server, database, [statement](mysql::Connection &c) -> std::optional<RowPage> {
            if (!c.query(statement))
                return std::nullopt;
            auto result = c.storeResult();
            if (!result)
                return std::nullopt;
            return RowPage::fromResult(*result);
        });
    if (!page)
        return std::nullopt;
    // The value inside is itself an optional, so a refused query or a missing result passes
    // through here as nullopt.
    return std::move(*page);
}

TableReader::CountedPage TableReader::countedPage(const QString &database,
                                                  const QByteArray &statement,
                                                  const QByteArray &count)
{
    if (!m_server)
        return { RowPage(), 0 };
    // The lambda owns copies of both statements and hands back a plain CountedPage, so the page
    // and the total can fail independently.
    auto read = m_operation.withConnection(
        *m_server, database, [statement, count](mysql::Connection &c) {
            CountedPage read;
            if (c.query(statement)) {
                if (auto result = c.storeResult())
                    read.page = RowPage::fromResult(*result);
            }
            // A page the server refused still gets its total, as the count's own read gave it.
            mysql::StoredResult::Row row;
            // After a Stop during the page read the count is not started, and total stays 0.
            if (!count.isEmpty() && !c.wasInterrupted() && c.query(count)) {
                if (auto counted = c.storeResult(); counted && counted->fetch(row))
                    read.total = row.value(0).toLongLong();
            }
            return read;
        });
    // An operation that gave nothing yields a CountedPage without a page and with total 0, unlike
    // the empty page returned when there is no server.
    if (!read)
        return {};
    return std::move(*read);
}

std::optional<ResultGrid> TableReader::fieldGrid(const QString &database, const QString &table)
{
    // Without a server the caller still gets a grid made for DefinitionColumnCount columns, which
    // keeps this case apart from the nullopt of a failed read.
    if (!m_server)
        return emptyGrid(DefinitionColumnCount);
    // The statements on one connection; each result is released before the next.
    auto grid
        = m_operation.withConnection(*m_server, database, [database, table](mysql::Connection &c) {
              return readFieldGrid(c, database, table);
          });
    if (!grid)
        return std::nullopt;
    return std::move(*grid);
}

std::optional<ResultGrid> TableReader::filterGrid(const QString &database, const QString &table)
{
    if (!m_server)
        return emptyGrid(FilterColumnCount);
    // The filter grid is derived from the server's column listing, so one read is enough and
    // filterGridFrom needs no connection.
    const auto columns
        = m_operation.readGrid(*m_server, database, showColumnsQuery(database, table));
    if (!columns)
        return std::nullopt;
    return filterGridFrom(*columns);
}

qlonglong TableReader::rowCount(const QString &database, const QString &table)
{
    if (!m_server)
        return 0;
    // Zero means an empty table as well as a failed count.
    return m_operation.readNumber(*m_server, database, countQuery(database, table)).value_or(0);
}

qlonglong TableReader::rowCount(const QString &database, const QString &table,
                                const QString &condition)
{
    // An empty condition would leave nothing to filter by, so the plain count takes over, with its
    // own server check.
    if (condition.isEmpty())
        return rowCount(database, table);
    if (!m_server)
        return 0;
    return m_operation.readNumber(*m_server, database, conditionCountQuery(database, table, condition))
        .value_or(0);
}

TableReader::TableSize TableReader::tableSize(const QString &database, const QString &table)
{
    if (!m_server)
        return {};
    // The three statements are built before the operation starts, so the lambda captures finished
    // bytes and touches neither this object nor the arguments.
    const QByteArray estimate = estimatedRowsQuery(database, table).toUtf8();
    const QByteArray index = showIndexQuery(database, table).toUtf8();
    const QByteArray count = countQuery(database, table).toUtf8();
    const auto size = m_operation.withConnection(
        *m_server, database, [estimate, index, count](mysql::Connection &c) {
            TableSize size;
            mysql::StoredResult::Row row;
            // The estimate and the key only choose how to page: without them the table is paged
            // by offset, as any table is.
            if (c.query(estimate)) {
                if (auto result = c.storeResult(); result && result->fetch(row))
                    size.estimate = row.value(0).toLongLong();
            }
            if (c.query(index)) {
                if (auto result = c.storeResult()) {
                    QList<IndexColumn> columns;
                    // Table, Non_unique, Key_name, Seq_in_index, Column_name, Collation,
                    // Cardinality, Sub_part, Packed, Null, ...
                    while (result->fetch(row) && row.columnCount() > 9) {
                        // Column 9 is read below, hence the loop's demand for at least ten
                        // columns; a shorter row ends the loop. For a unique key's second column,
                        // Non_unique 0 gives false and Seq_in_index 2 gives position 2. A Sub_part
                        // that is not NULL means that only a prefix of the column is indexed,
                        // which is passed on as true.
                        columns.append({ QString::fromUtf8(row.value(2)),
                                         row.value(1).toInt() != 0, row.value(3).toInt(),
                                         QString::fromUtf8(row.value(4)),
                                         row.value(9) == "YES", !row.isNull(7) });
                    }
                    size.key = keyColumnsOf(columns);
                }
            }
            // Unlike the two reads before it, the count is required. If it fails, the estimate and
            // key already read are dropped as well, so the caller sees total 0, estimate 0 and no
            // key.
            if (!c.query(count))
                return std::optional<TableSize>();
            auto counted = c.storeResult();
            if (!counted || !counted->fetch(row))
                return std::optional<TableSize>();
            size.total = row.value(0).toLongLong();
            return std::optional<TableSize>(size);
        });
    // Both levels are tested before the double dereference: the outer one for the operation, the
    // inner one for the count.
    if (!size || !*size)
        return {};
    return **size;
}

bool TableReader::run(const QString &statement)
{
    if (!m_server)
        return false;
    return m_operation.runStatement(*m_server, statement);
}

bool TableReader::runChange(const QString &database, const QString &table, const QString &statement)
{
    if (!m_server)
        return false;
    // Carries the server's error text out of the lambda, so that the status line is written only
    // after the operation has ended.
    struct Outcome
    {
        bool ok = false;
        QString error;
    };
    // The lambda fills this by reference, and it is read again below when the operation returns
    // without an outcome.
    RowChangeProgress progress; // runBlocking returns only once the work has
    const QByteArray check = transactionalTableStatement(database, table).toUtf8();
    const QByteArray sql = statement.toUtf8();
    const auto outcome = m_operation.withConnection(
        *m_server, QString(), [&progress, check, sql](mysql::Connection &c) {
            // The guard runs on every way out of the lambda, so the stop result is recorded after
            // an early return too.
            const auto noteStop = qScopeGuard([&] { progress.stop = int(c.stopOutcome()); });
            // Unknown (the check failed) counts as an engine that keeps what it did.
            if (c.query(check)) {
                mysql::StoredResult::Row row;
                if (auto checked = c.storeResult(); checked && checked->fetch(row))
                    progress.rollsBack = row.value(0).toULongLong() == 1;
            }
            // A Stop during the engine check ends the work here, before the change is sent, and
            // the stage never reaches ChangeSent.
            if (c.wasInterrupted())
                return Outcome { false, QString::fromUtf8(c.errorText()) };
            // Set before the query, not after it: a Stop arriving while the statement runs must
            // already find the change marked as sent.
            progress.stage = RowChangeProgress::ChangeSent;
            c.query(sql);
            // The return value of query() is not used; the error number alone decides whether the
            // change succeeded.
            if (c.errorNumber() != 0)
                return Outcome { false, QString::fromUtf8(c.errorText()) };
            // Drain a result the statement may have produced, so the connection closes cleanly.
            if (c.fieldCount() > 0)
                c.storeResult();
            return Outcome { true, {} };
        });
    if (!outcome) {
        // Only a stopped change that may have taken effect gets this text; otherwise the status
        // line is left as the operation set it.
        if (m_operation.lastWasStopped() && progress.mayHaveHappened())
            m_operation.status().showText(DbOperation::stoppedUnconfirmedText());
        return false;
    }
    m_operation.status().showText(outcome->ok ? DbOperation::idleText()
                                              : DbOperation::errorText(outcome->error));
    return outcome->ok;
}

} // namespace veldry::manager::navigator
