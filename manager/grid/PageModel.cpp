#include "PageModel.h"

namespace veldry::manager::grid {

void PageModel::setPage(RowPage page)
{
    beginResetModel();
    m_page = std::move(page);
    endResetModel();
}

void PageModel::clearRows()
{
    beginResetModel();
    m_page.clearRows();
    endResetModel();
}

void PageModel::clear()
{
    beginResetModel();
    m_page = RowPage();
    endResetModel();
}

QString PageModel::title(int column) const
{
    const auto &fields = m_page.fields();
    return column >= 0 && column < int(fields.size())
               ? QString::fromUtf8(fields[size_t(column)].name)
               : QString();
}

void PageModel::appendEmptyRow()
{
    const int n = m_page.rowCount();
    beginInsertRows({}, n, n);
    m_page.appendEmptyRow();
    endInsertRows();
}

void PageModel::removeLastRow()
{
    const int n = m_page.rowCount();
    if (n == 0)
        return;
    beginRemoveRows({}, n - 1, n - 1);
    m_page.removeLastRow();
    endRemoveRows();
}

int PageModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_page.rowCount();
}

int PageModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_page.columnCount();
}

QVariant PageModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return m_page.value(index.column(), index.row());
}

void PageModel::storeAccepted(int row, int column, const QString &text)
{
    m_page.setValue(column, row, text);
    const QModelIndex i = index(row, column);
    emit dataChanged(i, i);
}

} // namespace veldry::manager::grid
