/*
 * Holds the grid as one string list for each header title and serves it to the view read-only.
 * setColumns() replaces all the data inside a model reset, and data() goes through value(), which
 * finds the column by title.
 */
#include "EntryGridModel.h"

namespace veldry::manager::privileges {

EntryGridModel::EntryGridModel(QStringList titles, QObject *parent)
    : QAbstractTableModel(parent)
    , m_titles(std::move(titles))
    , m_columns(size_t(m_titles.size()))
{ }

void EntryGridModel::setColumns(std::vector<QStringList> columns)
{
    beginResetModel();
    // Surplus lists are cut off as well, which keeps m_columns as long as m_titles; value() relies
    // on that when it indexes one by the other's position.
    columns.resize(size_t(m_titles.size()));
    m_columns = std::move(columns);
    endResetModel();
}

QString EntryGridModel::value(const QString &title, int row) const
{
    const int column = int(m_titles.indexOf(title));
    // The row is checked against this column's own length, because the lists may differ: with
    // lengths 3 and 2, row 2 of the second column is empty.
    if (column < 0 || row < 0 || row >= m_columns[size_t(column)].size())
        return {};
    return m_columns[size_t(column)].at(row);
}

int EntryGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || m_columns.empty() ? 0 : int(m_columns.front().size());
}

int EntryGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_titles.size());
}

QVariant EntryGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    // If two columns had the same title, both would show the first one's values.
    return value(m_titles.value(index.column()), index.row());
}

QVariant EntryGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return m_titles.value(section);
    // Row headers count from 1, so row 0 is labelled 1.
    return section + 1;
}

Qt::ItemFlags EntryGridModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace veldry::manager::privileges
