#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QProcess;

namespace veldry::viewer {

class LogTextView;

// A log entry whose path is "journal:<unit>" shows the systemd journal of that unit, and
// "journal:" the journal of the system since it started: `journalctl` runs as the user (never a
// shell; the unit is one argument, never read as an option) and its output is appended to a
// read-only text view as it comes, until stop(), the next start() or the follower's end.
//
// Following is background work: nothing blocks the window, and the tool is ended with its window.
// UI thread only.
class JournalFollower : public QObject
{
    Q_OBJECT

public:
    explicit JournalFollower(QObject *parent = nullptr);
    ~JournalFollower() override;

    static bool isJournalPath(const QString &path);
    // The unit named by a journal path (empty for the whole journal).
    static QString unitOf(const QString &path);
    // The journal reader of this system, /usr/bin/journalctl or /bin/journalctl; empty when it is
    // not installed.
    static QString toolPath();
    // Tests put a stand-in tool here (one that is not an executable file stands for none); an
    // empty path goes back to the system's.
    static void setToolPathForTesting(const QString &path);
    static QStringList arguments(const QString &unit);

    // Empties `view` and starts following the journal `path` names into it. False, with the view
    // unchanged and `error` saying why, when the reader is not installed or did not start.
    bool start(const QString &path, LogTextView *view, QString &error);
    void stop();
    bool isFollowing() const;

signals:
    // The reader ended by itself (it found no journal, or was ended from outside).
    void ended(const QString &message);

private:
    QProcess *m_process = nullptr;
    QPointer<LogTextView> m_view;
};

} // namespace veldry::viewer
