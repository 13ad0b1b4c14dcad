/*
 * Gives tests root access to a sandbox MySQL server and a scratch home. The query helpers share no
 * connection: each call goes through connectRoot(), which opens a new one that closes when the
 * helper returns, so session state such as variables or temporary tables does not carry over
 * between calls.
 */
#include "Sandbox.h"

#include <QDir>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

namespace veldry::test {

std::optional<Sandbox> Sandbox::fromEnvironment()
{
    auto account = SandboxAccount::fromEnvironment();
    if (!account)
        return std::nullopt;
    return Sandbox{*account};
}

std::unique_ptr<mysql::Connection> Sandbox::connectRoot(const QByteArray &database) const
{
    auto c = std::make_unique<mysql::Connection>();
    // EXPECT_TRUE records the failure but does not stop the test, so the caller still gets a
    // non-null, unconnected object and has to check isConnected() before using it.
    EXPECT_TRUE(c->connect(rootParams(database))) << c->errorText().constData();
    return c;
}

bool Sandbox::exec(const QStringList &statements, const QByteArray &database) const
{
    auto c = connectRoot(database);
    if (!c->isConnected())
        return false;
    for (const QString &s : statements) {
        if (!c->query(s.toUtf8())) {
            ADD_FAILURE() << "statement failed: " << s.toStdString() << ": "
                          << c->errorText().constData();
            return false;
        }
        // A statement that yields columns leaves a result pending, which must be taken off the
        // connection before the next query can run.
        if (c->fieldCount() > 0)
            c->storeResult();
    }
    return true;
}

QString Sandbox::scalar(const QString &statement, const QByteArray &database) const
{
    auto c = connectRoot(database);
    if (!c->isConnected() || !c->query(statement.toUtf8()))
        return {};
    auto r = c->storeResult();
    mysql::StoredResult::Row row;
    if (!r || !r->fetch(row) || row.columnCount() == 0 || row.isNull(0))
        return {};
    return QString::fromUtf8(row.value(0));
}

int Sandbox::threadsConnected() const
{
    auto c = connectRoot();
    if (!c->isConnected() || !c->query("show global status like 'Threads_connected'"))
        return -1;
    auto r = c->storeResult();
    mysql::StoredResult::Row row;
    if (!r || !r->fetch(row) || row.columnCount() < 2)
        return -1;
    // The row holds name and value, so "Threads_connected", "3" gives 3.
    return QString::fromUtf8(row.value(1)).toInt();
}

int Sandbox::openConnectionsOf(const QString &user) const
{
    int n = -1;
    // 40 tries with 50 ms pauses make up the two seconds; after that the last count is returned.
    for (int attempt = 0; attempt < 40; ++attempt) {
        n = scalar("select count(*) from information_schema.processlist where user = '" + user + "'")
                .toInt();
        if (n == 0)
            break;
        QThread::msleep(50);
    }
    return n;
}

bool Sandbox::createAccount(const QString &user, const QString &password) const
{
    // Dropping first lets a repeated call succeed and discards the old password and grants.
    return exec({"drop user if exists '" + user + "'@'%'",
                 "create user '" + user + "'@'%' identified by '" + password + "'",
                 "grant all privileges on *.* to '" + user + "'@'%'"});
}

ScratchHome::ScratchHome()
    : m_oldConfig(qgetenv("XDG_CONFIG_HOME"))
    , m_oldData(qgetenv("XDG_DATA_HOME"))
{
    QDir().mkpath(configHome());
    QDir().mkpath(dataHome());
    qputenv("XDG_CONFIG_HOME", configHome().toUtf8());
    qputenv("XDG_DATA_HOME", dataHome().toUtf8());
}

ScratchHome::~ScratchHome()
{
    // This runs before m_dir is destroyed, so the variables stop naming the folder before it is
    // removed.
    qputenv("XDG_CONFIG_HOME", m_oldConfig);
    qputenv("XDG_DATA_HOME", m_oldData);
}

} // namespace veldry::test
