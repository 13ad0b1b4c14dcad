/*
 * Serves the one RowPage it owns to the view and announces each change of it: a new or emptied
 * page as a model reset, the row typed in line-edit mode as an insertion or removal at the end, an
 * edited cell as dataChanged. Two callbacks decide whether a cell opens and whether its new text
 * is kept; with neither set the grid is read-only.
 */
#include "PageModel.h"

namespace veldry::manager::navigator {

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
    // Rows count from 0, so with 20 rows the new one is announced as row 20.
    beginInsertRows({}, n, n);
    m_page.appendEmptyRow();
    endInsertRows();
}

void PageModel::removeLastRow()
{
    const int n = m_page.rowCount();
    // An empty page has no last row; the range announced would be -1 to -1.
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

QVariant PageModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_page.columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return title(section);
    if (role == IdentifierRole)
        return QString::number(section);
    return {};
}

Qt::ItemFlags PageModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (m_editable && m_editable(index.row(), index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

bool PageModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Asks flags() again, so a cell that stopped being editable while its editor was open is
    // refused.
    if (role != Qt::EditRole || !index.isValid() || !(flags(index) & Qt::ItemIsEditable)
        || !m_editHandler)
        return false;
    const QString text = value.toString();
    // The page still holds the old text while the handler runs; RecordEditor::editCell() compares
    // the two and sends nothing for an unchanged cell.
    if (!m_editHandler(index.row(), index.column(), text))
        return false;
    m_page.setValue(index.column(), index.row(), text);
    emit dataChanged(index, index);
    return true;
}

} // namespace veldry::manager::navigator
