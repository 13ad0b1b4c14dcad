/*
 * Presents the log file list as an editable two-column table. The model holds no copy: data()
 * reads from the shared list and setData() writes into it, so code that changes the list directly
 * must call reload() for views to notice.
 */
#include "LogFileTableModel.h"

#include "LogFileList.h"

namespace veldry::viewer {

LogFileTableModel::LogFileTableModel(LogFileList &list, QObject *parent)
    : QAbstractTableModel(parent)
    , m_list(list)
{ }

int LogFileTableModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : m_list.count();
}

int LogFileTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant LogFileTableModel::data(const QModelIndex &index, int role) const
{
    // The edit role returns the same text as display, so an editor opens with the current value.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    switch (index.column()) {
    case DisplayNameColumn:
        return m_list.displayName(index.row());
    case LogFileColumn:
        return m_list.path(index.row());
    default:
        return QString();
    }
}

QVariant LogFileTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case DisplayNameColumn:
        return QStringLiteral("Display Name");
    case LogFileColumn:
        return QStringLiteral("Log File");
    default:
        return {};
    }
}

Qt::ItemFlags LogFileTableModel::flags(const QModelIndex &index) const
{
    // The base class flags do not include editing.
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

bool LogFileTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    if (index.column() == DisplayNameColumn)
        m_list.setDisplayName(index.row(), value.toString());
    else if (index.column() == LogFileColumn)
        m_list.setPath(index.row(), value.toString());
    else
        return false;
    // Views repaint the cell on this signal.
    emit dataChanged(index, index);
    return true;
}

void LogFileTableModel::reload()
{
    // Nothing stands between the two calls because the list has already changed; the reset makes
    // views ask for row counts and cells again and invalidates indexes they held.
    beginResetModel();
    endResetModel();
}

} // namespace veldry::viewer
