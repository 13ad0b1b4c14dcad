#pragma once

#include "ResultGrid.h"
#include "ServerEntry.h"
#include "mysql/Connection.h"
#include "ui/BlockingCall.h"
#include "ui/StatusLine.h"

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
        Silent,       // navigator and DBA panel readers: failures show nothing
        Errors,       // "ERROR: Query failed." / "ERROR: Couldn't get Result."
        ErrorsAndIdle // as Errors, and "Status: Idle." after success
    };

    explicit DbOperation(ui::StatusLine status);

    // Runs one statement without a default database. True when the server accepted it.
    bool runStatement(const ServerEntry &entry, const QString &statement);

    // Readers: connect with `database` as default database (empty: none), run the statement, read
    // the whole result. nullopt when the login, the statement or the result failed.
    std::optional<KeyedList> readList(const ServerEntry &entry, const QString &database,
                                      const QString &statement, Messages messages = Messages::Silent);
    std::optional<ResultGrid> readGrid(const ServerEntry &entry, const QString &database,
                                       const QString &statement, Messages messages = Messages::Silent);
    // The first column of the first row as a decimal number; nullopt on any failure.
    std::optional<qlonglong> readNumber(const ServerEntry &entry, const QString &database,
                                        const QString &statement);

    // The general form: shows the "Accessing Server " text, connects, and runs `work` with the open
    // connection on the worker thread (it must not touch widgets). Returns what `work` returned, or
    // nullopt after "Login failed. Check preferences." when the connection was refused.
    template<typename Work>
    auto withConnection(const ServerEntry &entry, const QString &database, Work work)
        -> std::optional<std::invoke_result_t<Work, mysql::Connection &>>;

    ui::StatusLine &status() { return m_status; }

    // atoi() of the port text: leading blanks, optional sign, leading digits; none gives 0.
    static int convertPort(const QString &portText);
    static QString accessingText(const ServerEntry &entry);
    static mysql::ConnectParams connectParams(const ServerEntry &entry, const QString &database);

    static QString loginFailedText() { return QStringLiteral("Login failed. Check preferences."); }
    static QString idleText() { return QStringLiteral("Status: Idle."); }
    static QString errorText(const QString &serverText) { return QStringLiteral("ERROR: ") + serverText + u'.'; }

private:
    enum class ReadOutcome { Ok, QueryFailed, NoResult };
    template<typename T>
    std::optional<T> read(const ServerEntry &entry, const QString &database,
                          const QString &statement, Messages messages,
                          T (*convert)(mysql::StoredResult &));

    ui::StatusLine m_status;
};

template<typename Work>
auto DbOperation::withConnection(const ServerEntry &entry, const QString &database, Work work)
    -> std::optional<std::invoke_result_t<Work, mysql::Connection &>>
{
    using R = std::invoke_result_t<Work, mysql::Connection &>;
    m_status.startSpinner();
    m_status.showText(accessingText(entry));
    const mysql::ConnectParams params = connectParams(entry, database);
    std::optional<R> result = ui::runBlocking([params, work = std::move(work)]() mutable {
        mysql::Connection connection;
        if (!connection.connect(params))
            return std::optional<R>();
        return std::optional<R>(work(connection));
    });
    if (!result)
        m_status.showText(loginFailedText());
    m_status.stopSpinner();
    return result;
}

} // namespace veldry::manager
