#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QStringList>
#include <functional>

namespace veldry::manager::dba {

// One level of the DBA browser: the information entries of the level, then its real entries,
// in three columns identified "front" (an icon), "value" (the name) and "back" (an arrow). The
// "value" cells of real entries may be editable; an edit is stored only when the edit handler
// accepts it. UI thread.
class LevelListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int IdentifierRole = Qt::UserRole + 1;
    enum Column { Front = 0, Value, Back, ColumnCount };

    // `infoRows`: how many leading entries are information entries. They take `infoIcon` in front
    // and no arrow; the others take `entryIcon` and `arrow` (either may be null).
    LevelListModel(
        int infoRows, QIcon infoIcon, QIcon entryIcon, QIcon arrow, QObject *parent = nullptr);

    // Replaces the whole level (a model reset: views drop their selection).
    void setEntries(const QStringList &entries);
    void clear() { setEntries({}); }
    const QStringList &entries() const { return m_entries; }
    // Replaces one name without asking the edit handler.
    void storeEntry(int row, const QString &name);

    using EditHandler = std::function<bool(int row, const QString &text)>;
    // Names from `firstRow` on become editable through `handler`.
    void setEditable(int firstRow, EditHandler handler);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

private:
    int m_infoRows;
    QIcon m_infoIcon, m_entryIcon, m_arrow;
    QStringList m_entries;
    int m_firstEditableRow = -1;
    EditHandler m_editHandler;
};

// A browser icon from the panel's resources (":/dba/icons/<name>.png"). On a selected row the
// style would tint it with the highlight, into which the blue ones then blend: there the icon gets
// a white rim, or, `whiteWhenSelected`, turns white.
QIcon levelIcon(const char *name, bool whiteWhenSelected = false);

} // namespace veldry::manager::dba
