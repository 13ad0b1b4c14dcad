#pragma once

#include "db/ResultGrid.h"
#include "db/ServerEntry.h"
#include "db/TunnelRoute.h"
#include "mysql/Connection.h"
#include "ui/BlockingCall.h"
#include "ui/StatusLine.h"

#include <memory>
#include <optional>
#include <type_traits>

namespace veldry::manager {

// One connect-run-close exchange with a server entry, reported in a window's status line.
// Blocking: the call returns when the server has answered, while the window keeps painting and its
// spinner turns (ui::runBlocking). The connection is opened, used and closed on a worker thread;
// results come back as plain values. UI thread only.
class DbOperation
{
public:
    // What a reader writes into the status line besides the "Accessing Server " text.
    enum class Messages {
        Silent, // navigator and DBA panel readers: failures show nothing
        Errors, // "ERROR: Query failed." / "ERROR: Couldn't get Result."
        ErrorsAndIdle // as Errors, and "Status: Idle." after success
    };

    explicit DbOperation(ui::StatusLine status);

    // Runs one statement without a default database. True when the server accepted it.
    bool runStatement(const ServerEntry &entry, const QString &statement);

    // Readers: connect with `database` as default database (empty: none), run the statement, read
    // the whole result. nullopt when the login, the statement or the result failed.
    std::optional<KeyedList> readList(const ServerEntry &entry,
                                      const QString &database,
                                      const QString &statement,
                                      Messages messages = Messages::Silent);
    std::optional<ResultGrid> readGrid(const ServerEntry &entry,
                                       const QString &database,
                                       const QString &statement,
                                       Messages messages = Messages::Silent);
    // The first column of the first row as a decimal number; nullopt on any failure.
    std::optional<qlonglong>
    readNumber(const ServerEntry &entry, const QString &database, const QString &statement);

    // The general form: shows the "Accessing Server " text, connects, and runs `work` with the open
    // connection on the worker thread (it must not touch widgets). Returns what `work` returned, or
    // nullopt after "Login failed. Check preferences." when the connection was refused or timed
    // out, after "Invalid port: ..." for a port that names none, and after "Stopped." when the user
    // pressed the window's Stop button (or Escape) and that cut the work short: the connection is
    // interrupted, a statement running on the server is killed, and what `work` got so far is
    // thrown away. Work that had finished when Stop took effect counts as done: what it did is
    // real, and the caller gets it. `accessing` replaces accessingText(entry) as the text shown
    // while it waits.
    template<typename Work>
    auto withConnection(const ServerEntry &entry,
                        const QString &database,
                        Work work,
                        const std::optional<QString> &accessing = std::nullopt)
        -> std::optional<std::invoke_result_t<Work, mysql::Connection &>>;

    ui::StatusLine &status() { return m_status; }

    // atoi() of the port text: leading blanks, optional sign, leading digits; none gives 0.
    static int convertPort(const QString &portText);
    // The converted port when it names one (0 to 65535; 0 is the library's default port).
    static std::optional<unsigned int> validPort(const QString &portText);
    static QString invalidPortText(const QString &portText)
    {
        return QStringLiteral("Invalid port: ") + portText + u'.';
    }
    // True when the last operation ended because the user pressed Stop.
    bool lastWasStopped() const { return m_stopped; }
    // Why the last operation's login failed: the library's error text, or what failed in the SSH
    // tunnel ("SSH: " and the ssh client's message). Empty after a login that worked.
    QString lastFailureReason() const { return m_lastFailureReason; }
    static QString accessingText(const ServerEntry &entry);
    static mysql::ConnectParams connectParams(const ServerEntry &entry, const QString &database);

