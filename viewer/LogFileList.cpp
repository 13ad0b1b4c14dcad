/*
 * Keeps the log entries as two maps that share row numbers as text keys, and loads or saves both
 * together. Edits change only memory until write() passes the maps to the store.
 */
#include "LogFileList.h"

namespace veldry::viewer {

void LogFileList::read(const prefs::PreferencesStore &store)
{
    m_displayNames = store.map(DisplayNameKey).value_or(prefs::TextMap {});
    m_paths = store.map(PathKey).value_or(prefs::TextMap {});
}

void LogFileList::write(prefs::PreferencesStore &store) const
{
    store.setMap(DisplayNameKey, m_displayNames);
    store.setMap(PathKey, m_paths);
}

void LogFileList::setDisplayName(int row, const QString &name)
{
    if (row >= 0 && row < count())
        m_displayNames.insert(QString::number(row), name);
}

void LogFileList::setPath(int row, const QString &path)
{
    if (row >= 0 && row < count())
        m_paths.insert(QString::number(row), path);
}

void LogFileList::append(const QString &displayName, const QString &path)
{
    // Taken before the inserts, because the first one already raises count().
    const QString key = QString::number(count());
    m_displayNames.insert(key, displayName);
    m_paths.insert(key, path);
}

void LogFileList::remove(int row)
{
    const int n = count();
    if (row < 0 || row >= n)
        return;
    // Ascending order reads each entry before it is overwritten. Removing row 1 of 4 copies "2" to
    // "1" and "3" to "2", then drops the leftover "3".
    for (int i = row; i < n - 1; ++i) {
        const QString from = QString::number(i + 1);
        const QString to = QString::number(i);
        m_displayNames.insert(to, m_displayNames.value(from));
        m_paths.insert(to, m_paths.value(from));
    }
    const QString last = QString::number(n - 1);
    m_displayNames.remove(last);
    m_paths.remove(last);
}

} // namespace veldry::viewer
