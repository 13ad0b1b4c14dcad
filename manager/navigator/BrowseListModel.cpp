/*
 * Gives a view a flat list of texts and hands drops on to a TableDropTarget when one is set.
 * Without a target it offers no drop flag, type or action and refuses what is dropped. The target
 * is held by a plain pointer, so it has to stay alive while it is set.
 */
#include "BrowseListModel.h"

#include "TableDropTarget.h"

namespace veldry::manager::navigator {

void BrowseListModel::setValues(const QStringList &values)
{
    beginResetModel();
    m_values = values;
    endResetModel();
}

int BrowseListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_values.size());
}

QVariant BrowseListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_values.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return m_values[index.row()];
    return {};
}

Qt::ItemFlags BrowseListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Neither the editable nor the drag flag is given, so views open no editor and start no drag.
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // Drops land on rows only, never between them.
    if (m_dropTarget)
        f |= Qt::ItemIsDropEnabled;
    return f;
}

QStringList BrowseListModel::mimeTypes() const
{
    return m_dropTarget ? QStringList { TableDragRecord::mimeType() } : QStringList();
}

Qt::DropActions BrowseListModel::supportedDropActions() const
{
    return m_dropTarget ? Qt::CopyAction : Qt::IgnoreAction;
}

bool BrowseListModel::canDropMimeData(
    const QMimeData *data, Qt::DropAction action, int row, int, const QModelIndex &parent) const
{
    // The target gets the same arguments here and in dropMimeData(); the unnamed column is left
    // out.
    return m_dropTarget && m_dropTarget->canDrop(data, action, row, parent);
}

bool BrowseListModel::dropMimeData(
    const QMimeData *data, Qt::DropAction action, int row, int, const QModelIndex &parent)
{
    return m_dropTarget && m_dropTarget->drop(data, action, row, parent);
}

} // namespace veldry::manager::navigator
