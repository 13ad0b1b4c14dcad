#pragma once

#include "RowPage.h"

#include <QAbstractTableModel>
#include <functional>

namespace veldry::manager::navigator {

// The result grid: one page of rows in `resultsList`. Column k carries the identifier "k"
// (IdentifierRole of the horizontal header) and its field's name as title. Cells are made text
// only when asked for, so filling the grid costs the same for 20 rows as for 5,000. UI thread.
//
// Edits go through the owner's edit handler; setData() stores the text only when it accepts.
class PageModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int IdentifierRole = Qt::UserRole + 1;

    using EditableFn = std::function<bool(int row, int column)>;
    using EditHandler = std::function<bool(int row, int column, const QString &text)>;

    using QAbstractTableModel::QAbstractTableModel;

    void setPage(RowPage page);
    // No rows under the same columns (a failed read).
    void clearRows();
    // No rows and no columns.
    void clear();
    const RowPage &page() const { return m_page; }
    QString title(int column) const;

    void appendEmptyRow();
    void removeLastRow();

    void setEditable(EditableFn fn) { m_editable = std::move(fn); }
    void setEditHandler(EditHandler fn) { m_editHandler = std::move(fn); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

private:
    RowPage m_page;
    EditableFn m_editable;
    EditHandler m_editHandler;
};

} // namespace veldry::manager::navigator
