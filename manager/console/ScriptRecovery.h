#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFutureWatcher>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

namespace veldry::manager::console {

// Keeps a console's script safe from a crash, a kill or a power cut: within SaveDelayMs of a
// change the script is written to a file of its own in $XDG_STATE_HOME/veldry-manager/ (a fresh
// exclusive file, synced, then renamed over the last one, so a file found there is always whole),
// held under a lock file while its console lives. At the next start, a script whose console did
// not close (its lock is stale: the program that held it is gone) is offered back by
// takeLeftover(). A console that closes normally removes its file. Writing happens on a pool
// thread; the editor's text is only copied on the UI thread. UI thread.
class ScriptRecovery : public QObject
{
    Q_OBJECT

public:
    static constexpr int SaveDelayMs = 2000;

    // $XDG_STATE_HOME/veldry-manager (or ~/.local/state/veldry-manager).
    static QString defaultFolder();
    explicit ScriptRecovery(QString folder = defaultFolder(), QObject *parent = nullptr);
    ~ScriptRecovery() override;

    // The script changed: it is written within SaveDelayMs. `text` gives the script then (only
    // copied on this thread; the bytes are made where the file is written).
    void changed(std::function<QString()> text);
    // Writes what is pending now and waits for it (closing, tests); false when the script is not
    // on disk as it stands (the write failed, or the folder could not be locked).
    bool flush();
    // The console closed normally: its file goes.
    void discard();
    QString filePath() const { return m_path; }

    struct Leftover
    {
        QString path; // the file, to be removed once taken or refused
        QByteArray text;
        QDateTime saved;
    };
    // The newest script left by a console that did not close, and claims it (no other console
    // offers it); nullopt when there is none.
    std::optional<Leftover> takeLeftover();
    // Removes a leftover (taken into the editor, which saves it anew, or refused).
    void removeLeftover(const Leftover &leftover);

signals:
    void saveFailed(const QString &reason);

private:
    void save();
    static QString writeFile(const QString &folder, const QString &path, const QString &text);

    QString m_folder;
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    QTimer m_timer;
    std::function<QString()> m_text;
    QFutureWatcher<QString> m_writer;
    bool m_pending = false;
    std::unique_ptr<QLockFile> m_claimed; // the lock of a leftover being offered
};

} // namespace veldry::manager::console
