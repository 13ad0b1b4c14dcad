#pragma once

// Writing rows to a file as CSV, JSON or SQL INSERT statements: a whole table read page by page
// on an open connection, or rows a window already holds (a grid's model, a stored result, the
// navigator's page). Every form goes through ExportFile, so a file under the chosen name is
// complete or not there. No widgets; the table export blocks and belongs on a worker thread, the
// others run where their rows live.

#include "db/DataFormats.h"
#include "grid/EditableGridModel.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

class QAbstractItemModel;

namespace veldry::mysql {
class Connection;
class StoredResult;
struct Field;
} // namespace veldry::mysql

namespace veldry::manager::grid {
class RowPage;
}

namespace veldry::manager::transfer {

enum class ExportFormat { Csv, Json, Sql };

// The file name extension of a format: "csv", "json", "sql".
QString formatExtension(ExportFormat format);

struct ExportTarget
{
    ExportFormat format = ExportFormat::Csv;
    QString path;
    // The table the INSERT statements name (SQL only); a non-empty database qualifies it.
    QString table;
    QString database;
    db::CsvOptions csv;
    bool csvHeader = true;
};

struct ExportOutcome
{
    bool ok = false;
    quint64 rows = 0;
    QString error; // when not ok
};

class ExportFile;

// Formats rows into the target's file, a buffer of about a megabyte at a time.
class ExportWriter
{
public:
    ExportWriter(const ExportTarget &target, std::vector<db::ColumnInfo> columns);
    ~ExportWriter();
    bool isOpen() const;
    bool writeRow(const std::vector<db::CellValue> &cells);
    // The end of the format, and the file renamed to its chosen name.
    bool finish();
    QString error() const;
    quint64 rows() const { return m_rows; }

private:
    bool flush(bool force);

    ExportTarget m_target;
    std::unique_ptr<ExportFile> m_file;
    std::unique_ptr<db::CsvWriter> m_csv;
    std::unique_ptr<db::JsonWriter> m_json;
    std::unique_ptr<db::SqlInsertWriter> m_sql;
    QByteArray m_buffer;
    quint64 m_rows = 0;
    bool m_failed = false;
};

// The columns of a stored result (or a page): names and whether they hold numbers.
std::vector<db::ColumnInfo> columnsOf(const std::vector<mysql::Field> &fields);

// Every row of `database`.`table`, read on `connection` (which has no default database to rely
// on) one page of `pageSize` rows at a time with the navigator's page statements (by key when
// the table has one, in key order, else by offset), so memory holds
// one page whatever the size of the table; all pages come from one consistent snapshot (a
// transaction of the session), so changes made meanwhile neither repeat nor drop rows. `progress`
// is called on the calling thread after each page with the rows written so far and the row count
// read before. A failed statement (also one cut by Connection::interrupt, a Stop) ends the export
// without a file. Blocking.
ExportOutcome exportTable(mysql::Connection &connection,
                          const QString &database,
                          const QString &table,
                          const ExportTarget &target,
                          int pageSize = 10000,
                          const std::function<void(quint64 done, quint64 total)> &progress = {});

// The rows of a stored result, in its order.
ExportOutcome exportResult(mysql::StoredResult &result, const ExportTarget &target);

// Rows `rows` (all when empty) of the navigator's page, in the order given.
ExportOutcome
exportPage(const grid::RowPage &page, const QList<int> &rows, const ExportTarget &target);

// The roles a model answers for exact values: the bytes (QByteArray) and whether the value is
// NULL (bool), the same roles the shared grid models answer, so a grid's model exports its
// bytes as they are. A model that answers neither is written from its edit text (display text
// when it has none), NULL where that is a null QVariant.
constexpr int ModelBytesRole = grid::EditableGridModel::BytesRole;
constexpr int ModelNullRole = grid::EditableGridModel::NullRole;

// Rows `rows` (all when empty) of a table model as the grids hold them, headed by the model's
// horizontal header texts; a column is a number column when `columns` says so (or, without
// `columns`, when its cells are right-aligned). UI thread of the model.
ExportOutcome exportModel(const QAbstractItemModel &model,
                          const QList<int> &rows,
                          const ExportTarget &target,
                          std::vector<db::ColumnInfo> columns = {});

} // namespace veldry::manager::transfer
