/*
 * Serves one crontab grid straight from the string lists of a shared CrontabText and keeps no cell
 * text of its own. Each cell access goes through map(), which turns the column's header title into
 * the list behind it, so the titles set in the constructor steer reading, writing and flags.
 * setData() changes one string in place and announces it. Rows added or removed in CrontabText
 * itself reach the views only through reload().
 */
#include "CrontabGridModel.h"

namespace veldry::manager::jobs {

namespace {
const QString ActiveTitle = QStringLiteral("Active");
}

CrontabGridModel::CrontabGridModel(CrontabText &model, Grid grid, QObject *parent)
    : QAbstractTableModel(parent)
    , m_model(model)
    , m_grid(grid)
    , m_titles(headerTitles(grid))
{ }

QStringList CrontabGridModel::headerTitles(Grid grid)
{
    if (grid == Grid::Entries)
        return { ActiveTitle,
                 QStringLiteral("Minute"),
                 QStringLiteral("Hour"),
                 QStringLiteral("Day"),
                 QStringLiteral("Month"),
                 QStringLiteral("Day of Week"),
                 QStringLiteral("Run command") };
    return { QStringLiteral("Variable"), QStringLiteral("Value") };
}

// The titles compared here must stay equal to those of headerTitles(): a title changed in one
// place only yields nullptr, and its column reads blank and refuses edits. value() gives "" for a
// column out of range, -1 included, which matches no title. Callers compare the returned address
// with &activeDictionary to recognise the check box column.
QStringList *CrontabGridModel::map(int column) const
{
    const QString title = m_titles.value(column);
    if (m_grid == Grid::Entries) {
        if (title == ActiveTitle)
            return &m_model.activeDictionary;
        if (title == QLatin1String("Minute"))
            return &m_model.entry1Dictionary;
        if (title == QLatin1String("Hour"))
            return &m_model.entry2Dictionary;
        if (title == QLatin1String("Day"))
            return &m_model.entry3Dictionary;
        if (title == QLatin1String("Month"))
            return &m_model.entry4Dictionary;
        if (title == QLatin1String("Day of Week"))
            return &m_model.entry5Dictionary;
        if (title == QLatin1String("Run command"))
            return &m_model.entry6Dictionary;
        return nullptr;
    }
    if (title == QLatin1String("Variable"))
        return &m_model.variables1Dictionary;
    if (title == QLatin1String("Value"))
        return &m_model.variables2Dictionary;
    return nullptr;
}

int CrontabGridModel::rowCount(const QModelIndex &parent) const
{
    // A table's cells have no children, so rows are reported for the root index only.
    if (parent.isValid())
        return 0;
    return m_grid == Grid::Entries ? m_model.entryCount() : m_model.variableCount();
}

int CrontabGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_titles.size());
}

QVariant CrontabGridModel::data(const QModelIndex &index, int role) const
{
    const QStringList *values = map(index.column());
    if (!index.isValid() || !values)
        return {};
    // value() answers "" for a row past the end of the list, where operator[] would assert or read
    // out of bounds.
    const QString value = values->value(index.row());
    if (values == &m_model.activeDictionary) {
        if (role == Qt::CheckStateRole)
            return CrontabText::isOn(value) ? Qt::Checked : Qt::Unchecked;
        // No text for the check box column, or the stored "1" or "0" would show beside the box.
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return value;
    return {};
}

bool CrontabGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    QStringList *values = map(index.column());
    if (!index.isValid() || !values || index.row() >= values->size())
        return false;
    if (values == &m_model.activeDictionary) {
        if (role != Qt::CheckStateRole)
            return false;
        // The check state arrives as an int; only Qt::Checked (2) ticks the row, so a partial
        // state (1) is stored as Off.
        const bool on = value.toInt() == Qt::Checked;
        (*values)[index.row()] = QLatin1String(on ? CrontabText::On : CrontabText::Off);
    } else {
        if (role != Qt::EditRole)
            return false;
        const QString text = value.toString();
        // A line break would end the crontab line there and make the rest a line of its own.
        if (text.contains(u'\n') || text.contains(u'\r')) {
            emit lineBreakRefused();
            return false;
        }
        (*values)[index.row()] = text;
    }
    emit dataChanged(index, index, { role });
    return true;
}

Qt::ItemFlags CrontabGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (map(index.column()) == &m_model.activeDictionary)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

QVariant CrontabGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_titles.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

void CrontabGridModel::reload()
{
    // The lists have changed by the time this is called; the reset makes views ask for row counts
    // and cells again, and their selection is lost with it.
    beginResetModel();
    endResetModel();
}

} // namespace veldry::manager::jobs
