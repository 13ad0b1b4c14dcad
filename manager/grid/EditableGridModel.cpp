/*
 * Gives the result grids their common header data, cell flags and edit path, while subclasses
 * supply titles, number types and storage. An edit passes the editable test, then the owner's
 * handler, and is stored last, so a refusal leaves the model as it was.
 */
#include "EditableGridModel.h"

namespace veldry::manager::grid {

QVariant EditableGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return title(section);
    if (role == IdentifierRole)
        return QString::number(section);
    if (role == NumericColumnRole)
        return isNumericColumn(section);
    return {};
}

Qt::ItemFlags EditableGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (m_editable && m_editable(index.row(), index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

bool EditableGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // The flags are tested again because setData() can be called without an editor. With no edit
    // handler set, nothing can be edited.
    if (role != Qt::EditRole || !index.isValid() || !(flags(index) & Qt::ItemIsEditable)
        || !m_editHandler)
        return false;
    const QString text = value.toString();
    if (!m_editHandler(index.row(), index.column(), text))
        return false;
    storeAccepted(index.row(), index.column(), text);
    return true;
}

void EditableGridModel::followRows(const std::vector<int> &order)
{
    const int rows = int(order.size());
    std::vector<int> placeOf(order.size());
    // Inverts the order: {2, 0, 1} gives placeOf {1, 2, 0}, so an index on row 2 moves to row 0.
    // The order must hold each row from 0 to size - 1 once, or this writes out of bounds or leaves
    // wrong places.
    for (int to = 0; to < rows; ++to)
        placeOf[size_t(order[size_t(to)])] = to;
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &i : before)
        after.append(i.row() < rows ? index(placeOf[size_t(i.row())], i.column()) : i);
    changePersistentIndexList(before, after);
}

} // namespace veldry::manager::grid
