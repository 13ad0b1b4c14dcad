/*
 * Runs SQL text over a fresh connection per call and reports the outcome in a status line.
 * runStatement() and read() each hand withConnection() a lambda that works on the worker thread
 * and returns an Outcome; the status text is written only after that, back on the calling thread.
 * An empty optional from withConnection() means it has already shown its own message, so callers
 * return without overwriting it.
 */
#include "DbOperation.h"

#include "HostKeyQuestion.h"
#include "db/ConnectionOptions.h"

namespace veldry::manager {

DbOperation::DbOperation(ui::StatusLine status)
    : m_status(std::move(status))
{}

int DbOperation::convertPort(const QString &portText)
{
    return db::convertPort(portText);
}

std::optional<unsigned int> DbOperation::validPort(const QString &portText)
{
    return db::validPort(portText);
}

// Shows the port as converted, not as typed: host "db1", port "3306x" and user "app" give
// "Accessing Server db1:3306 with user app".
QString DbOperation::accessingText(const ServerEntry &entry)
{
    return QStringLiteral("Accessing Server ") + entry.host + u':'
           + QString::number(convertPort(entry.port)) + QStringLiteral(" with user ") + entry.user;
}

mysql::ConnectParams DbOperation::connectParams(const ServerEntry &entry, const QString &database)
{
    return db::connectParams(entry, database);
}

void DbOperation::failLogin(const QString &reason)
{
    m_lastFailureReason = reason;
    m_status.showText(loginFailedText());
    m_status.showReason(reason);
}

// Comes after failLogin(), and the answer does not resume the attempt: withConnection() still
// returns nullopt, so the operation has to be started again.
void DbOperation::askHostKey(const db::SshHostKeys::Unknown &key)
{
    HostKeyQuestion::ask(m_status.window(), key);
}

bool DbOperation::runStatement(const ServerEntry &entry, const QString &statement)
{
    struct Outcome
    {
        bool ok = false;
        QString error;
    };
    const QByteArray sql = statement.toUtf8();
    // The error text is copied inside the lambda because the connection is closed before
    // withConnection() returns.
    const auto outcome = withConnection(entry, QString(), [sql](mysql::Connection &c) {
        c.query(sql);
        if (c.errorNumber() != 0)
            return Outcome{false, QString::fromUtf8(c.errorText())};
        // Drain a result the statement may have produced, so the connection closes cleanly.
        if (c.fieldCount() > 0)
            c.storeResult();
        return Outcome{true, {}};
    });
    if (!outcome)
        return false;
    m_status.showText(outcome->ok ? idleText() : errorText(outcome->error));
    return outcome->ok;
}

// Defined in this source file, so only the instantiations used here, for KeyedList and ResultGrid,
// exist. `convert` runs on the worker thread while the connection is still open, so it must not
// touch widgets.
template<typename T>
std::optional<T> DbOperation::read(const ServerEntry &entry, const QString &database,
                                   const QString &statement, Messages messages,
                                   T (*convert)(mysql::StoredResult &))
{
    struct Outcome
    {
        ReadOutcome state = ReadOutcome::Ok;
        T value{};
    };
    const QByteArray sql = statement.toUtf8();
    auto outcome = withConnection(entry, database, [sql, convert](mysql::Connection &c) {
        if (!c.query(sql))
            return Outcome{ReadOutcome::QueryFailed, {}};
        auto result = c.storeResult();
        if (!result)
            return Outcome{ReadOutcome::NoResult, {}};
        return Outcome{ReadOutcome::Ok, convert(*result)};
    });
    if (!outcome)
        return std::nullopt;
    // Silent mutes only the texts written below; withConnection() still shows its accessing, login
    // and stop messages.
    const bool report = messages != Messages::Silent;
    switch (outcome->state) {
    case ReadOutcome::QueryFailed:
        if (report)
            m_status.showText(QStringLiteral("ERROR: Query failed."));
        return std::nullopt;
    case ReadOutcome::NoResult:
        if (report)
            m_status.showText(QStringLiteral("ERROR: Couldn't get Result."));
        return std::nullopt;
    case ReadOutcome::Ok:
        break;
    }
    if (messages == Messages::ErrorsAndIdle)
        m_status.showText(idleText());
    return std::move(outcome->value);
}

std::optional<KeyedList> DbOperation::readList(const ServerEntry &entry, const QString &database,
                                               const QString &statement, Messages messages)
{
    return read<KeyedList>(entry, database, statement, messages, &keyedListFrom);
}

std::optional<ResultGrid> DbOperation::readGrid(const ServerEntry &entry, const QString &database,
                                                const QString &statement, Messages messages)
{
    return read<ResultGrid>(entry, database, statement, messages, &resultGridFrom);
}

std::optional<qlonglong> DbOperation::readNumber(const ServerEntry &entry, const QString &database,
                                                 const QString &statement)
{
    const auto list = readList(entry, database, statement);
    if (!list || list->isEmpty())
        return std::nullopt;
    bool ok = false;
    const qlonglong value = list->first().toLongLong(&ok);
    // Text that is no whole number, or is too large for qlonglong, gives 0 rather than nullopt:
    // "42" gives 42, "12.5" gives 0. Only a failed read or an empty list gives nullopt.
    return ok ? value : 0;
}

} // namespace veldry::manager
