/*
 * Presents a ServerList it does not own as an editable table. A column number is turned into a
 * ServerField through columnFields and then into the header text that ServerList uses as column
 * id; data() reads cells by that id and setData() maps it back to a field to write. Without a list
 * the model has no rows. Changes made to the list elsewhere show only after reload().
 */
#include "ServerTableModel.h"

#include "db/ServerList.h"

namespace veldry::manager {

namespace {
// The order here is the column order of the table. Password has to stay at index 2, because
// PasswordColumn is a separate constant that the masking here and in the view's delegate relies
// on.
constexpr ServerField columnFields[]
    = { ServerField::Host, ServerField::User, ServerField::Password, ServerField::DisplayName,
        ServerField::Port };
constexpr int columnTotal = int(std::size(columnFields));
} // namespace

QString ServerTableModel::passwordMask()
{
    // Eight bullet characters whatever the password's length, so "ab" and a long phrase look
    // alike.
    return QString(8, QChar(0x2022));
}

ServerTableModel::ServerTableModel(QObject *parent)
    : QAbstractTableModel(parent)
{ }

void ServerTableModel::setList(ServerList *list)
{
    // The pointer is swapped between the two reset calls, so that views drop their old indexes and
    // selection before they ask the new list for rows.
    beginResetModel();
    m_list = list;
    endResetModel();
}

void ServerTableModel::reload()
{
    beginResetModel();
    endResetModel();
}

QString ServerTableModel::columnIdentifier(int column)
{
    if (column < 0 || column >= columnTotal)
        return {};
    return ServerList::columnId(columnFields[column]);
}

int ServerTableModel::rowCount(const QModelIndex &parent) const
{
    // A table has no child rows, so a valid parent gives 0.
    return parent.isValid() || !m_list ? 0 : m_list->count();
}

int ServerTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : columnTotal;
}

QVariant ServerTableModel::data(const QModelIndex &index, int role) const
{
    if (!m_list || !index.isValid() || index.row() >= m_list->count())
        return {};
    const QString value = m_list->cellValue(index.row(), columnIdentifier(index.column()));
    const bool password = index.column() == PasswordColumn;
    switch (role) {
    case Qt::DisplayRole:
        if (password)
            return value.isEmpty() ? QString() : passwordMask();
        return value;
    case Qt::EditRole:
        // Only the masked editor of the view asks for this.
        return value;
    case Qt::ToolTipRole:
        // An unreadable password can look just like an empty one in the cell; the tooltip tells
        // them apart.
        if (password && m_list->isPasswordUnknown(index.row()))
            return tr("The password could not be read from the keyring.");
        return {};
    default:
        return {};
    }
}

bool ServerTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!m_list || role != Qt::EditRole || !index.isValid() || index.row() >= m_list->count())
        return false;
    // An id that maps to no field is refused before anything is written.
    const auto field = ServerList::fieldForColumn(columnIdentifier(index.column()));
    if (!field)
        return false;
    // Writes straight into the caller's list, with the text unchanged; saving that list is not
    // done here.
    m_list->setField(index.row(), *field, value.toString());
    emit dataChanged(index, index, { Qt::DisplayRole, Qt::EditRole });
    return true;
}

Qt::ItemFlags ServerTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

QVariant ServerTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return columnIdentifier(section);
    return {};
}

} // namespace veldry::manager
