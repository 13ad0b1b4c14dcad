/*
 * Fills one table from a CSV file inside a single transaction. The preview and the default mapping
 * serve the choice of columns; importCsv() then takes the settled mapping, checks it, the file and
 * the table's engine before a transaction opens, and splits the work in two. A producer thread
 * reads records and packs them into batches while the calling thread sends finished batches to the
 * server. The two meet at a short queue under one mutex and condition variable, and from then on
 * statements go out from the calling thread alone. The transaction commits after the queue is
 * drained and no bad record was found.
 */
#include "CsvImport.h"

#include "db/MySQLAdmin.h"
#include "files/Files.h"
#include "mysql/BulkInsert.h"
#include "mysql/Connection.h"
#include "mysql/StoredResult.h"

#include <QFile>
#include <QRegularExpression>

#include <QScopeGuard>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <thread>

namespace veldry::manager::transfer {

namespace {

// Opens a regular file for reading (never waits on a FIFO); an error text naming it otherwise.
bool openInput(QFile &file, const QString &path, QString *error)
{
    const files::OpenedFile opened = files::openRegularFile(path, O_RDONLY);
    if (!opened.ok()) {
        *error = opened.notRegular
            ? QStringLiteral("%1 is not a regular file.").arg(path)
            : QStringLiteral("Could not open %1: %2").arg(path, files::errorText(opened.error));
        return false;
    }
    // AutoCloseHandle makes `file` the owner of the descriptor, so it is closed when the caller's
    // QFile goes out of scope.
    if (!file.open(opened.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        *error = QStringLiteral("Could not open %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// A string literal for the information_schema lookup, where the database and table names are
// compared as values. Names used as identifiers go through dbQuoteIdentifier() or
// dbQualifiedName() instead; the two forms are not interchangeable.
QByteArray quoted(const QString &value)
{
    return '\'' + MySQLAdmin::dbEscapeString(value).toUtf8() + '\'';
}

QString serverText(const mysql::Connection &connection)
{
    return QString::fromUtf8(connection.errorText());
}

ImportOutcome failure(qint64 line, const QString &text)
{
    ImportOutcome outcome;
    outcome.line = line;
    outcome.error = line > 0 ? QStringLiteral("Line %1: %2").arg(line).arg(text) : text;
    return outcome;
}

// Whether the table's engine can roll a transaction back; an error text otherwise.
bool tableIsTransactional(mysql::Connection &connection,
                          const ImportSettings &settings,
                          QString *error)
{
    // The left join keeps the table's row when its engine is NULL, as it is for a view, so a view
    // gets its own message below instead of "not found".
    const QByteArray statement = "select t.ENGINE, e.TRANSACTIONS from information_schema.TABLES t"
                                 " left join information_schema.ENGINES e on e.ENGINE = t.ENGINE"
                                 " where t.TABLE_SCHEMA = "
        + quoted(settings.database) + " and t.TABLE_NAME = " + quoted(settings.table);
    if (!connection.query(statement)) {
        *error = serverText(connection);
        return false;
    }
    auto result = connection.storeResult();
    mysql::StoredResult::Row row;
    if (!result || !result->fetch(row)) {
        *error = QStringLiteral("The table %1 was not found.")
                     .arg(MySQLAdmin::dbQualifiedName(settings.database, settings.table));
        return false;
    }
    if (row.isNull(0)) {
        *error = QStringLiteral("%1 is a view; import into its table.")
                     .arg(MySQLAdmin::dbQualifiedName(settings.database, settings.table));
        return false;
    }
    if (row.value(1) != "YES") {
        *error = QStringLiteral("The table's engine (%1) has no transactions, so an import that "
                                "failed part way could not be undone.")
                     .arg(QString::fromUtf8(row.value(0)));
        return false;
    }
    return true;
}

// The row of a multi-row statement a server error names (" at row 3"), 1-based; 0 when none.
int erroneousRow(const QString &serverError)
{
    // The number has to end the message, so the same words inside a quoted value earlier on do not
    // match: "Out of range value for column 'a' at row 3" gives 3. Digits too large for an int
    // come out of toInt() as 0, the same as no row named.
    static const QRegularExpression atRow(QStringLiteral(" at row (\\d+)$"));
    const auto match = atRow.match(serverError);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

} // namespace

// `error` is written on failure alone, so a caller that tests it afterwards must pass it in empty.
// The count is tested before next() is called, so no record past the limit is asked for.
std::vector<db::CsvRecord>
readPreview(const QString &path, const db::CsvReadOptions &options, int maxRecords, QString *error)
{
    std::vector<db::CsvRecord> records;
    QFile file;
    if (!openInput(file, path, error))
        return records;
    db::CsvReader reader(&file, options, 64 * 1024);
    db::CsvRecord record;
    while (int(records.size()) < maxRecords && reader.next(record))
        records.push_back(record);
    if (!reader.error().isEmpty())
        *error = reader.error();
    return records;
}

// The result has `csvColumns` entries, with an empty string where no target was found. A header of
// "ID" and " Name " against the columns id, name, age gives id, name. Without a header, four CSV
// columns against those three give id, name, age and an empty entry. Two header fields with the
// same name get the same target, which importCsv() refuses unless the choice is changed.
QStringList defaultMapping(const std::optional<db::CsvRecord> &header,
                           int csvColumns,
                           const QStringList &tableColumns)
{
    QStringList mapping;
    for (int i = 0; i < csvColumns; ++i) {
        QString target;
        if (header) {
            if (size_t(i) < header->fields.size() && header->fields[size_t(i)]) {
                const QString name = QString::fromUtf8(*header->fields[size_t(i)]).trimmed();
                for (const QString &column : tableColumns) {
                    if (column.compare(name, Qt::CaseInsensitive) == 0) {
                        target = column;
                        break;
                    }
                }
            }
        } else if (i < tableColumns.size()) {
            target = tableColumns[i];
        }
        mapping.append(target);
    }
    return mapping;
}

// The text ends right before the first row, so either appendRowValues() output or a row of
// placeholders can follow it. `columns` must be in the order of the `sourceColumns` used for the
// rows, since values are matched to columns by position.
QByteArray insertPrefix(const QString &database, const QString &table, const QStringList &columns)
{
    QByteArray prefix
        = "insert into " + MySQLAdmin::dbQualifiedName(database, table).toUtf8() + " (";
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (i)
            prefix += ", ";
        prefix += MySQLAdmin::dbQuoteIdentifier(columns[i]).toUtf8();
    }
    prefix += ") values ";
    return prefix;
}

// Indexes the fields without a range check: each source must be below the record's field count,
// which importCsv() ensures by refusing records of another length.
void appendRowValues(QByteArray &out,
                     const db::CsvRecord &record,
                     const std::vector<int> &sourceColumns)
{
    out += '(';
    bool first = true;
    for (const int source : sourceColumns) {
        if (!first)
            out += ", ";
        first = false;
        const auto &field = record.fields[size_t(source)];
        // An absent field becomes the bare keyword NULL and an empty one becomes '', so the two
        // stay distinct in the table.
        if (!field) {
            out += "NULL";
            continue;
        }
        out += '\'';
        out += mysql::Connection::escapeString(*field);
        out += '\'';
    }
    out += ')';
}

ImportOutcome importCsv(mysql::Connection &connection,
                        const ImportSettings &settings,
                        const std::function<void(qint64, qint64)> &progress)
{
    // Two parallel lists, the table column and the CSV field that feeds it. The mapping "id", "",
    // "name" gives the columns id, name and the sources 0, 2.
    QStringList columns;
    std::vector<int> sources;
    for (qsizetype i = 0; i < settings.mapping.size(); ++i) {
        if (settings.mapping[i].isEmpty())
            continue;
        if (columns.contains(settings.mapping[i]))
            return failure(0,
                           QStringLiteral("The column %1 is chosen for two CSV columns.")
                               .arg(settings.mapping[i]));
        columns.append(settings.mapping[i]);
        sources.push_back(int(i));
    }
    if (columns.isEmpty())
        return failure(0, QStringLiteral("No CSV column goes into a table column."));

    QString error;
    QFile file;
    if (!openInput(file, settings.path, &error))
        return failure(0, error);
    if (!tableIsTransactional(connection, settings, &error))
        return failure(0, error);

    // Strict mode: a value the column cannot hold (a text in a number column, a text too long)
    // is an error that names its row, not a warning after a changed value went in.
    if (!connection.query("set session sql_mode = concat_ws(',', nullif(@@session.sql_mode, ''),"
                          " 'STRICT_ALL_TABLES')")
        || !connection.query("start transaction"))
        return failure(0, serverText(connection));

    // Shared by the text batches, the prepared statement and the record by record retry in send(),
    // so they all fill the same columns in the same order.
    const QByteArray prefix = insertPrefix(settings.database, settings.table, columns);
    // A MariaDB server takes the rows as bound arrays (no statement text to parse per row);
    // other servers get multi-row INSERT statements with escaped values.
    std::unique_ptr<mysql::BulkInsert> bulk;
    if (settings.boundRows && mysql::BulkInsert::supported(connection)) {
        QByteArray statement = prefix + '(';
        for (qsizetype i = 0; i < columns.size(); ++i)
            statement += i ? ", ?" : "?";
        statement += ')';
        bulk = std::make_unique<mysql::BulkInsert>(connection, statement, int(columns.size()));
        // A statement that cannot be prepared does not end the import: without `bulk`, newBatch()
        // makes text batches instead. After an interrupt there is no point in trying the other
        // way, so that returns at once.
        if (!bulk->isPrepared()) {
            if (connection.wasInterrupted())
                return failure(0, QString::fromUtf8(bulk->error().text));
            bulk.reset();
        }
    }
    // Taken before the producer starts, because from then on the file is in use by the reader on
    // that thread.
    const qint64 size = file.size();
    const int expectedFields = int(settings.mapping.size());
    const int boundColumns = int(columns.size());
    db::CsvReader reader(&file, settings.csv);

    // The file is read and the next batch made on a thread of its own while the server inserts
    // the one before; at most two batches wait, so memory holds a few batches, not the file.
    struct Batch
    {
        QByteArray statement; // multi-row INSERT
        std::optional<mysql::BulkInsert::Rows> rows; // or the bound values
        std::vector<db::CsvRecord> records; // kept to find the line of a failing row
        qint64 position = 0; // bytes of the file read when it was made
    };
    // The mutex guards `ready`, `readingDone` and `readFailure`. `cancel` is atomic because the
    // producer also tests it before each record without taking the lock.
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Batch> ready;
    bool readingDone = false;
    std::atomic<bool> cancel { false };
    std::optional<ImportOutcome> readFailure; // a bad record, set before readingDone

    // `bulk` is settled before the thread starts and not changed after, so the batches of one
    // import are all of the same kind.
    auto newBatch = [&] {
        Batch batch;
        if (bulk)
            batch.rows.emplace(boundColumns);
        return batch;
    };
    // Waits while two batches are queued. With one more held here and one being sent, up to four
    // exist at a time, about 4 MiB of values at the default batch size. Once `cancel` is set the
    // limit no longer applies, as nobody takes batches any more.
    auto hand = [&](Batch &&batch) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return ready.size() < 2 || cancel.load(); });
        ready.push_back(std::move(batch));
        changed.notify_all();
    };
    std::thread producer([&] {
        bool headerSkipped = !settings.header;
        Batch batch = newBatch();
        db::CsvRecord record;
        std::optional<ImportOutcome> failed;
        while (!cancel.load() && reader.next(record)) {
            if (!headerSkipped) {
                headerSkipped = true;
                continue;
            }
            // Counts against the whole mapping, skipped columns included: the mapping "id", "",
            // "name" expects 3 fields. This also keeps the indexing by `sources` in range, here
            // and in send(). A header was skipped above, so its length is not compared.
            if (int(record.fields.size()) != expectedFields) {
                failed = failure(record.line,
                                 QStringLiteral("%1 fields where the file has %2 columns.")
                                     .arg(record.fields.size())
                                     .arg(expectedFields));
                break;
            }
            if (batch.rows) {
                for (const int source : sources) {
                    const auto &field = record.fields[size_t(source)];
                    batch.rows->addValue(field ? QByteArrayView(*field) : QByteArrayView(), !field);
                }
            } else {
                // The first row of a batch brings the prefix and later rows a comma, giving "...
                // values (1), (2)".
                batch.statement += batch.statement.isEmpty() ? prefix : QByteArray(", ");
                appendRowValues(batch.statement, record, sources);
            }
            // The batch takes the record over, so next() gets a fresh one instead of a moved-from
            // object.
            batch.records.push_back(std::move(record));
            record = db::CsvRecord();
            // Measured after the row was added, so a batch can pass `batchBytes` by part of its
            // last row, and a single huge row makes a batch of its own.
            if ((batch.rows ? batch.rows->byteCount() : batch.statement.size())
                >= settings.batchBytes) {
                batch.position = reader.position();
                hand(std::move(batch));
                batch = newBatch();
            }
        }
        if (!failed && !reader.error().isEmpty()) {
            failed = ImportOutcome();
            failed->line = reader.errorLine();
            failed->error = reader.error(); // names the line already
        }
        // After a bad record the unfinished batch is dropped, as its rows would be rolled back
        // anyway. Full batches handed over earlier are still sent, so a server error in one of
        // them is reported ahead of the bad record.
        if (!failed && !batch.records.empty()) {
            batch.position = reader.position();
            hand(std::move(batch));
        }
        std::lock_guard lock(mutex);
        readFailure = std::move(failed);
        readingDone = true;
        changed.notify_all();
    });
    // A std::thread destroyed while still joinable ends the program, so each return below has to
    // pass through this join. Declared after everything the producer uses, it runs before any of
    // that is destroyed.
    const auto joinReader = qScopeGuard([&] {
        cancel.store(true);
        changed.notify_all();
        producer.join();
    });

    // Callers have the error text in hand before this runs, since the rollback is itself a query
    // and replaces the connection's last error.
    auto rollback = [&](qint64 line, const QString &text) {
        connection.query("rollback");
        return failure(line, text);
    };
    // Sends a batch; on an error, finds the record the server refused.
    auto send = [&](const Batch &batch) -> std::optional<ImportOutcome> {
        const bool sent
            = batch.rows ? bulk->execute(*batch.rows) : connection.query(batch.statement);
        if (sent)
            return std::nullopt;
        const mysql::Error error = batch.rows ? bulk->error() : connection.error();
        const QString text = QString::fromUtf8(error.text);
        // The session is finished or about to be, so no rollback is sent over it. No row is
        // searched for either, and the batch's first line stands for the error.
        if (connection.wasInterrupted() || mysql::endsSession(error.number))
            return failure(batch.records.front().line, text);
        const int row = erroneousRow(text);
        // The server counts rows from 1 within the statement: "at row 3" is `records[2]`. The
        // range check keeps a number that does not fit the batch from being used as an index.
        if (!batch.rows && row >= 1 && size_t(row) <= batch.records.size())
            return rollback(batch.records[size_t(row - 1)].line, text);
        // No row named (a duplicate key, say): insert the batch's records one by one inside
        // the transaction until the server refuses one; the rollback takes them out again.
        for (const db::CsvRecord &single : batch.records) {
            QByteArray one = prefix;
            appendRowValues(one, single, sources);
            if (!connection.query(one))
                return rollback(single.line, serverText(connection));
        }
        // Every record went in when sent singly, so none can be blamed. The import still fails,
        // with the batch's first line.
        return rollback(batch.records.front().line, text);
    };

    ImportOutcome outcome;
    for (;;) {
        Batch batch;
        {
            std::unique_lock lock(mutex);
            // Queued batches come first: the loop ends when the queue is empty, which after this
            // wait means reading is done too. Seeing `readingDone` under the mutex also makes
            // `readFailure` readable below without a lock.
            changed.wait(lock, [&] { return !ready.empty() || readingDone; });
            if (ready.empty())
                break;
            batch = std::move(ready.front());
            ready.pop_front();
            changed.notify_all();
        }
        if (auto failed = send(batch))
            return *failed;
        outcome.rows += batch.records.size();
        // Called after the server took the batch, with the position the producer noted when making
        // it. The reader may be several batches further on by now.
        if (progress)
            progress(batch.position, size);
    }
    // Every batch read before a bad record went in: now the bad record's error.
    if (readFailure) {
        connection.query("rollback");
        return *readFailure;
    }
    if (!connection.query("commit"))
        return failure(0, serverText(connection));
    outcome.ok = true;
    return outcome;
}

} // namespace veldry::manager::transfer