    static QString loginFailedText() { return QStringLiteral("Login failed. Check preferences."); }
    static QString idleText() { return QStringLiteral("Status: Idle."); }
    static QString stoppedText() { return QStringLiteral("Stopped."); }
    // Stop came while a statement ran and the server did not confirm that it ended it (it did
    // not answer, or the kill could not get in): the statement may still complete there.
    static QString stoppedUnconfirmedText()
    {
        return QStringLiteral("Stopped. The server did not confirm it: the statement may still "
                              "complete.");
    }
    static QString errorText(const QString &serverText)
    {
        return QStringLiteral("ERROR: ") + serverText + u'.';
    }

private:
    enum class ReadOutcome { Ok, QueryFailed, NoResult };
    template<typename T>
    std::optional<T> read(const ServerEntry &entry,
                          const QString &database,
                          const QString &statement,
                          Messages messages,
                          T (*convert)(mysql::StoredResult &));

    // "Login failed. Check preferences." with its reason.
    void failLogin(const QString &reason);
    // The server's SSH host key is not known: asks the user in the window whether to add it.
    void askHostKey(const db::SshHostKeys::Unknown &key);

    ui::StatusLine m_status;
    bool m_stopped = false;
    QString m_lastFailureReason;
};

template<typename Work>
auto DbOperation::withConnection(const ServerEntry &entry,
                                 const QString &database,
                                 Work work,
                                 const std::optional<QString> &accessing)
    -> std::optional<std::invoke_result_t<Work, mysql::Connection &>>
{
    using R = std::invoke_result_t<Work, mysql::Connection &>;
    m_stopped = false;
    if (!validPort(entry.port)) {
        m_status.showText(invalidPortText(entry.port));
        return std::nullopt;
    }
    m_lastFailureReason.clear();
    m_status.startSpinner();
    mysql::ConnectParams params = connectParams(entry, database);
    // An entry reached through SSH: its tunnel is started here, on the UI thread (whose end ends
    // the ssh client), and waited for on the worker, before the connection.
    const db::TunnelRoute route = db::TunnelRoute::open(entry, params);
    const QString accessingNow = (accessing ? *accessing : accessingText(entry))
        + route.throughText();
    if (!route.refusal().isEmpty()) {
        m_status.showText(accessingNow);
        failLogin(QStringLiteral("SSH: ") + route.refusal());
        m_status.stopSpinner();
        return std::nullopt;
    }
    // Made here so that Stop, on this thread, can reach it while the worker blocks in it.
    auto connection = std::make_shared<mysql::Connection>();
    auto tunnel = std::make_shared<db::TunnelRoute::Waited>();
    const ui::StopControl stop = m_status.stopControl([connection, route] {
        connection->interrupt();
        route.cancel();
    });
    std::optional<R> result = ui::runBlocking(
        stop, [params, connection, route, tunnel, work = std::move(work)]() mutable {
            *tunnel = route.wait();
            if (!tunnel->up)
                return std::optional<R>();
            if (!connection->connect(params))
                return std::optional<R>();
            std::optional<R> done(work(*connection));
            // Closed here, where the work ran, rather than on the UI thread with the last
            // reference: its goodbye to the server is no part of the window's wait. What Stop
            // and the failure report read (its outcome, whether it cut the work) outlives it.
            connection->close();
            return done;
        },
        // Drawn once the worker has the work: the window's paint is no part of the wait.
        [this, &accessingNow] { m_status.showText(accessingNow); });
    if (stop.wasStopped() && (tunnel->stopped || connection->stopCutWork())) {
        m_stopped = true;
        result.reset();
        m_status.showText(connection->stopOutcome() == mysql::Connection::StopOutcome::Abandoned
                              ? stoppedUnconfirmedText()
                              : stoppedText());
    } else if (!result) {
        if (!tunnel->up) {
            failLogin(tunnel->reason);
            if (tunnel->unknownKey)
                askHostKey(*tunnel->unknownKey);
        } else {
            QString reason = QString::fromUtf8(connection->errorText());
            if (const QString ssh = route.recentMessage(); !ssh.isEmpty())
                reason += QStringLiteral(" (SSH: ") + ssh + u')';
            failLogin(reason);
        }
    }
    m_status.stopSpinner();
    return result;
}

} // namespace veldry::manager
