#pragma once

#include "ColumnList.h"

#include <QAbstractTableModel>

namespace veldry::manager::create {

// The column grid's data source over a window's ColumnList. Text cells show and edit their text;
// the pop-up cells show the chosen item's title and edit (Qt::EditRole) its index. The horizontal
// header gives the column's title for Qt::DisplayRole and its identifier ("Column 1"...) for
// IdentifierRole. Every cell is editable. UI thread.
class ColumnListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int IdentifierRole = Qt::UserRole;

    ColumnListModel(ColumnList &columns, QStringList typeItems, QObject *parent = nullptr);

    // The items of a pop-up column; empty for a text column.
    QStringList popUpItems(int column) const;
    // Redraws after the list was changed behind the model's back.
    void reload();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    ColumnList &m_columns;
    QStringList m_typeItems;
};

} // namespace veldry::manager::create
