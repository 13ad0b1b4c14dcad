#include "CsvImport.h"

#include "db/MySQLAdmin.h"
#include "files/Files.h"
#include "mysql/BulkInsert.h"
#include "mysql/Connection.h"
#include "mysql/StoredResult.h"

#include <QFile>
#include <QRegularExpression>

#include <fcntl.h>
#include <memory>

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
    if (!file.open(opened.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        *error = QStringLiteral("Could not open %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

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
    static const QRegularExpression atRow(QStringLiteral(" at row (\\d+)$"));
    const auto match = atRow.match(serverError);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

} // namespace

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
        if (!bulk->isPrepared()) {
            if (connection.wasInterrupted())
                return failure(0, QString::fromUtf8(bulk->error().text));
            bulk.reset();
        }
    }
    const qint64 size = file.size();
    const int expectedFields = int(settings.mapping.size());
    db::CsvReader reader(&file, settings.csv);
    db::CsvRecord record;
    QByteArray batch;
    std::vector<db::CsvRecord> batchRecords; // kept to find the line of a failing row
    ImportOutcome outcome;
    bool headerSkipped = !settings.header;

    auto rollback = [&](qint64 line, const QString &text) {
        connection.query("rollback");
        return failure(line, text);
    };
    // Sends the batch; on an error, finds the record the server refused.
    auto send = [&]() -> std::optional<ImportOutcome> {
        if (batchRecords.empty())
            return std::nullopt;
        const bool sent = bulk ? bulk->execute() : connection.query(batch);
        if (sent) {
            outcome.rows += batchRecords.size();
            batch.clear();
            batchRecords.clear();
            if (progress)
                progress(reader.position(), size);
            return std::nullopt;
        }
        const mysql::Error error = bulk ? bulk->error() : connection.error();
        const QString text = QString::fromUtf8(error.text);
        if (connection.wasInterrupted() || mysql::endsSession(error.number))
            return failure(batchRecords.front().line, text);
        const int row = erroneousRow(text);
        if (!bulk && row >= 1 && size_t(row) <= batchRecords.size())
            return rollback(batchRecords[size_t(row - 1)].line, text);
        // No row named (a duplicate key, say): insert the batch's records one by one inside
        // the transaction until the server refuses one; the rollback takes them out again.
        for (const db::CsvRecord &single : batchRecords) {
            QByteArray one = prefix;
            appendRowValues(one, single, sources);
            if (!connection.query(one))
                return rollback(single.line, serverText(connection));
        }
        return rollback(batchRecords.front().line, text);
    };

    while (reader.next(record)) {
        if (!headerSkipped) {
            headerSkipped = true;
            continue;
        }
        if (int(record.fields.size()) != expectedFields)
            return rollback(record.line,
                            QStringLiteral("%1 fields where the file has %2 columns.")
                                .arg(record.fields.size())
                                .arg(expectedFields));
        if (bulk) {
            for (const int source : sources) {
                const auto &field = record.fields[size_t(source)];
                bulk->addValue(field ? QByteArrayView(*field) : QByteArrayView(), !field);
            }
        } else {
            batch += batch.isEmpty() ? prefix : QByteArray(", ");
            appendRowValues(batch, record, sources);
        }
        batchRecords.push_back(std::move(record));
        record = db::CsvRecord();
        if ((bulk ? bulk->byteCount() : batch.size()) >= settings.batchBytes) {
            if (auto failed = send())
                return *failed;
        }
    }
    if (!reader.error().isEmpty()) {
        connection.query("rollback");
        ImportOutcome broken;
        broken.line = reader.errorLine();
        broken.error = reader.error(); // names the line already
        return broken;
    }
    if (auto failed = send())
        return *failed;
    if (!connection.query("commit"))
        return failure(0, serverText(connection));
    outcome.ok = true;
    return outcome;
}

} // namespace veldry::manager::transfer
