/*
 * Draws the icons of a browser level and models its rows as three columns: an icon, the name and
 * an arrow. All rows come from one string list, whose first m_infoRows entries have their own icon
 * and no arrow. An edit passes the test in flags, then the handler given to setEditable, then
 * storeEntry, so the list takes a new name only after the handler has accepted it.
 */
#include "LevelListModel.h"

#include <QPainter>
#include <QPixmap>

namespace veldry::manager::dba {

QIcon levelIcon(const char *name, bool whiteWhenSelected)
{
    const QPixmap drawn(QStringLiteral(":/dba/icons/%1.png").arg(QLatin1String(name)));
    QImage white = drawn.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&white);
        // SourceIn keeps the alpha already in the image and replaces the colour, so the fill
        // leaves a white silhouette with the icon's soft edges. The inner block ends the painter
        // before the image is used.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(white.rect(), Qt::white);
    }
    QIcon icon;
    icon.addPixmap(drawn, QIcon::Normal);
    if (whiteWhenSelected) {
        icon.addPixmap(QPixmap::fromImage(white), QIcon::Selected);
        return icon;
    }
    // The rim: the white shape a little off in each direction, the icon over it (the PNGs are
    // drawn at twice the size they are shown at).
    QImage rimmed(white.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be cleared before anything is drawn over it.
    rimmed.fill(Qt::transparent);
    {
        QPainter painter(&rimmed);
        // Two pixels along the axes and one on each diagonal give an even rim, about one pixel
        // wide at the size shown.
        for (const QPoint offset : { QPoint(-2, 0), QPoint(2, 0), QPoint(0, -2), QPoint(0, 2),
                                     QPoint(-1, -1), QPoint(1, -1), QPoint(-1, 1), QPoint(1, 1) })
            painter.drawImage(offset, white);
        painter.drawPixmap(0, 0, drawn);
    }
    icon.addPixmap(QPixmap::fromImage(rimmed), QIcon::Selected);
    return icon;
}

LevelListModel::LevelListModel(
    int infoRows, QIcon infoIcon, QIcon entryIcon, QIcon arrow, QObject *parent)
    : QAbstractTableModel(parent)
    , m_infoRows(infoRows)
    , m_infoIcon(std::move(infoIcon))
    , m_entryIcon(std::move(entryIcon))
    , m_arrow(std::move(arrow))
{ }

void LevelListModel::setEntries(const QStringList &entries)
{
    // A reset makes attached views drop their selection and current index. storeEntry reports a
    // single changed cell instead, so a rename leaves both in place.
    beginResetModel();
    m_entries = entries;
    endResetModel();
}

void LevelListModel::storeEntry(int row, const QString &name)
{
    if (row < 0 || row >= m_entries.size())
        return;
    m_entries[row] = name;
    emit dataChanged(index(row, Value), index(row, Value));
}

void LevelListModel::setEditable(int firstRow, EditHandler handler)
{
    // A negative row or an empty handler makes the whole list read-only; flags tests both.
    m_firstEditableRow = firstRow;
    m_editHandler = std::move(handler);
}

int LevelListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells have no children in this flat table.
    return parent.isValid() ? 0 : int(m_entries.size());
}

int LevelListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant LevelListModel::data(const QModelIndex &index, int role) const
{
    // The row test covers an index kept from before the list became shorter.
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    // With m_infoRows at 2, rows 0 and 1 are information rows and row 2 is the first entry.
    const bool info = index.row() < m_infoRows;
    switch (index.column()) {
    case Front:
        if (role == Qt::DecorationRole) {
            const QIcon &icon = info ? m_infoIcon : m_entryIcon;
            return icon.isNull() ? QVariant() : QVariant(icon);
        }
        break;
    case Value:
        // EditRole returns the name too, so an editor opens with the current text in it.
        if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::ToolTipRole)
            return m_entries[index.row()];
        break;
    case Back:
        if (role == Qt::DecorationRole && !info && !m_arrow.isNull())
            return m_arrow;
        break;
    default:
        break;
    }
    return {};
}

QVariant LevelListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char *const identifiers[] = { "front", "value", "back" };
    // The display role gets an empty value, which keeps the headers blank; the base class would
    // show the column numbers 1, 2 and 3.
    if (orientation == Qt::Horizontal && section >= 0 && section < ColumnCount
        && (role == IdentifierRole || role == Qt::DisplayRole))
        return role == IdentifierRole ? QString::fromLatin1(identifiers[section]) : QVariant();
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags LevelListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == Value && m_editHandler && m_firstEditableRow >= 0
        && index.row() >= m_firstEditableRow)
        f |= Qt::ItemIsEditable;
    return f;
}

bool LevelListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Asking flags again guards calls that do not come from a view, and ensures that m_editHandler
    // is set before it is called below.
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const QString text = value.toString();
    if (!m_editHandler(index.row(), text))
        return false;
    // The handler may itself have replaced the entries; storeEntry checks the row against the list
    // as it is now.
    storeEntry(index.row(), text);
    return true;
}

} // namespace veldry::manager::dba
