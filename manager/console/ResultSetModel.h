#pragma once

#include "db/DataFormats.h"
#include "grid/EditableGridModel.h"
#include "mysql/StoredResult.h"

#include <QAbstractTableModel>
#include <memory>
#include <vector>

namespace veldry::manager::console {

// One result set of a console run as a grid: the very stored result its text table was made
// from (shared, never copied), reached row by row through the result's row index. Columns are the
// result's, headed by the names the server gave them. Cells answer the roles of the shared grids
// (EditableGridModel's NullRole and BytesRole, the display of CellText.h): a NULL shows as "NULL"
// in grey and an empty text stays empty; numbers are right-aligned; bytes that are not UTF-8 show
// as "0x" and hex.
// Sorting reorders a list of row numbers (four bytes a row), never the rows: ascending puts NULL
// first, numeric columns compare as numbers, the others byte by byte. UI thread; the result must
// have been indexed (StoredResult::indexRows) before the model is made.
class ResultSetModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // The value's bytes as the server sent them (QByteArray), and whether it is NULL (bool).
    static constexpr int BytesRole = grid::EditableGridModel::BytesRole;
    static constexpr int NullRole = grid::EditableGridModel::NullRole;
    // Longest text shown in a cell; longer ones end in "…".
    static constexpr qsizetype ShownBytes = 4096;

    explicit ResultSetModel(std::shared_ptr<mysql::StoredResult> result,
                            QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

    const std::shared_ptr<mysql::StoredResult> &result() const { return m_result; }
    bool isNumeric(int column) const { return m_numeric[size_t(column)]; }
    std::vector<db::ColumnInfo> columns() const;
    // The cells of view row `row`; the views stay valid until the next call.
    const std::vector<db::CellValue> &rowCells(int row) const;

private:
    quint64 resultRow(int row) const
    {
        return m_order.empty() ? quint64(row) : quint64(m_order[size_t(row)]);
    }
    // Fetches view row `row` into m_row (kept while the next cell asks for the same row).
    bool fetchRow(int row) const;

    std::shared_ptr<mysql::StoredResult> m_result;
    int m_rows = 0;
    std::vector<bool> m_numeric;
    std::vector<quint32> m_order; // empty: the server's order
    mutable mysql::StoredResult::Row m_row;
    mutable int m_rowShown = -1;
    mutable std::vector<db::CellValue> m_cells;
};

} // namespace veldry::manager::console
