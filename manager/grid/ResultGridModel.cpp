#include "ResultGridModel.h"

namespace veldry::manager::grid {

void ResultGridModel::setGrid(ResultGrid grid, const QStringList &titles)
{
    beginResetModel();
    m_grid = std::move(grid);
    if (!titles.isEmpty()) {
        m_titles = titles;
    } else {
        m_titles.clear();
        m_titles.reserve(qsizetype(m_grid.fields.size()));
        for (const auto &field : m_grid.fields)
            m_titles.append(QString::fromUtf8(field.name));
        while (m_titles.size() < m_grid.columnCount())
            m_titles.append(QString());
    }
    endResetModel();
}

void ResultGridModel::clearRows()
{
    beginResetModel();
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
    if (!index.isValid() || column >= m_grid.columnCount() || row >= m_grid.rowCount())
        return {};
    if (column == m_checkBoxColumn) {
        if (role == Qt::CheckStateRole)
            return m_grid.value(column, row) == QLatin1String("1") ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return m_grid.value(column, row);
    default:
        return {};
    }
}

} // namespace veldry::manager::grid
