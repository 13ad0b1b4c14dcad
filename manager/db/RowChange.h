#pragma once

#include "mysql/Connection.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <optional>

namespace veldry::manager::db {

enum class RowChange { Update, Delete };

// How far a row change got, for a Stop that cuts it (written by the worker, read after it).
struct RowChangeProgress
{
    // Until the change is sent nothing can have happened; once it is, only the server's own kill
    // of the statement says it did not.
    enum Stage { Preparing, ChangeSent, ChangeMade };
    std::atomic<int> stage { Preparing };
    std::atomic<int> stop { int(mysql::Connection::StopOutcome::None) };
    // The table's engine takes a statement back (a statement the server kills is undone); false
    // until known.
    std::atomic<bool> rollsBack { false };

    // After a cut: the change may be on the server (sent and perhaps run, killed after it had
    // changed the row of a table that cannot undo it, or made and not committed, which an engine
    // without transactions keeps).
    bool mayHaveHappened() const;
};

struct RowChangeOutcome
{
    QString error; // the server's text (or "Query failed"); empty when it took every statement
    std::optional<quint64> rows; // matched (update) or deleted (delete); unknown: nullopt
    bool keptAnyway = false; // more than one row changed, and the rollback could not undo it
};

// Runs `change` (an update or delete of one row) on `c` in a transaction. Whatever became of the
// table's key meanwhile (another client may have widened it), the change may reach one row only:
// `countStatement` counts the rows its condition names first, and unless that is one nothing is
// sent; a change that still reached another number of rows is rolled back. Committed only when
// it reached exactly one row (or the server did not say how many). `rollbackCheck` counts 1 when
// the table's engine has transactions (see db::transactionalTableStatement); it decides whether
// a kill of the change took it back.
RowChangeOutcome changeOneRow(mysql::Connection &c,
                              const QByteArray &countStatement,
                              const QByteArray &rollbackCheck,
                              const QByteArray &change,
                              RowChange kind,
                              RowChangeProgress &progress);

// After a rollback on `c`: true when the server warned that it could not take back all.
bool rollbackLeftChanges(mysql::Connection &c);

// The count of matched rows in the server's text about an update; nullopt without one.
std::optional<quint64> rowsMatched(const QByteArray &info);

} // namespace veldry::manager::db
