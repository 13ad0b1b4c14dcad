/*
 * Writes rows to a file as CSV, JSON or SQL inserts, from a whole table, a stored result, a page
 * in memory or an item model. Each source is turned into column descriptions and rows of cells for
 * an ExportWriter, which formats them into a memory buffer and passes that to its ExportFile in
 * large pieces. The exporters check isOpen() after construction, then write rows, and end with
 * finish(), which writes what is left and commits the file. A return on an error skips that
 * commit. Table exports read page by page from one snapshot, so neither the table nor the output
 * is held in memory as a whole.
 */
#include "DataExport.h"

#include "ExportFile.h"

#include "db/TableQueries.h"
#include "grid/RowPage.h"
#include "mysql/Connection.h"
#include "mysql/StoredResult.h"

#include <QAbstractItemModel>
#include <QScopeGuard>

namespace veldry::manager::transfer {

namespace {

// Tested after each row, so the buffer grows to 1,048,576 bytes plus at most part of the row that
// crossed the mark before it is written out.
constexpr qsizetype FlushBytes = 1 << 20;

} // namespace

// The extension comes without a dot. Csv leaves the switch and shares the final return, which also
// covers a value outside the enum.
QString formatExtension(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Json:
        return QStringLiteral("json");
    case ExportFormat::Sql:
        return QStringLiteral("sql");
    case ExportFormat::Csv:
        break;
    }
    return QStringLiteral("csv");
}

// Creates the one formatter the target's format calls for; writeRow() and finish() tell the format
// by which pointer is set. The CSV header or JSON opening goes into the buffer, not the file, so
// nothing is written here and an export without rows still gets its header or opening from
// finish(). Whether the file could be opened has to be asked with isOpen().
ExportWriter::ExportWriter(const ExportTarget &target, std::vector<db::ColumnInfo> columns)
    : m_target(target)
    , m_file(std::make_unique<ExportFile>(target.path))
{
    switch (target.format) {
    case ExportFormat::Csv:
        m_csv = std::make_unique<db::CsvWriter>(std::move(columns), target.csv);
        if (target.csvHeader)
            m_csv->writeHeader(m_buffer);
        break;
    case ExportFormat::Json:
        m_json = std::make_unique<db::JsonWriter>(std::move(columns));
        m_json->writeBegin(m_buffer);
        break;
    case ExportFormat::Sql:
        m_sql = std::make_unique<db::SqlInsertWriter>(std::move(columns), target.table,
                                                      target.database);
        break;
    }
}

// Defined here, where ExportFile.h is included, because deleting through the unique_ptr needs the
// complete type.
ExportWriter::~ExportWriter() = default;

bool ExportWriter::isOpen() const
{
    return m_file->isOpen() && !m_failed;
}

QString ExportWriter::error() const
{
    return m_file->error();
}

// A failed write is final: `m_failed` makes each later call return false, so no further piece
// lands after a gap. The buffer is cleared only after a successful write.
bool ExportWriter::flush(bool force)
{
    if (m_failed)
        return false;
    if (!force && m_buffer.size() < FlushBytes)
        return true;
    if (!m_file->write(m_buffer)) {
        m_failed = true;
        return false;
    }
    m_buffer.clear();
    return true;
}

// True mostly means that the row is in the buffer; a full disk may not show until many rows later,
// or in finish(). The row is counted before the flush, so after a failure the count includes rows
// that never reached the file.
bool ExportWriter::writeRow(const std::vector<db::CellValue> &cells)
{
    if (m_csv)
        m_csv->writeRow(m_buffer, cells);
    else if (m_json)
        m_json->writeRow(m_buffer, cells);
    else
        m_sql->writeRow(m_buffer, cells);
    ++m_rows;
    return flush(false);
}

// Call once, after the last row. The JSON end has to be in the buffer before the forced flush, and
// the commit comes last so that a file with a failed write is not committed.
bool ExportWriter::finish()
{
    if (m_json)
        m_json->writeEnd(m_buffer);
    if (!flush(true))
        return false;
    return m_file->commit();
}

// The kind follows the type the server reports for the column, not the values: a text column
// holding "42" stays Text.
std::vector<db::ColumnInfo> columnsOf(const std::vector<mysql::Field> &fields)
{
    std::vector<db::ColumnInfo> columns;
    columns.reserve(fields.size());
    for (const mysql::Field &field : fields)
        columns.push_back(
            { field.name,
              db::isNumericType(field.type) ? db::ColumnKind::Number : db::ColumnKind::Text });
    return columns;
}

