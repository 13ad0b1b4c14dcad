#pragma once

#include "mysql/Connection.h"

#include <QByteArray>
#include <atomic>
#include <memory>
#include <mutex>

namespace veldry::manager::console {

// The echo and outcome of one statement, as the console prints them.
struct StatementOutcome
{
    QByteArray text;
    bool mayUse = false; // it ran and its last outcome was no result set: the "use" rule applies
    bool stopped = false; // Stop ended it, or came before it started
};

// One run of the console: every statement of a script in one session, so transactions, user
// variables and temporary tables last from one statement to the next. The connection opens at the
// first statement and closes with the session; after a statement whose connection was lost (the
// server went away, the session was killed) the next statement connects again, with the database
// of the latest "use" statement. A statement that returns several results (a CALL) shows each.
//
// Threads: run() and setDatabase() on one thread at a time (the worker); stop() from any thread
// (the UI thread's Stop button) while run() blocks.
class ScriptSession
{
public:
    ScriptSession(mysql::ConnectParams params, int rowLimit);
    ~ScriptSession();
    ScriptSession(const ScriptSession &) = delete;
    ScriptSession &operator=(const ScriptSession &) = delete;

    StatementOutcome run(const QByteArray &statement);
    // The default database for the connections opened from now on.
    void setDatabase(const QByteArray &database) { m_params.database = database; }
    // Closes the session's connection (the next run() would open a new one).
    void close() { dropConnection(); }

    // Ends the running statement at once (killed on the server) and every later run() reports
    // that it was not run.
    void stop();
    bool wasStopped() const { return m_stopped.load(); }

    static QByteArray stoppedText()
    {
        return QByteArrayLiteral(
            "STOPPED: The statement was stopped; nothing after it was run.\n\n");
    }
    static QByteArray notRunText()
    {
        return QByteArrayLiteral("STOPPED: The run was stopped before this statement; nothing from "
                                 "here on was run.\n\n");
    }

private:
    // The connection a statement runs on, connecting when there is none; null after a failed
    // connect (its text is in `out`).
    mysql::Connection *connection(StatementOutcome &out);
    void dropConnection();
    // Appends the failure text, or the stopped text when Stop caused the failure.
    void fail(StatementOutcome &out, const QByteArray &failure);

    mysql::ConnectParams m_params;
    int m_rowLimit;
    std::unique_ptr<mysql::Connection> m_connection;
    std::mutex m_mutex; // guards m_connection against stop() from the UI thread
    std::atomic<bool> m_stopped { false };
};

} // namespace veldry::manager::console
