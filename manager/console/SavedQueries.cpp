/*
 * Keeps the rows as two text maps that share dense decimal keys, and renumbers them on every
 * removal. merge() takes a snapshot of the rows, and a per-row origin list, which add() and
 * remove() keep in step, lets rebasedOnto() replay just the local changes on a list stored later.
 * The table model works on a list it does not own: its add() and remove() announce each change
 * around the list's own call, so a change made directly on the list needs reload() afterwards.
 */
#include "SavedQueries.h"

#include <algorithm>
#include <limits>

namespace veldry::manager::console {

bool SavedQueries::add(const QString &name, const QString &code)
{
    if (name.isEmpty())
        return false;
    // Keys have no gaps, so the count is the next free one: after rows 0, 1 and 2 comes "3".
    const QString key = QString::number(count());
    m_names.insert(key, name);
    m_codes.insert(key, code);
    m_origin.append(-1);
    return true;
}

bool SavedQueries::remove(int row)
{
    const int n = count();
    if (row < 0 || row >= n)
        return false;
    // Goes upward so that each value is read before it is overwritten: removing row 1 of 4 copies
    // 2 to 1 and 3 to 2, then key 3 is dropped.
    for (int k = row; k < n - 1; ++k) {
        const QString from = QString::number(k + 1);
        const QString to = QString::number(k);
        m_names.insert(to, m_names.value(from));
        m_codes.insert(to, m_codes.value(from));
    }
    const QString last = QString::number(n - 1);
    m_names.remove(last);
    m_codes.remove(last);
    if (row < m_origin.size())
        m_origin.removeAt(row);
    return true;
}

void SavedQueries::merge(const prefs::TextMap &names, const prefs::TextMap &codes)
{
    m_names.insert(names);
    m_codes.insert(codes);
    // Rows added before the merge count as read from here on, not as additions.
    m_asRead.clear();
    m_origin.clear();
    for (int row = 0; row < count(); ++row) {
        m_asRead.append({ name(row), code(row) });
        m_origin.append(row);
    }
}

QList<SavedQueries::Entry> SavedQueries::entries(const prefs::TextMap &names,
                                                 const prefs::TextMap &codes)
{
    // In the order of the rows: the keys are row numbers, which the maps sort as text.
    QList<std::pair<qlonglong, QString>> keys;
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        bool ok = false;
        const qlonglong row = it.key().toLongLong(&ok);
        // A key that is no number sorts last; as text, "10" would come before "2".
        keys.append({ ok ? row : std::numeric_limits<qlonglong>::max(), it.key() });
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<Entry> out;
    for (const auto &key : keys)
        out.append({ names.value(key.second), codes.value(key.second) });
    return out;
}

SavedQueries SavedQueries::rebasedOnto(const prefs::TextMap &names,
                                       const prefs::TextMap &codes) const
{
    QList<Entry> rows = entries(names, codes);
    // Having read A, B, C, removed B and added D, the origins are 0, 2, -1. Index 1 is missing, so
    // a stored A, B, C, E becomes A, C, E, D. Name and code must both match, so a row whose code
    // was changed elsewhere stays, and of equal rows one goes.
    for (qsizetype i = 0; i < m_asRead.size(); ++i) {
        if (m_origin.contains(i))
            continue; // kept here
        const qsizetype at = rows.indexOf(m_asRead[i]);
        if (at >= 0)
            rows.removeAt(at);
    }
    for (qsizetype row = 0; row < m_origin.size(); ++row) {
        if (m_origin[row] < 0)
            rows.append({ name(int(row)), code(int(row)) });
    }
    SavedQueries out;
    for (const Entry &entry : rows) {
        const QString key = QString::number(out.count());
        out.m_names.insert(key, entry.first);
        out.m_codes.insert(key, entry.second);
    }
    return out;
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
    // Refused before the insertion is announced, since views expect a row to follow.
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
