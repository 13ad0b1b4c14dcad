#include "BrowseListModel.h"

namespace veldry::manager::navigator {

void BrowseListModel::setValues(const QStringList &values)
{
    beginResetModel();
    m_values = values;
    endResetModel();
}

int BrowseListModel::rowCount(const QModelIndex &parent) const
{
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
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren
                           : Qt::NoItemFlags;
}

} // namespace veldry::manager::navigator
