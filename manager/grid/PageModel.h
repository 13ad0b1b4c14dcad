#pragma once

#include "EditableGridModel.h"
#include "RowPage.h"

namespace veldry::manager::grid {

// The result grid: one page of rows in `resultsList` (and a result of the SQL console), each
// column titled with its field's name. Cells are made text only when asked for, so filling the
// grid costs the same for 20 rows as for 5,000. The roles of a cell are those of
// EditableGridModel; the values stay the bytes the server sent. UI thread.
class PageModel : public EditableGridModel
{
    Q_OBJECT

public:
    using EditableGridModel::EditableGridModel;

    void setPage(RowPage page);
    // No rows under the same columns (a failed read).
    void clearRows();
    // No rows and no columns.
    void clear();
    const RowPage &page() const { return m_page; }
    QString title(int column) const override;
    bool isNumericColumn(int column) const override;

    void appendEmptyRow();
    void removeLastRow();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // Sorts the rows read from the server; rows added in the window stay last.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

protected:
    void storeAccepted(int row, int column, const QString &text) override;

private:
    RowPage m_page;
};

} // namespace veldry::manager::grid