namespace {

ExportOutcome failed(const QString &error)
{
    ExportOutcome outcome;
    outcome.error = error;
    return outcome;
}

// Success is decided here and not by the last writeRow(), because the final flush and the commit
// can still fail after every row was accepted.
ExportOutcome finished(ExportWriter &writer)
{
    if (!writer.finish())
        return failed(writer.error());
    ExportOutcome outcome;
    outcome.ok = true;
    outcome.rows = writer.rows();
    return outcome;
}

QString serverError(const mysql::Connection &connection)
{
    return QStringLiteral("ERROR: ") + QString::fromUtf8(connection.errorText());
}

// Writes every row of `result`; false when the file failed.
bool writeResult(mysql::StoredResult &result, ExportWriter &writer)
{
    // One set of cells serves all rows: each fetch overwrites it, and writeRow() has put the
    // values into the buffer before the next one.
    std::vector<db::CellValue> cells(static_cast<size_t>(result.fieldCount()));
    mysql::StoredResult::Row row;
    while (result.fetch(row)) {
        for (int c = 0; c < row.columnCount(); ++c)
            cells[size_t(c)] = { row.value(c), row.isNull(c) };
        if (!writer.writeRow(cells))
            return false;
    }
    return true;
}

// The key the table's rows are ordered and found by (see db::keyColumnsOf); empty when it has
// none or the index could not be read.
QStringList tableKey(mysql::Connection &connection, const QString &database, const QString &table)
{
    // Failing to read the index does not fail the export; an empty key makes exportTable() page by
    // offset.
    if (!connection.query(db::showIndexQuery(database, table).toUtf8()))
        return {};
    auto result = connection.storeResult();
    if (!result)
        return {};
    QList<db::IndexColumn> columns;
    mysql::StoredResult::Row row;
    // Table, Non_unique, Key_name, Seq_in_index, Column_name, Collation, Cardinality, Sub_part,
    // Packed, Null, ...
    while (result->fetch(row) && row.columnCount() > 9) {
        // Picks the fields by position, in the order listed above counted from 0. A Sub_part that
        // is not NULL (7) means the index covers just a prefix of the column. For a primary key on
        // id the entry is PRIMARY, false, 1, id, false, false.
        columns.append({ QString::fromUtf8(row.value(2)), row.value(1).toInt() != 0,
                         row.value(3).toInt(), QString::fromUtf8(row.value(4)),
                         row.value(9) == "YES", !row.isNull(7) });
    }
    return db::keyColumnsOf(columns);
}

} // namespace

