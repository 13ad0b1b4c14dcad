#pragma once

#include "prefs/PreferencesStore.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>

#include <utility>

namespace veldry::manager::console {

// The console's named scripts: two maps keyed by the decimal text of the row index ("0", "1", ...),
// one holding the names (`theQueryDictionary`), one the script texts (`theCodeDictionary`), always
// with the same dense keys. Names need not be unique. A plain value; UI thread in practice.
class SavedQueries
{
public:
    int count() const { return int(m_names.size()); }
    QString name(int row) const { return m_names.value(QString::number(row)); }
    QString code(int row) const { return m_codes.value(QString::number(row)); }

    // Stores `code` under `name` as the new last row. An empty name stores nothing (false).
    bool add(const QString &name, const QString &code);
    // Removes `row`; every later row moves up one place. A row out of range does nothing (false).
    bool remove(int row);

    // Adds every entry of the two stored maps (the window's set-up). The rows then are the list
    // as read, against which rebasedOnto() tells this list's own additions and removals.
    void merge(const prefs::TextMap &names, const prefs::TextMap &codes);
    // The list stored now (another console may have written it since this one read it) with this
    // list's additions and removals made to it: the rows this one removed go (where they are
    // still there), the rows it added come last, in its order.
    SavedQueries rebasedOnto(const prefs::TextMap &names, const prefs::TextMap &codes) const;

    const prefs::TextMap &queryDictionary() const { return m_names; }
    const prefs::TextMap &codeDictionary() const { return m_codes; }

private:
    using Entry = std::pair<QString, QString>; // name, code
    static QList<Entry> entries(const prefs::TextMap &names, const prefs::TextMap &codes);

    prefs::TextMap m_names; // theQueryDictionary
    prefs::TextMap m_codes; // theCodeDictionary
    QList<Entry> m_asRead; // the rows merge() gave
    QList<qsizetype> m_origin; // per row, its index in m_asRead; -1 for a row added since
};

// The data source of the drawer's list: one column of names, nothing editable in place.
class SavedQueriesModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit SavedQueriesModel(SavedQueries &queries, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    bool add(const QString &name, const QString &code);
    bool remove(int row);
    // Redraws the list from the maps (after they changed behind the model's back).
    void reload();

private:
    SavedQueries &m_queries;
};

} // namespace veldry::manager::console
