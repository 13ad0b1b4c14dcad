#pragma once

#include "mysql/Connection.h"

#include <QByteArray>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace veldry::manager::console {

// Why a run ends at a statement (Continue: it goes on with the next).
enum class RunEnd {
    Continue,
    Stopped, // Stop ended it on the server, or came before it started
    StopUnconfirmed, // Stop dropped it without the server's word: it may still complete there
    LostInTransaction, // the session went while a transaction was open; the server rolled it back
    LostSessionState, // the session went with temporary tables the rest of the script would use
    LostSettings, // the session went with settings or variables the script had set (SET)
    Quit, // the script's quit command ended it
    RefusedCommand, // a client command the console does not run would have changed the session
};

// The echo and outcome of one statement, as the console prints them.
struct StatementOutcome
{
    QByteArray text;
    bool mayUse = false; // it ran and its last outcome was no result set: the "use" rule applies
    RunEnd end = RunEnd::Continue;
    // The session's database after a multi-statement text moved it ("select 1; use shop"), as
    // the server's replies said; the session reconnects to it from now on.
    std::optional<QByteArray> database;
    // The result sets the statement returned, when the session keeps them (setKeepResults): the
    // ones its text table was made from, their rows unchanged.
    std::vector<std::shared_ptr<mysql::StoredResult>> results;
    bool endsRun() const { return end != RunEnd::Continue; }
};

// One run of the console: every statement of a script in one session, so transactions, user
// variables and temporary tables last from one statement to the next. The connection opens at the
// first statement and closes with the session; after a statement whose connection was lost (the
// server went away, the session was killed) the next statement connects again, with the database
// of the latest "use" statement; but when it was lost inside a transaction, the server has rolled
// back the transaction's earlier statements, so the run ends there (the rest would commit half of
// it); likewise when it was lost with autocommit turned off, after temporary tables were made or
// after a SET changed its settings or variables (a dump's time zone, character set, sql_mode). A
// statement that returns several results (a CALL) shows each; so does a text of several
// statements when the parameters ask for multi-statements (a script's "a; b//" under another
// delimiter): each statement's outcome in turn, and the first that fails ends the text with its
// error, as the server runs none after it. The session keeps the server's NO_BACKSLASH_ESCAPES:
// it runs what the user wrote for that server.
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

    StatementOutcome run(const QByteArray &statement) { return run(statement, statement); }
    // Runs `statement`; the output shows `echo` for it.
    StatementOutcome run(const QByteArray &statement, const QByteArray &echo);
    // Connects now, as the first statement would, so the session's sql_mode is known before the
    // script is read: whether it holds NO_BACKSLASH_ESCAPES; nullopt when connecting failed (or
    // was stopped), which the next run() reports instead of connecting again.
    std::optional<bool> noBackslashEscapes();
    // The mode of the session's open connection as its last reply said (a statement may have
    // changed it), without connecting; nullopt when none is open.
    std::optional<bool> currentNoBackslashEscapes() const
    {
        if (!m_connection)
            return std::nullopt;
        return m_connection->noBackslashEscapes();
    }
    // Whether run() hands back the result sets it printed (in StatementOutcome::results) instead
    // of freeing them.
    void setKeepResults(bool keep) { m_keepResults = keep; }
    // The default database for the connections opened from now on.
    void setDatabase(const QByteArray &database) { m_params.database = database; }
    // Closes the session's connection (the next run() would open a new one). Returns the text
    // that says the server rolls back the transaction the session had open, empty when none was.
    QByteArray close();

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
    static QByteArray unconfirmedText()
    {
        return QByteArrayLiteral(
            "STOPPED: The server did not confirm that the statement was stopped; it may still "
            "complete on the server. Nothing after it was run.\n\n");
    }
    static QByteArray closedInTransactionText()
    {
        // Uncommitted only: a COMMIT that Stop cut without the server's word may have completed.
        return QByteArrayLiteral("NOTE: The run ended inside a transaction: the server rolled back "
                                 "its uncommitted changes when the session closed.\n\n");
    }
    // Only what the transaction had not committed: the lost statement may itself have committed
    // (a COMMIT whose answer was lost, a statement that commits implicitly).
    static QByteArray lostInTransactionText()
    {
        return QByteArrayLiteral(
            "ERROR: The session was lost inside a transaction; the server rolled back the "
            "transaction's uncommitted changes. Nothing after it was run.\n\n");
    }

    // A session whose temporary tables went with it: the rest would run without them (or on the
    // permanent tables of the same names).
    static QByteArray lostSessionStateText()
    {
        return QByteArrayLiteral(
            "ERROR: The session was lost after the script had made temporary tables; the server "
            "dropped them with the session. Nothing after it was run.\n\n");
    }
    // A new session starts with the server's defaults: the rest would read its times in another
    // time zone, its text in another character set, its zeros as new AUTO_INCREMENT values, its
    // variables as NULL.
    static QByteArray lostSettingsText()
    {
        return QByteArrayLiteral(
            "ERROR: The session was lost after the script had set its settings or variables "
            "(SET); a new session would run the rest without them. Nothing after it was "
            "run.\n\n");
    }

private:
    // Notes what a statement that ran set up in the session, which a lost session takes along.
    void noteSessionState(const QByteArray &statement);
    // A statement of a multi-statement text failed after others had run.
    void noteMidTextFailure(const QByteArray &statement);
    // The database a reply says the session moved to, for a multi-statement text.
    void noteDatabase(StatementOutcome &out, mysql::Connection &connection);
    // The connection a statement runs on, connecting when there is none; null after a failed
    // connect (its text is in `out`).
    mysql::Connection *connection(StatementOutcome &out);
    void dropConnection();
    // Appends the failure text, or what Stop did when Stop caused the failure. `sent`: the
    // statement had reached the server.
    void fail(StatementOutcome &out, const QByteArray &failure, bool sent);
    // What a stop that cut the statement did to it.
    void stoppedBy(StatementOutcome &out, mysql::Connection::StopOutcome how, bool sent);
    // The results of a statement the server took, each shown. The session's transaction state
    // follows each result, and a failure after the first notes what the text set up: the
    // statements of a multi-statement text before the failed one ran.
    void runResults(StatementOutcome &out, mysql::Connection &connection,
                    const QByteArray &statement);

    mysql::ConnectParams m_params;
    int m_rowLimit;
    bool m_keepResults = false;
    std::unique_ptr<mysql::Connection> m_connection;
    bool m_inTransaction = false; // as the session's last reply said
    // Autocommit off: the statements since the last commit are one transaction, though the
    // server marks it open only once a statement touches a table.
    bool m_autocommitOff = false; // as the session's last reply said
    bool m_temporaryTables = false; // a CREATE TEMPORARY TABLE ran in the session
    bool m_settings = false; // a SET ran in the session
    std::optional<QByteArray> m_connectFailure; // from noBackslashEscapes(), for the next run()
    std::mutex m_mutex; // guards m_connection against stop() from the UI thread
    std::atomic<bool> m_stopped { false };
};

} // namespace veldry::manager::console