ExportOutcome exportTable(mysql::Connection &connection,
                          const QString &database,
                          const QString &table,
                          const ExportTarget &target,
                          int pageSize,
                          const std::function<void(quint64, quint64)> &progress)
{
    // With a page size of 0 the test for a short page, `rows < pageSize`, could never be true and
    // the loop would not end.
    pageSize = qMax(1, pageSize);
    quint64 total = 0;
    // Every page (and the count) from one snapshot of the table: rows another session adds or
    // deletes meanwhile would otherwise move the later pages' offsets, so that rows came twice or
    // not at all.
    if (!connection.query("start transaction with consistent snapshot"))
        return failed(serverError(connection));
    // Ended on every way out: an open snapshot holds the table's metadata lock, which would
    // keep an ALTER or DROP of it waiting as long as the session lives.
    const auto endSnapshot = qScopeGuard([&connection] {
        // After an interrupt no more statements are sent on this connection.
        if (!connection.wasInterrupted())
            connection.query("rollback");
    });
    // The count serves `progress` alone. If its value cannot be read, `total` stays 0 and the
    // export goes on, since the loop ends by page size and not by count.
    if (!connection.query(db::countQuery(database, table).toUtf8()))
        return failed(serverError(connection));
    if (auto count = connection.storeResult()) {
        mysql::StoredResult::Row row;
        if (count->fetch(row) && !row.isNull(0))
            total = row.value(0).toULongLong();
    }
    // A table with a key is read in key order, each page after the last key of the one before,
    // as the navigator pages large tables: the cost of a page does not grow with its place, as an
    // offset's does. Without a key, pages by offset (inside the snapshot, the same scan).
    const QStringList key = tableKey(connection, database, table);
    std::vector<int> keyColumns;
    QList<db::KeyBound> bounds;
    // A key whose values cannot be read back as bounds (see db::boundsFollowKeyOrder) is still
    // read in its order, each page by its offset in it.
    bool keyByOffset = false;
    // Made after the first page has arrived, as the columns are known from its fields. A failure
    // before that creates no writer, and an empty table still gets its file.
    std::unique_ptr<ExportWriter> writer;
    // `offset` advances in every mode, though paging by key bounds does not use it. With pages of
    // 1000, a table of 2500 rows is read at 0, 1000 and 2000.
    for (quint64 offset = 0;; offset += quint64(pageSize)) {
        QString statement;
        // Not taken for the first page: `keyByOffset` is decided from that page's fields, so the
        // first page comes through keyPageQuery() and the next starts at offset `pageSize`. Both
        // statements are given the same key columns, so the offset carries on where the first page
        // stopped.
        if (keyByOffset) {
            QList<db::OrderColumn> order;
            for (const QString &column : key)
                order.append({ column, false });
            statement = db::orderedPageQuery(database, table, db::PageSelection(), order,
                                             qint64(offset), pageSize);
        } else if (!key.isEmpty()) {
            statement = db::keyPageQuery(database, table, db::PageSelection(), key,
                                         bounds.isEmpty() ? db::KeySeek::First : db::KeySeek::After,
                                         bounds, pageSize);
        } else {
            // The page statement takes an int offset; beyond that the table cannot be paged.
            if (offset > quint64(std::numeric_limits<int>::max()))
                return failed(
                    QStringLiteral("The table has more rows than an export can page through."));
            statement = db::pageQuery(database, table, int(offset), pageSize);
        }
        if (!connection.query(statement.toUtf8()))
            return failed(serverError(connection));
        auto page = connection.storeResult();
        if (!page)
            return failed(serverError(connection));
        if (!writer) {
            writer = std::make_unique<ExportWriter>(target, columnsOf(page->fields()));
            if (!writer->isOpen())
                return failed(writer->error());
            // Finds each key column's place in the page, for picking the bounds out of its last
            // row. One column whose values cannot serve as bounds is enough to switch the whole
            // key to offsets.
            for (const QString &name : key) {
                int found = -1;
                for (int c = 0; c < page->fieldCount(); ++c) {
                    if (QString::fromUtf8(page->fields()[size_t(c)].name) == name)
                        found = c;
                }
                if (found < 0)
                    return failed(QStringLiteral("The key column %1 was not read.").arg(name));
                const mysql::Field &field = page->fields()[size_t(found)];
                keyByOffset = keyByOffset || !db::boundsFollowKeyOrder(field.type, field.flags);
                keyColumns.push_back(found);
            }
        }
        const quint64 rows = page->rowCount();
        if (!writeResult(*page, *writer))
            return failed(writer->error());
        // writeResult() has read the page to its end, so seek() goes back to the last row for its
        // key values. With the key (a, b) and a last row of a=7, b=3, the bounds become a=7, b=3
        // and the next page starts after that pair. They are copied with toByteArray() because
        // `page` is gone by the next round.
        if (!key.isEmpty() && !keyByOffset && rows > 0) {
            page->seek(rows - 1);
            mysql::StoredResult::Row last;
            page->fetch(last);
            bounds.clear();
            for (size_t k = 0; k < keyColumns.size(); ++k)
                bounds.append(
                    { key[qsizetype(k)], last.value(keyColumns[k]).toByteArray(),
                      page->fields()[size_t(keyColumns[k])].type == mysql::FieldType::Bit });
        }
        // The larger of the two keeps the total from falling below the rows written, as it would
        // when the count was not read.
        if (progress)
            progress(writer->rows(), qMax(total, writer->rows()));
        // A short page is the last one. A table of exactly 2000 rows with pages of 1000 takes a
        // third, empty page to find that out. This comes before the test for a Stop, so one that
        // arrives after the last page was read does not discard a complete export.
        if (rows < quint64(pageSize))
            break;
        if (connection.wasInterrupted())
            return failed(QStringLiteral("Stopped."));
    }
    return finished(*writer);
}

