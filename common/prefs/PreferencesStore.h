#pragma once

#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

namespace veldry::prefs {

using TextMap = QMap<QString, QString>;

// The per-user preferences store of one program: one JSON document in
// $XDG_CONFIG_HOME/<programId>/preferences.json. Values are text, maps of text, or anything JSON
// holds. Registered defaults live in memory only and apply while the store has no value of its own
// for a key; a stored value, even an empty map, replaces the default entirely.
//
// One instance per program id and process (shared()), so every window of a program reads and writes
// the same values. UI thread only. flush() writes the document atomically (QSaveFile).
class PreferencesStore
{
public:
    explicit PreferencesStore(QString programId);

    // The process-wide store of `programId`, created and read on first use.
    static PreferencesStore &shared(const QString &programId);
    // Drops every shared store (tests switch XDG_CONFIG_HOME between cases).
    static void resetShared();

    QString programId() const { return m_programId; }
    QString filePath() const;

    void registerDefaults(const QVariantMap &defaults);

    bool contains(const QString &key) const; // stored value only, defaults do not count
    QVariant value(const QString &key) const; // stored value, else default, else invalid
    QString text(const QString &key) const; // value as text; absent: empty
    // Integer conversion of the text as the C library's atoi does it; absent reads as 0.
    int integer(const QString &key) const;
    std::optional<TextMap> map(const QString &key) const;

    void setValue(const QString &key, const QVariant &value);
    void setText(const QString &key, const QString &value) { setValue(key, value); }
    void setMap(const QString &key, const TextMap &map);
    void remove(const QString &key);

    // Writes pending changes, then reads the file again (another window may have flushed).
    bool synchronize();
    // Writes the whole document atomically. False (and logged) when the file cannot be written.
    bool flush();

    // What went wrong when the file was last read, so the program can tell the user (the store
    // itself shows nothing). While the file is Unreadable or DamagedNotMoved, flush() refuses to
    // write over it: the store holds only the defaults then, and writing would destroy settings
    // the user may still recover.
    enum class ReadProblem {
        None,
        DamagedKeptAside, // not valid JSON; moved to damagedFileKeptAs(), the defaults apply
        DamagedNotMoved, // not valid JSON and could not be moved aside
        Unreadable, // the file or its folder cannot be read (readErrorText() says why)
        RemovedWhileRunning, // a later reading found no file: the held settings are written back
    };
    ReadProblem readProblem() const { return m_problem; }
    // Called when a later reading (synchronize()) finds the file damaged or unreadable. The store
    // then keeps the settings it holds instead of falling back to the defaults, so the next flush
    // puts them back (a damaged file is still moved aside first).
    void setLaterProblemHandler(std::function<void(ReadProblem)> handler)
    {
        m_laterProblem = std::move(handler);
    }
    // The name a damaged file was moved to when it was last read (empty if none).
    QString damagedFileKeptAs() const { return m_damagedKeptAs; }
    QString readErrorText() const { return m_readError; }

private:
    void read();
    void readFile(bool later);

    QString m_programId;
    QJsonObject m_values;
    QVariantMap m_defaults;
    bool m_dirty = false;
    ReadProblem m_problem = ReadProblem::None;
    bool m_readBefore = false;
    std::function<void(ReadProblem)> m_laterProblem;
    QString m_damagedKeptAs;
    QString m_readError;
};

// atoi(): leading blanks, an optional sign, the leading digits; nothing else counts.
int textToInt(const QString &text);

} // namespace veldry::prefs
