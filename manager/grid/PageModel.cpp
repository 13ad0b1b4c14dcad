/*
 * Serves one RowPage to the views as a table, turning a cell's stored bytes into text, hex, colour
 * or tooltip when data() is asked for that role. Replacing or emptying the page is a model reset,
 * while adding or removing the last row is announced as that single row. Sorting rearranges the
 * page itself, so row numbers held elsewhere go stale unless they follow the same permutation.
 */
#include "PageModel.h"

#include "CellText.h"
#include "RowOrder.h"

#include "db/DataFormats.h"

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
    // The new row's number equals the count before the insert: with 3 rows it is row 3. The count
    // must therefore be read before the page grows.
    beginInsertRows({}, n, n);
    m_page.appendEmptyRow();
    endInsertRows();
}

void PageModel::removeLastRow()
{
    const int n = m_page.rowCount();
    // An empty page would otherwise announce the removal of row -1.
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

bool PageModel::isNumericColumn(int column) const
{
    const auto &fields = m_page.fields();
    return column >= 0 && column < int(fields.size())
        && db::isNumericType(fields[size_t(column)].type);
}

QVariant PageModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = index.row();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        if (m_page.isNull(column, row))
            return nullText();
        // NULL is tested first, so it shows its own text; bytes that are not text appear as hex
        // here, while EditRole returns value() for them as well.
        if (!m_page.isText(column, row))
            return hexDisplay(m_page.bytes(column, row));
        return m_page.value(column, row);
    case Qt::EditRole:
        return m_page.value(column, row);
    case Qt::ForegroundRole:
        return m_page.isNull(column, row) ? nullForeground() : QVariant();
    case Qt::TextAlignmentRole:
        return isNumericColumn(column) ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    case Qt::ToolTipRole:
        if (m_page.isNull(column, row))
            return {};
        if (!m_page.isText(column, row))
            return bytesToolTip(m_page.bytes(column, row));
        return textToolTip(m_page.value(column, row));
    case NullRole:
        return m_page.isNull(column, row);
    case BytesRole:
        return m_page.bytes(column, row);
    default:
        return {};
    }
}

void PageModel::sort(int column, Qt::SortOrder order)
{
    // Only packed rows get a key, so the permutation covers rows 0 to rows - 1 and says nothing of
    // rows after them.
    const int rows = m_page.packedRowCount();
    if (column < 0 || column >= m_page.columnCount() || rows < 2)
        return;
    std::vector<SortKey> keys;
    keys.reserve(size_t(rows));
    for (int r = 0; r < rows; ++r)
        keys.push_back(
            SortKey::of(QByteArrayView(m_page.bytes(column, r)), m_page.isNull(column, r)));
    const std::vector<int> sorted = sortedOrder(keys, order);
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    m_page.reorder(sorted);
    // Must run between the two layout signals and with the order given to reorder(), because Qt
    // expects persistent indexes to be moved before layoutChanged.
    followRows(sorted);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void PageModel::storeAccepted(int row, int column, const QString &text)
{
    // The value is stored before the signal, as views read the cell again on dataChanged.
    m_page.setValue(column, row, text);
    const QModelIndex i = index(row, column);
    emit dataChanged(i, i);
}

} // namespace veldry::manager::grid