ExportOutcome exportResult(mysql::StoredResult &result, const ExportTarget &target)
{
    ExportWriter writer(target, columnsOf(result.fields()));
    if (!writer.isOpen())
        return failed(writer.error());
    // The caller may have read the result already; the export starts from its first row
    // regardless, and leaves it read to the end.
    result.seek(0);
    if (!writeResult(result, writer))
        return failed(writer.error());
    return finished(writer);
}

// An empty `rows` means the whole page, so a caller with nothing selected must not expect an empty
// file. Rows are written in the order given, a repeated one twice, and numbers outside the page
// are skipped: 0, 7, 2 on a page of 5 rows writes 0 and 2.
ExportOutcome
exportPage(const grid::RowPage &page, const QList<int> &rows, const ExportTarget &target)
{
    ExportWriter writer(target, columnsOf(page.fields()));
    if (!writer.isOpen())
        return failed(writer.error());
    const int count = rows.isEmpty() ? page.rowCount() : int(rows.size());
    // Holds the row's bytes while writeRow() reads the cells made from them.
    std::vector<QByteArray> bytes(static_cast<size_t>(page.columnCount()));
    std::vector<db::CellValue> cells(static_cast<size_t>(page.columnCount()));
    for (int i = 0; i < count; ++i) {
        const int row = rows.isEmpty() ? i : rows[i];
        if (row < 0 || row >= page.rowCount())
            continue;
        for (int c = 0; c < page.columnCount(); ++c) {
            bytes[size_t(c)] = page.bytes(c, row);
            cells[size_t(c)] = { bytes[size_t(c)], page.isNull(c, row) };
        }
        if (!writer.writeRow(cells))
            return failed(writer.error());
    }
    return finished(writer);
}

ExportOutcome exportModel(const QAbstractItemModel &model,
                          const QList<int> &rows,
                          const ExportTarget &target,
                          std::vector<db::ColumnInfo> columns)
{
    const int columnCount = model.columnCount();
    // Without columns from the caller, the header texts become the names and a right-aligned cell
    // in row 0 marks a number column. The guess rests on that one row.
    if (columns.empty()) {
        for (int c = 0; c < columnCount; ++c) {
            const QVariant align = model.data(model.index(0, c), Qt::TextAlignmentRole);
            const bool right = align.isValid() && (Qt::Alignment(align.toInt()) & Qt::AlignRight);
            columns.push_back(
                { model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().toUtf8(),
                  right ? db::ColumnKind::Number : db::ColumnKind::Text });
        }
    }
    ExportWriter writer(target, columns);
    if (!writer.isOpen())
        return failed(writer.error());
    const int count = rows.isEmpty() ? model.rowCount() : int(rows.size());
    std::vector<QByteArray> bytes(static_cast<size_t>(columnCount));
    std::vector<db::CellValue> cells(static_cast<size_t>(columnCount));
    for (int i = 0; i < count; ++i) {
        const int row = rows.isEmpty() ? i : rows[i];
        if (row < 0 || row >= model.rowCount())
            continue;
        for (int c = 0; c < columnCount; ++c) {
            const QModelIndex index = model.index(row, c);
            const QVariant raw = model.data(index, ModelBytesRole);
            const QVariant null = model.data(index, ModelNullRole);
            bool isNull = false;
            // A model that offers raw bytes is exported from those, and a cell is NULL only if
            // ModelNullRole says so. Otherwise the edit text is used, or the display text when
            // there is none; here a missing ModelNullRole falls back on the text itself, so a cell
            // with neither text counts as NULL and one with an empty string does not.
            if (raw.typeId() == QMetaType::QByteArray) {
                bytes[size_t(c)] = raw.toByteArray();
                isNull = null.isValid() && null.toBool();
            } else {
                QVariant text = model.data(index, Qt::EditRole);
                if (!text.isValid())
                    text = model.data(index, Qt::DisplayRole);
                isNull = null.isValid() ? null.toBool() : text.isNull();
                bytes[size_t(c)] = text.toString().toUtf8();
            }
            cells[size_t(c)] = { bytes[size_t(c)], isNull };
        }
        if (!writer.writeRow(cells))
            return failed(writer.error());
    }
    return finished(writer);
}

} // namespace veldry::manager::transfer
