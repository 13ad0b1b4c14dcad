#pragma once

#include "RecordStatements.h"

#include "db/ResultGrid.h"
#include "db/ServerEntry.h"
#include "grid/RowPage.h"
#include "shell/DbOperation.h"

#include <optional>

namespace veldry::manager::navigator {

// The navigator's reads of one server entry: the lists of its levels, a page of rows, the field
// definitions, the filter settings, the row count. Each read is one DbOperation (the window's
// status line and Stop). Without a server the reads return empty results without connecting.
class TableReader
{
public:
    TableReader(DbOperation operation, std::optional<ServerEntry> server);

    KeyedList databases();
    KeyedList tables(const QString &database);
    KeyedList fieldNames(const QString &database, const QString &table);
    // The rows `statement` selects in `database`; nothing when the read failed.
    std::optional<RowPage> page(const QString &database, const QByteArray &statement);
    // A page change: the rows `statement` selects and then, when `count` is not empty, that
    // count's number, on one connection (one wait, one status text). The page is nothing when
    // its read failed; the total is 0 when the count failed or was not asked for.
    struct CountedPage
    {
        std::optional<RowPage> page;
        qlonglong total = 0;
    };
    CountedPage countedPage(const QString &database, const QByteArray &statement,
                            const QByteArray &count);
    std::optional<ResultGrid> fieldGrid(const QString &database, const QString &table);
    std::optional<ResultGrid> filterGrid(const QString &database, const QString &table);
    qlonglong rowCount(const QString &database, const QString &table);
    // The rows `condition` lets through (empty: all); 0 when the count failed.
    qlonglong rowCount(const QString &database, const QString &table, const QString &condition);

    // What choosing how to page a table needs, read on one connection: the server's estimate of
    // its rows, the key that orders them (db::keyColumnsOf) and the count of its rows.
    struct TableSize
    {
        qlonglong total = 0; // 0 when the count failed
        qlonglong estimate = 0;
        QStringList key;
    };
    TableSize tableSize(const QString &database, const QString &table);
    bool run(const QString &statement);
    // Runs `statement`, a change of `database`.`table` (an insert), as run() does. A Stop the
    // server answered by killing the statement says the statement may have been made where the
    // table's engine cannot take it back.
    bool runChange(const QString &database, const QString &table, const QString &statement);

private:
    DbOperation m_operation;
    std::optional<ServerEntry> m_server;
};

} // namespace veldry::manager::navigator
