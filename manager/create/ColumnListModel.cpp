/*
 * Presents a ColumnList to the view as a flat, editable table. Reads and edits go straight to the
 * list, without a copy, and an accepted edit is announced with dataChanged. Pop-up cells are
 * stored as an index into popUpItems(), which also fills the editor, so both must see the same
 * items in the same order.
 */
#include "ColumnListModel.h"

#include "CreateTableStatement.h"

namespace veldry::manager::create {

// Only a reference to the list is kept, so the list must outlive the model.
ColumnListModel::ColumnListModel(ColumnList &columns, QStringList typeItems, QObject *parent)
    : QAbstractTableModel(parent)
    , m_columns(columns)
    , m_typeItems(std::move(typeItems))
{ }

QStringList ColumnListModel::popUpItems(int column) const
{
    switch (column) {
    case ColumnList::DataType:
        return m_typeItems;
    case ColumnList::Null:
        return nullItems();
    case ColumnList::Options:
        return optionItems();
    default:
        return {};
    }
}

void ColumnListModel::reload()
{
    // The list has already changed, so nothing happens between the two calls. Views read the row
    // count again, and lose their selection and current cell.
    beginResetModel();
    endResetModel();
}

int ColumnListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns.rowCount();
}

int ColumnListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnList::ColumnCount;
}

QVariant ColumnListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const QVariant value = m_columns.value(index.row(), index.column());
    // The editor gets the raw value, an index in pop-up columns; the title is looked up only for
    // display and tooltip. An index outside the items shows as empty text.
    if (role == Qt::EditRole)
        return value;
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    if (ColumnList::isPopUp(index.column()))
        return popUpItems(index.column()).value(value.toInt());
    return value;
}

bool ColumnListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    // A refused cell returns before the signal, so views hear only of values that were stored.
    if (!m_columns.setValue(index.row(), index.column(), value))
        return false;
    emit dataChanged(index, index, { Qt::DisplayRole, Qt::EditRole });
    return true;
}

Qt::ItemFlags ColumnListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

QVariant ColumnListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return ColumnList::headerTitle(section);
    if (role == IdentifierRole)
        return ColumnList::identifier(section);
    return {};
}

} // namespace veldry::manager::create
