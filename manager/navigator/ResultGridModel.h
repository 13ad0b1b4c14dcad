#pragma once

#include "shell/ResultGrid.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <functional>

namespace veldry::manager::navigator {

// A small result grid shown in a table view (the field definitions, the filter settings): column
// k of the grid is the view's column with the identifier "k" (IdentifierRole of the horizontal
// header). UI thread.
//
// Edits go through the owner's edit handler, which decides whether the new text is stored:
// setData() stores it only when the handler accepts it.
class ResultGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int IdentifierRole = Qt::UserRole + 1;

    using EditableFn = std::function<bool(int row, int column)>;
    using EditHandler = std::function<bool(int row, int column, const QString &text)>;

    using QAbstractTableModel::QAbstractTableModel;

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
    void setEditable(EditableFn fn) { m_editable = std::move(fn); }
    void setEditHandler(EditHandler fn) { m_editHandler = std::move(fn); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

private:
    ResultGrid m_grid;
    QStringList m_titles;
    int m_checkBoxColumn = -1;
    EditableFn m_editable;
    EditHandler m_editHandler;
};

} // namespace veldry::manager::navigator
