#pragma once

// Filling a table from a CSV file: the preview of its first records, the column mapping, the
// multi-row INSERT statements and the import itself, in one transaction on one connection. Names
// pass through dbQuoteIdentifier and every value through the client library's escaping, so
// nothing in a file can change what a statement does. No widgets.

#include "db/DataFormats.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace veldry::mysql {
class Connection;
}

namespace veldry::manager::transfer {

struct ImportSettings
{
    QString path;
    db::CsvReadOptions csv;
    bool header = true; // the first record names the columns and is not imported
    QString database;
    QString table;
    // For each CSV column, the table column it goes into; an empty name skips the CSV column.
    QStringList mapping;
    // Size of one INSERT statement, in bytes of values (a row never splits).
    qsizetype batchBytes = 1 << 20;
    // The rows go to a MariaDB server as bound arrays of values (bulk execution), to others (or
    // when false) as multi-row INSERT statements with escaped values.
    bool boundRows = true;
};

struct ImportOutcome
{
    bool ok = false;
    quint64 rows = 0;
    qint64 line = 0; // the CSV line an error is about (0: none)
    QString error;
};

// The first `maxRecords` records of a file (the header among them), for the preview. An error
// (a file that cannot be read, a broken record) comes back in `error` with the records before it.
std::vector<db::CsvRecord>
readPreview(const QString &path, const db::CsvReadOptions &options, int maxRecords, QString *error);

// Where each CSV column goes at first: with a header, to the table column of the same name
// (letter case aside), otherwise nowhere; without a header, CSV column i to table column i.
QStringList defaultMapping(const std::optional<db::CsvRecord> &header,
                           int csvColumns,
                           const QStringList &tableColumns);

// "insert into `db`.`t` (`a`, `b`) values ": the start of every batch of the import.
QByteArray insertPrefix(const QString &database, const QString &table, const QStringList &columns);
// "('x', NULL)": the fields `sourceColumns` of one record, each escaped, NULL for a NULL field.
void appendRowValues(QByteArray &out,
                     const db::CsvRecord &record,
                     const std::vector<int> &sourceColumns);

// Reads the whole file and inserts its records in batches inside one transaction: committed when
// every record went in, rolled back (nothing of the file left in the table) on the first error,
// which names the CSV line. The session runs in strict mode, so a value the column cannot hold
// exactly is an error, not a warning. Refused for a table whose engine has no transactions, since
// a failure there could not be undone. `progress` gets the bytes read and the file's size, on the
// calling thread. A Stop (Connection::interrupt) cuts the running statement; the server rolls the
// transaction back when the session ends. Blocking.
ImportOutcome importCsv(mysql::Connection &connection,
                        const ImportSettings &settings,
                        const std::function<void(qint64 done, qint64 total)> &progress = {});

} // namespace veldry::manager::transfer
