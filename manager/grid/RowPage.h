#pragma once

#include "mysql/MysqlTypes.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

namespace veldry::mysql {
class StoredResult;
}

namespace veldry::manager::grid {

// The page of rows the navigator shows: the fields of the result and every value packed into one
// block of bytes with an offset per cell, so a page of thousands of rows is a handful of
// allocations and a cell becomes text only when it is drawn or read. SQL NULL reads as the empty
// text. Cells changed in the window (edits, the new row) are kept beside the packed values.
// Column k belongs to field k. A value class; built on any thread, then used on one.
class RowPage
{
public:
    RowPage() = default;
    // Reads every row of a stored result.
    static RowPage fromResult(mysql::StoredResult &result);
    // A page of the given texts (none of them NULL); fields named by `titles`, those of
    // `keyColumns` flagged as primary-key fields.
    static RowPage fromRows(const QStringList &titles,
                            const QList<QStringList> &rows,
                            const QList<int> &keyColumns = {});

    int rowCount() const { return m_rows; }
    int columnCount() const { return m_columns; }
    const std::vector<mysql::Field> &fields() const { return m_fields; }

    QString value(int column, int row) const;
    bool isNull(int column, int row) const;
    // The cell's bytes as the server sent them (a cell changed in the window: its text as UTF-8).
    QByteArray bytes(int column, int row) const;
    // False when the bytes are not valid UTF-8 (binary data): such a value has no faithful text
    // form, so it must not be edited as text or rebuilt from its text.
    bool isText(int column, int row) const;
    // Bytes of the packed values (what the server sent for this page).
    qsizetype packedBytes() const { return m_bytes.size(); }

    void setValue(int column, int row, const QString &text);
    // A new last row of empty texts, and taking the last row away again.
    void appendEmptyRow();
    void removeLastRow();
    // No rows; the fields stay.
    void clearRows();
    // Puts the rows read from the server into a new order: `order[i]` is the row that becomes row
    // i, and holds each of them once. Their changed cells go with them; rows added in the window
    // stay last, where they are.
    void reorder(const std::vector<int> &order);
    // Rows read from the server (the first ones; the rows added in the window follow).
    int packedRowCount() const { return m_packedRows; }

private:
    qsizetype cellIndex(int column, int row) const { return qsizetype(row) * m_columns + column; }

    std::vector<mysql::Field> m_fields;
    int m_columns = 0;
    int m_rows = 0;
    int m_packedRows = 0;
    QByteArray m_bytes;
    // Cell i spans m_offsets[i] .. m_offsets[i + 1]. Shared on copy, as the bytes are: a page is
    // handed back from the thread that read it by copy, which must not copy its offsets.
    QList<qsizetype> m_offsets { 0 };
    std::vector<bool> m_nulls;
    QHash<qsizetype, QString> m_changed;
};

} // namespace veldry::manager::grid
