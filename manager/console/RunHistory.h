#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QObject;
class QThreadPool;

namespace veldry::manager::console {

// The console's run history: every run (when, which server entry, in which database, the script,
// how long, its outcome) in an SQLite file of the program's data folder, shared by all console
// windows. The newest `limit` runs are kept. A script's passwords (IDENTIFIED BY '...', PASSWORD
// '...', SET PASSWORD = '...') are not kept: they are written as a placeholder the server
// refuses, so a run put back from the history cannot set a wrong password either. No
// connection password is ever written. UI thread; the file is opened per call, so several
// windows (and a crashed earlier run of the program) never hold it open. recordLater() writes on
// a thread of the history's own, one run after the other, so a run never waits on the disk;
// record(), runs() and the destructor wait for those writes first.
class RunHistory
{
public:
    struct Run
    {
        qint64 id = 0;
        QDateTime at; // UTC
        QString entry; // the server entry's display name
        QString database;
        QString script;
        qint64 durationMs = 0;
        qint64 rows = 0; // rows the run's results held
        QString error; // the first error the run reported; empty when none
    };

    static constexpr int DefaultLimit = 10000;
    static constexpr auto PasswordPlaceholder = "<password not kept>";

    // The file in $XDG_DATA_HOME/veldry-manager/ (made 0700, the file 0600).
    static QString defaultPath();
    explicit RunHistory(QString path = defaultPath());
    ~RunHistory();
    RunHistory(const RunHistory &) = delete;
    RunHistory &operator=(const RunHistory &) = delete;

    // Records a run and drops the oldest runs past `limit`; false (and error()) when the file
    // could not be written.
    bool record(Run run, int limit);
    // As record(), on the history's thread; returns at once. A failure is logged (veldry.console).
    // `written` is then called in `context`'s thread (not when `context` is gone first).
    void recordLater(Run run, int limit, QObject *context = nullptr,
                     std::function<void()> written = {});
    // Returns once every write recordLater() queued is done.
    void waitForWrites() const;
    // The newest runs first, at most `count`, those whose script, entry, database or error holds
    // `filter` (any case) when it is not empty.
    QList<Run> runs(const QString &filter = {}, int count = 500) const;
    QString error() const { return m_error; }
    QString path() const { return m_path; }

    // The script with its password literals replaced by PasswordPlaceholder.
    static QString withoutPasswords(const QString &script);

private:
    static bool write(const QString &path, Run run, int limit, QString &error);

    QString m_path;
    mutable QString m_error;
    std::unique_ptr<QThreadPool> m_writer; // one thread: the writes keep their order
};

} // namespace veldry::manager::console
