#include "ScriptSession.h"

#include "TextTableFormatter.h"

#include <QRegularExpression>

namespace veldry::manager::console {

namespace {

// Counts are printed as the signed 32-bit numbers of the console's "%d".
QByteArray count32(quint64 n)
{
    return QByteArray::number(static_cast<qint32>(static_cast<quint32>(n)));
}

// Whether a multi-statement text may move the session to another database ("select 1; use
// shop", "use a; select ..."): a text of one "use" alone is the use rule's.
bool movesDatabase(const QByteArray &statement)
{
    static const QRegularExpression use(QStringLiteral(R"((?:^|;)\s*use\b)"),
                                        QRegularExpression::CaseInsensitiveOption);
    return statement.contains(';') && use.match(QString::fromUtf8(statement)).hasMatch();
}

} // namespace

ScriptSession::ScriptSession(mysql::ConnectParams params, int rowLimit)
    : m_params(std::move(params))
    , m_rowLimit(rowLimit)
{
    // A script written for a server with NO_BACKSLASH_ESCAPES means its backslashes as written.
    m_params.keepNoBackslashEscapes = true;
}

ScriptSession::~ScriptSession()
{
    dropConnection();
}

void ScriptSession::stop()
{
    m_stopped = true;
    std::lock_guard lock(m_mutex);
    if (m_connection)
        m_connection->interrupt();
}

void ScriptSession::dropConnection()
{
    std::unique_ptr<mysql::Connection> gone;
    {
        std::lock_guard lock(m_mutex);
        gone = std::move(m_connection);
    }
    // closed outside the lock: a Stop pressed meanwhile must not wait for the close
    m_inTransaction = false;
    m_autocommitOff = false;
    m_temporaryTables = false;
    m_settings = false;
}

QByteArray ScriptSession::close()
{
    const bool open = m_connection && m_inTransaction;
    dropConnection();
    return open ? closedInTransactionText() : QByteArray();
}

std::optional<bool> ScriptSession::noBackslashEscapes()
{
    if (m_stopped)
        return std::nullopt;
    StatementOutcome failed;
    if (mysql::Connection *c = connection(failed))
        return c->noBackslashEscapes();
    if (!failed.endsRun())
        m_connectFailure = std::move(failed.text);
    return std::nullopt;
}

mysql::Connection *ScriptSession::connection(StatementOutcome &out)
{
    if (m_connection)
        return m_connection.get();
    if (m_connectFailure) {
        out.text += *m_connectFailure;
        m_connectFailure.reset();
        return nullptr;
    }
    {
        std::lock_guard lock(m_mutex);
        m_connection = std::make_unique<mysql::Connection>();
        if (m_stopped)
            m_connection->interrupt(); // Stop came between the check and here
    }
    if (!m_connection->connect(m_params)) {
        if (m_connection->wasInterrupted()) {
            out.text += notRunText(); // nothing had reached the server
            out.end = RunEnd::Stopped;
        } else {
            out.text += "ERROR: Couldn't connect to engine!\n" + m_connection->errorText() + "\n\n";
        }
        dropConnection();
        return nullptr;
    }
    return m_connection.get();
}

void ScriptSession::stoppedBy(StatementOutcome &out, mysql::Connection::StopOutcome how, bool sent)
{
    using Stop = mysql::Connection::StopOutcome;
    if (how == Stop::Killed) {
        out.text += stoppedText();
        out.end = RunEnd::Stopped;
    } else if (how == Stop::None && !sent) {
        out.text += notRunText(); // refused before it was sent
        out.end = RunEnd::Stopped;
    } else {
        out.text += unconfirmedText();
        out.end = RunEnd::StopUnconfirmed;
    }
    out.mayUse = false;
    // The run ends here; a transaction it had begun goes with the session.
    out.text += close();
}

void ScriptSession::fail(StatementOutcome &out, const QByteArray &failure, bool sent)
{
    if (m_connection->stopCutWork()) {
        stoppedBy(out, m_connection->stopOutcome(), sent);
        return;
    }
    out.text += failure;
    if (mysql::endsSession(m_connection->errorNumber())) {
        // The server rolls back a transaction whose session ends: what follows in the script
        // would run outside it, committing half of what the user wrote as one.
        // Autocommit off, the statements since the last commit were one transaction too.
        if (m_inTransaction || m_autocommitOff) {
            out.text += lostInTransactionText();
            out.end = RunEnd::LostInTransaction;
            out.mayUse = false;
        } else if (m_temporaryTables) {
            out.text += lostSessionStateText();
            out.end = RunEnd::LostSessionState;
            out.mayUse = false;
        } else if (m_settings) {
            out.text += lostSettingsText();
            out.end = RunEnd::LostSettings;
            out.mayUse = false;
        }
        dropConnection();
    }
}

StatementOutcome ScriptSession::run(const QByteArray &statement, const QByteArray &echo)
{
    StatementOutcome out;
    out.text.reserve(echo.size() + 64);
    out.text += echo;
    out.text += '\n';
    if (m_stopped) {
        out.text += notRunText();
        out.end = RunEnd::Stopped;
        return out;
    }
    mysql::Connection *c = connection(out);
    if (!c)
        return out;
    if (!c->query(statement)) {
        fail(out, "ERROR: Query failed (" + c->errorText() + ")\n\n", false);
        return out;
    }
    runResults(out, *c, statement);
    if (m_connection) { // the state the next statement starts in
        m_inTransaction = m_connection->inTransaction();
        m_autocommitOff = !m_connection->autocommit();
        // Also after a later statement of the text failed: the ones before it ran.
        noteSessionState(statement);
    }
    return out;
}

void ScriptSession::noteMidTextFailure(const QByteArray &statement)
{
    noteSessionState(statement);
    // The database the text moved to goes with a lost session, and nobody can ask which it was:
    // the rest would run in the one the session started in.
    if (movesDatabase(statement))
        m_settings = true;
}

void ScriptSession::noteDatabase(StatementOutcome &out, mysql::Connection &connection)
{
    // Asked of each reply, not by a statement of its own: that would replace what ROW_COUNT(),
    // FOUND_ROWS() and SHOW WARNINGS tell the next statement. A reply that ends a result set
    // leaves the library with the words of an earlier one: only a database other than the
    // session's is a move.
    auto database = connection.trackedDatabase();
    if (database && *database != m_params.database) {
        m_params.database = *database;
        out.database = std::move(*database);
    }
}

void ScriptSession::noteSessionState(const QByteArray &statement)
{
    // Read loosely: a statement that only looks like one makes a lost session end the run, which
    // costs nothing but a rerun.
    static const QRegularExpression temporary(
        QStringLiteral(R"(\bCREATE\s+(?:OR\s+REPLACE\s+)?TEMPORARY\s+TABLE\b)"),
        QRegularExpression::CaseInsensitiveOption);
    // SET in every form, also inside a version comment as dumps write it ("/*!40103 SET"), and
    // after a ";" of a multi-statement text.
    static const QRegularExpression set(QStringLiteral(R"((?:^|;)\s*(?:/\*!M?\d*\s*)?SET\b)"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QString text = QString::fromUtf8(statement);
    if (temporary.match(text).hasMatch())
        m_temporaryTables = true;
    if (set.match(text).hasMatch())
        m_settings = true;
}

void ScriptSession::runResults(StatementOutcome &out, mysql::Connection &connection,
                               const QByteArray &statement)
{
    mysql::Connection *c = &connection;
    // A statement may return several results (a procedure's selects, then its own status): each
    // is shown, the way the first one is.
    for (bool first = true;; first = false) {
        std::optional<mysql::StoredResult> result = c->storeResult();
        if (m_params.multiStatements)
            noteDatabase(out, *c);
        if (result) {
            if (first)
                out.text += '\n';
            TextTableFormatter::appendTable(out.text, *result, m_rowLimit);
            out.text += "Number of Results: " + count32(result->rowCount()) + "\n\n";
            out.mayUse = false;
            if (m_keepResults)
                out.results.push_back(std::make_shared<mysql::StoredResult>(std::move(*result)));
        } else if (c->errorNumber() != 0) {
            out.mayUse = true;
            if (!first)
                noteMidTextFailure(statement);
            fail(out, "ERROR: Couldn't get Results. " + c->errorText() + "\n\n", true);
            return;
        } else {
            out.mayUse = true;
            out.text += "RESULT: " + count32(c->affectedRows()) + " Rows affected.\n\n";
        }
        if (!c->moreResults())
            return;
        // What a lost session takes along if the next one fails: "START TRANSACTION; insert
        // ...; select ..." is inside a transaction from its second statement on.
        m_inTransaction = c->inTransaction();
        m_autocommitOff = !c->autocommit();
        if (!c->nextResult()) {
            out.mayUse = false;
            noteMidTextFailure(statement);
            fail(out, "ERROR: Query failed (" + c->errorText() + ")\n\n", true);
            return;
        }
    }
}

} // namespace veldry::manager::console
