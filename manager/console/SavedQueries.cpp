#include "SavedQueries.h"

namespace veldry::manager::console {

bool SavedQueries::add(const QString &name, const QString &code)
{
    if (name.isEmpty())
        return false;
    const QString key = QString::number(count());
    m_names.insert(key, name);
    m_codes.insert(key, code);
    return true;
}

bool SavedQueries::remove(int row)
{
    const int n = count();
    if (row < 0 || row >= n)
        return false;
    for (int k = row; k < n - 1; ++k) {
        const QString from = QString::number(k + 1);
        const QString to = QString::number(k);
        m_names.insert(to, m_names.value(from));
        m_codes.insert(to, m_codes.value(from));
    }
    const QString last = QString::number(n - 1);
    m_names.remove(last);
    m_codes.remove(last);
    return true;
}

void SavedQueries::merge(const prefs::TextMap &names, const prefs::TextMap &codes)
{
    m_names.insert(names);
    m_codes.insert(codes);
}

SavedQueriesModel::SavedQueriesModel(SavedQueries &queries, QObject *parent)
    : QAbstractTableModel(parent)
    , m_queries(queries)
{ }

int SavedQueriesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_queries.count();
}

int SavedQueriesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant SavedQueriesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    return m_queries.name(index.row());
}

QVariant SavedQueriesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section == 0)
        return tr("Saved Queries");
    return {};
}

Qt::ItemFlags SavedQueriesModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

bool SavedQueriesModel::add(const QString &name, const QString &code)
{
    const int row = m_queries.count();
    if (name.isEmpty())
        return false;
    beginInsertRows({}, row, row);
    m_queries.add(name, code);
    endInsertRows();
    return true;
}

bool SavedQueriesModel::remove(int row)
{
    if (row < 0 || row >= m_queries.count())
        return false;
    beginRemoveRows({}, row, row);
    m_queries.remove(row);
    endRemoveRows();
    return true;
}

void SavedQueriesModel::reload()
{
    beginResetModel();
    endResetModel();
}

} // namespace veldry::manager::console
