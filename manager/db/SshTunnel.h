#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>

// One SSH tunnel: the system's ssh client forwarding a Unix socket of ours to a server's port or
// socket. The process is started and watched on the UI thread; waiting for it to come up is done
// by whoever connects, on any thread, through its Run.
namespace veldry::manager::db {

class SshTunnel : public QObject
{
    Q_OBJECT
public:
    // What one start of ssh shares with the threads that wait for it. Thread-safe.
    class Run
    {
    public:
        explicit Run(QString socketPath);
        ~Run();
        Run(const Run &) = delete;
        Run &operator=(const Run &) = delete;

        // One wait's way to be cut short (the user pressed Stop). Thread-safe.
        class Cancel
        {
        public:
            Cancel();
            ~Cancel();
            Cancel(const Cancel &) = delete;
            Cancel &operator=(const Cancel &) = delete;
            void cancel();
            bool isCancelled() const;
            int fd() const { return m_fd; }

        private:
            int m_fd = -1; // an eventfd, written by cancel()
        };

        enum class Result { Ready, Ended, TimedOut, Stopped };
        // Blocks until the local socket accepts connections, ssh has ended, `timeoutMs` passed or
        // `cancel` was cancelled. Any thread but the UI thread (ssh's end is seen there).
        Result wait(int timeoutMs, const Cancel *cancel = nullptr);

        QString socketPath() const { return m_socketPath; }
        // What ssh wrote to its error output so far (the last few kilobytes).
        QString message() const;
        bool hasEnded() const;

        // UI thread, from the tunnel.
        void addMessage(const QByteArray &text);
        void markEnded();

    private:
        bool listening() const;

        const QString m_socketPath;
        mutable std::mutex m_mutex;
        QByteArray m_message;
        bool m_ended = false;
        int m_endedFd = -1; // an eventfd, written once when ssh ended
        // Seen listening once: ssh keeps listening until it ends, so later waits need not look.
        std::atomic<bool> m_listening{false};
    };

    // `arguments`: ssh's argument list (SshCommand::tunnelArguments) whose -L forward listens on
    // `socketPath`.
    SshTunnel(QString socketPath, QStringList arguments, QObject *parent = nullptr);
    ~SshTunnel() override;

    // Starts ssh unless it is running. The child gets SIGTERM when this thread ends (the
    // program ended or crashed), so no ssh outlives the program. UI thread.
    std::shared_ptr<Run> ensureRunning();
    // Ends ssh (SIGTERM, then SIGKILL after `graceMs`) and removes the socket. UI thread.
    void end(int graceMs = 2000);

    bool isRunning() const;
    qint64 processId() const;
    QString socketPath() const { return m_socketPath; }

private:
    const QString m_socketPath;
    const QStringList m_arguments;
    QProcess *m_process = nullptr;
    std::shared_ptr<Run> m_run;
};

} // namespace veldry::manager::db
