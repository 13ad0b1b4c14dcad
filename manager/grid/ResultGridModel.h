#pragma once

#include "EditableGridModel.h"
#include "db/ResultGrid.h"

#include <QStringList>

namespace veldry::manager::grid {

// A small result grid shown in a table view (the field definitions, the filter settings, the DBA
// panel's lists): column k of the grid is the view's column k. The roles of a cell are those of
// EditableGridModel (the grid holds text, so BytesRole is its UTF-8). UI thread.
class ResultGridModel : public EditableGridModel
{
    Q_OBJECT

public:
    using EditableGridModel::EditableGridModel;

    // Replaces the grid. Header titles are `titles` or, when empty, the grid's field names.
    void setGrid(ResultGrid grid, const QStringList &titles = {});
    // Drops the rows and keeps the columns (a failed read shows no rows under the old headers).
    void clearRows();
    // No rows and no columns.
    void clear();
    const ResultGrid &grid() const { return m_grid; }
    const QStringList &titles() const { return m_titles; }

    // Stores a text without asking the edit handler.
    void storeCell(int row, int column, const QString &text);

    // Draws `column` as a check box, checked when its text is "1".
    void setCheckBoxColumn(int column) { m_checkBoxColumn = column; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QString title(int column) const override { return m_titles.value(column); }
    bool isNumericColumn(int column) const override;
    // Sorts the rows of the grid itself: grid() shows them in the new order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

protected:
    void storeAccepted(int row, int column, const QString &text) override
    {
        storeCell(row, column, text);
    }

private:
    bool isNullCell(int column, int row) const;

    ResultGrid m_grid;
    QStringList m_titles;
    int m_checkBoxColumn = -1;
};

} // namespace veldry::manager::grid
