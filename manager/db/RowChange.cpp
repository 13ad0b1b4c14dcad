#include "RowChange.h"

#include "Statements.h"
#include "mysql/StoredResult.h"

#include <QScopeGuard>
#include <cctype>

namespace veldry::manager::db {

bool RowChangeProgress::mayHaveHappened() const
{
    const bool abandoned = stop == int(mysql::Connection::StopOutcome::Abandoned);
    // The server's kill undoes the statement only where the engine can undo it.
    return stage == ChangeMade || (stage == ChangeSent && (abandoned || !rollsBack));
}

RowChangeOutcome changeOneRow(mysql::Connection &c,
                              const QByteArray &countStatement,
                              const QByteArray &rollbackCheck,
                              const QByteArray &change,
                              RowChange kind,
                              RowChangeProgress &progress)
{
    const auto noteStop = qScopeGuard([&] { progress.stop = int(c.stopOutcome()); });
    const auto failed = [&c] {
        const QString text = QString::fromUtf8(c.errorText());
        return RowChangeOutcome { text.isEmpty() ? QStringLiteral("Query failed") : text,
                                  std::nullopt };
    };
    const QByteArray rollback = rollbackStatement().toUtf8();
    // An engine without transactions cannot take a change back, so the rows the condition names
    // are counted first; a change that still reached several (added in between) is rolled back.
    if (!c.query(startTransactionStatement().toUtf8()) || !c.query(countStatement))
        return failed();
    auto counted = c.storeResult();
    mysql::StoredResult::Row row;
    if (!counted || !counted->fetch(row))
        return failed();
    const quint64 n = row.value(0).toULongLong();
    if (n != 1) {
        c.query(rollback);
        return RowChangeOutcome { QString(), n };
    }
    // Unknown (the check failed) counts as an engine that keeps what it did.
    if (c.query(rollbackCheck)) {
        if (auto checked = c.storeResult(); checked && checked->fetch(row))
            progress.rollsBack = row.value(0).toULongLong() == 1;
    }
    progress.stage = RowChangeProgress::ChangeSent;
    if (!c.query(change)) {
        RowChangeOutcome o = failed();
        c.query(rollback);
        return o;
    }
    const std::optional<quint64> rows
        = kind == RowChange::Delete ? c.affectedRows() : rowsMatched(c.info());
    progress.stage = RowChangeProgress::ChangeMade;
    if (rows && *rows != 1) {
        c.query(rollback);
        RowChangeOutcome o { QString(), rows };
        o.keptAnyway = *rows > 1 && rollbackLeftChanges(c);
        return o;
    }
    if (!c.query(commitStatement().toUtf8()))
        return failed();
    return RowChangeOutcome { QString(), rows };
}

bool rollbackLeftChanges(mysql::Connection &c)
{
    // The server warns (1196) when a rollback met tables it cannot roll back.
    if (!c.query(showWarningsStatement().toUtf8()))
        return true; // unknown: say what may have happened
    auto warnings = c.storeResult();
    mysql::StoredResult::Row row;
    while (warnings && warnings->fetch(row)) {
        if (row.columnCount() > 1 && row.value(1) == "1196")
            return true;
    }
    return false;
}

std::optional<quint64> rowsMatched(const QByteArray &info)
{
    // "Rows matched: 1  Changed: 1  Warnings: 0"; the words follow the server's message language,
    // the numbers their order, so the first number is the count of matched rows.
    qsizetype i = 0;
    while (i < info.size() && !std::isdigit(static_cast<unsigned char>(info[i])))
        ++i;
    if (i == info.size())
        return std::nullopt;
    quint64 n = 0;
    for (; i < info.size() && std::isdigit(static_cast<unsigned char>(info[i])); ++i)
        n = n * 10 + quint64(info[i] - '0');
    return n;
}

} // namespace veldry::manager::db
