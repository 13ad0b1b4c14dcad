#include "ScriptSession.h"

#include "TextTableFormatter.h"

#include <errmsg.h>
#include <mysqld_error.h>

namespace veldry::manager::console {

namespace {

// Counts are printed as the signed 32-bit numbers of the console's "%d".
QByteArray count32(quint64 n)
{
    return QByteArray::number(static_cast<qint32>(static_cast<quint32>(n)));
}

// After these the session is gone (or in a state no statement can use): the next statement
// connects again. Every error the client library reports itself is of that kind; of the
// server's, those that end the session.
bool sessionLost(unsigned int error)
{
    return error >= CR_MIN_ERROR || error == ER_CONNECTION_KILLED || error == ER_SERVER_SHUTDOWN;
}

} // namespace

ScriptSession::ScriptSession(mysql::ConnectParams params, int rowLimit)
    : m_params(std::move(params))
    , m_rowLimit(rowLimit)
{ }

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
}

mysql::Connection *ScriptSession::connection(StatementOutcome &out)
{
    if (m_connection)
        return m_connection.get();
    {
        std::lock_guard lock(m_mutex);
        m_connection = std::make_unique<mysql::Connection>();
        if (m_stopped)
            m_connection->interrupt(); // Stop came between the check and here
    }
    if (!m_connection->connect(m_params)) {
        if (m_connection->wasInterrupted()) {
            out.text += stoppedText();
            out.stopped = true;
        } else {
            out.text += "ERROR: Couldn't connect to engine!\n" + m_connection->errorText() + "\n\n";
        }
        dropConnection();
        return nullptr;
    }
    return m_connection.get();
}

void ScriptSession::fail(StatementOutcome &out, const QByteArray &failure)
{
    if (m_connection->wasInterrupted()) {
        out.text += stoppedText();
        out.stopped = true;
        out.mayUse = false;
        dropConnection();
        return;
    }
    out.text += failure;
    if (sessionLost(m_connection->errorNumber()))
        dropConnection();
}

StatementOutcome ScriptSession::run(const QByteArray &statement)
{
    StatementOutcome out;
    out.text.reserve(statement.size() + 64);
    out.text += statement;
    out.text += '\n';
    if (m_stopped) {
        out.text += notRunText();
        out.stopped = true;
        return out;
    }
    mysql::Connection *c = connection(out);
    if (!c)
        return out;
    if (!c->query(statement)) {
        fail(out, "ERROR: Query failed (" + c->errorText() + ")\n\n");
        return out;
    }
    // A statement may return several results (a procedure's selects, then its own status): each
    // is shown, the way the first one is.
    for (bool first = true;; first = false) {
        if (auto result = c->storeResult()) {
            if (first)
                out.text += '\n';
            TextTableFormatter::appendTable(out.text, *result, m_rowLimit);
            out.text += "Number of Results: " + count32(result->rowCount()) + "\n\n";
            out.mayUse = false;
        } else if (c->errorNumber() != 0) {
            out.mayUse = true;
            fail(out, "ERROR: Couldn't get Results. " + c->errorText() + "\n\n");
            return out;
        } else {
            out.mayUse = true;
            out.text += "RESULT: " + count32(c->affectedRows()) + " Rows affected.\n\n";
        }
        if (!c->moreResults())
            return out;
        if (!c->nextResult()) {
            out.mayUse = false;
            fail(out, "ERROR: Query failed (" + c->errorText() + ")\n\n");
            return out;
        }
    }
}

} // namespace veldry::manager::console
