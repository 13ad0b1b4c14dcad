/*
 * Presents a ResultGrid, held as one list of strings per column with optional NULL marks beside
 * it, as a table model. The column count comes from the titles and the row count from the grid, so
 * the two can disagree and data() checks against the grid. Fields, marks and titles may each be
 * shorter than the columns, which is why lookups test sizes first. Sorting moves values and marks
 * column by column under one shared permutation.
 */
#include "ResultGridModel.h"

#include "CellText.h"
#include "RowOrder.h"

#include "db/DataFormats.h"

namespace veldry::manager::grid {

void ResultGridModel::setGrid(ResultGrid grid, const QStringList &titles)
{
    beginResetModel();
    m_grid = std::move(grid);
    // Titles from the caller are taken as they are, without padding; otherwise the field names
    // serve.
    if (!titles.isEmpty()) {
        m_titles = titles;
    } else {
        m_titles.clear();
        m_titles.reserve(qsizetype(m_grid.fields.size()));
        for (const auto &field : m_grid.fields)
            m_titles.append(QString::fromUtf8(field.name));
        // Columns without a field get an empty title, since columnCount() counts titles: 2 fields
        // and 3 columns give a third, untitled column instead of hiding it.
        while (m_titles.size() < m_grid.columnCount())
            m_titles.append(QString());
    }
    endResetModel();
}

void ResultGridModel::clearRows()
{
    beginResetModel();
    // The lists are emptied one by one rather than dropped, so the number of columns, the fields
    // and the titles survive.
    for (auto &column : m_grid.columns)
        column.clear();
    for (auto &nulls : m_grid.nulls)
        nulls.clear();
    m_grid.rows = 0;
    endResetModel();
}

void ResultGridModel::clear()
{
    beginResetModel();
    m_grid = ResultGrid();
    m_titles.clear();
    endResetModel();
}

void ResultGridModel::storeCell(int row, int column, const QString &text)
{
    if (row < 0 || row >= m_grid.rowCount() || column < 0 || column >= m_grid.columnCount())
        return;
    m_grid.columns[size_t(column)][row] = text;
    m_grid.nulls[size_t(column)][size_t(row)] = false;
    const QModelIndex i = index(row, column);
    emit dataChanged(i, i);
}

int ResultGridModel::rowCount(const QModelIndex &parent) const
{
    // No columns, no rows, whatever the grid says.
    return parent.isValid() || m_grid.columnCount() == 0 ? 0 : m_grid.rowCount();
}

int ResultGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_titles.size());
}

QVariant ResultGridModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    const int column = index.column();
    // A title beyond the grid's last column still makes a column in the view; its cells answer
    // with nothing.
    if (!index.isValid() || column >= m_grid.columnCount() || row >= m_grid.rowCount())
        return {};
    // This column answers only the check state: "1" is checked, any other text unchecked. Every
    // other role, NullRole and BytesRole included, gets an empty variant.
    if (column == m_checkBoxColumn) {
        if (role == Qt::CheckStateRole)
            return m_grid.value(column, row) == QLatin1String("1") ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return isNullCell(column, row) ? nullText() : m_grid.value(column, row);
    case Qt::EditRole:
        return m_grid.value(column, row);
    case Qt::ForegroundRole:
        return isNullCell(column, row) ? nullForeground() : QVariant();
    case Qt::TextAlignmentRole:
        return isNumericColumn(column) ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    case Qt::ToolTipRole:
        return isNullCell(column, row) ? QVariant()
                                       : QVariant(textToolTip(m_grid.value(column, row)));
    case NullRole:
        return isNullCell(column, row);
    case BytesRole:
        return m_grid.value(column, row).toUtf8();
    default:
        return {};
    }
}

bool ResultGridModel::isNullCell(int column, int row) const
{
    // Grids made in the window (settings, definitions) may carry no NULL marks at all.
    return size_t(column) < m_grid.nulls.size() && size_t(row) < m_grid.nulls[size_t(column)].size()
        && m_grid.nulls[size_t(column)][size_t(row)];
}

bool ResultGridModel::isNumericColumn(int column) const
{
    // A column without a field counts as not numeric, so it keeps the default alignment.
    return column >= 0 && size_t(column) < m_grid.fields.size()
        && db::isNumericType(m_grid.fields[size_t(column)].type);
}

void ResultGridModel::sort(int column, Qt::SortOrder order)
{
    const int rows = rowCount();
    if (column < 0 || column >= m_grid.columnCount() || column == m_checkBoxColumn || rows < 2)
        return;
    std::vector<SortKey> keys;
    keys.reserve(size_t(rows));
    for (int r = 0; r < rows; ++r)
        keys.push_back(SortKey::of(m_grid.value(column, r), isNullCell(column, r)));
    // Each entry names the old row that moves to that place: an order of 2, 0, 1 turns a, b, c
    // into c, a, b.
    const std::vector<int> sorted = sortedOrder(keys, order);
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    for (size_t c = 0; c < m_grid.columns.size(); ++c) {
        QStringList &values = m_grid.columns[c];
        // A column with fewer values than rows keeps its order and its marks, as values[from]
        // could read past its end.
        if (values.size() < rows)
            continue;
        QStringList moved;
        moved.reserve(values.size());
        for (const int from : sorted)
            moved.append(values[from]);
        // Values beyond the counted rows stay behind the sorted ones: with 3 rows and 5 values,
        // the last two are appended unchanged.
        moved.append(values.mid(rows));
        values = std::move(moved);
        if (c < m_grid.nulls.size() && m_grid.nulls[c].size() >= size_t(rows)) {
            std::vector<bool> &nulls = m_grid.nulls[c];
            // The marks are written into a copy while the old ones are read, because moving them
            // in place would overwrite marks still needed. The copy also keeps any marks beyond
            // the counted rows.
            std::vector<bool> movedNulls = nulls;
            for (int to = 0; to < rows; ++to)
                movedNulls[size_t(to)] = nulls[size_t(sorted[size_t(to)])];
            nulls = std::move(movedNulls);
        }
    }
    // Takes the same permutation as the values, and before layoutChanged, so that indexes held by
    // views still point at the cells they meant.
    followRows(sorted);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace veldry::manager::grid
