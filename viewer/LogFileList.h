#pragma once

#include "prefs/PreferencesStore.h"

#include <QString>

namespace veldry::viewer {

// The named file list: `theDisplayNameDictionary` and `thePathDictionary`, two maps from entry
// key ("0" .. n - 1, in display order) to text, stored under "LoginDisplayNameList" and
// "LoginPathList". The number of entries is the number of keys of the display-name map. Deleting
// renumbers the later entries, so the keys stay dense.
class LogFileList
{
public:
    static inline const QString DisplayNameKey = QStringLiteral("LoginDisplayNameList");
    static inline const QString PathKey = QStringLiteral("LoginPathList");

    // Reads both maps from the store (its own lists, else the registered defaults).
    void read(const prefs::PreferencesStore &store);
    void write(prefs::PreferencesStore &store) const;

    int count() const { return int(m_displayNames.size()); }
    QString displayName(int row) const { return m_displayNames.value(QString::number(row)); }
    // Empty for a row without a path (a stored list whose maps disagree).
    QString path(int row) const { return m_paths.value(QString::number(row)); }
    void setDisplayName(int row, const QString &name);
    void setPath(int row, const QString &path);

    // Stores the entry under the next free key.
    void append(const QString &displayName, const QString &path);
    // Moves every later entry up one place and removes the last key. Out of range: nothing.
    void remove(int row);

    const prefs::TextMap &displayNames() const { return m_displayNames; }
    const prefs::TextMap &paths() const { return m_paths; }

private:
    prefs::TextMap m_displayNames; // theDisplayNameDictionary
    prefs::TextMap m_paths; // thePathDictionary
};

} // namespace veldry::viewer
