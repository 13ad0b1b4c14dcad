#pragma once

// What the test script's sandbox server hands to the tests (see scripts/sandbox-server.sh), and a
// few helpers for tests that talk to it.

#include "SandboxAccount.h"
#include "mysql/Connection.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace veldry::test {

struct Sandbox : SandboxAccount
{
    // nullopt when the tests run without the sandbox (the server tests then skip).
    static std::optional<Sandbox> fromEnvironment();
    // A root connection over TCP; fails the calling test when it cannot connect.
    std::unique_ptr<mysql::Connection> connectRoot(const QByteArray &database = {}) const;
    // Runs statements as root; returns false (and prints the error) at the first failure.
    bool exec(const QStringList &statements, const QByteArray &database = {}) const;
    // First column of the first row of a root query; empty on failure.
    QString scalar(const QString &statement, const QByteArray &database = {}) const;
    // Threads_connected of the server, as root (counts the asking connection itself). Other test
    // executables run at the same time: prefer openConnectionsOf() with an account of your own.
    int threadsConnected() const;
    // Connections the server still holds for `user`, after giving closed ones up to two seconds
    // to go away (the server ends a thread shortly after its client has closed).
    int openConnectionsOf(const QString &user) const;
    // Creates (or recreates) an account 'user'@'%' with all privileges and `password`.
    bool createAccount(const QString &user, const QString &password) const;
};

// Skips the current test when there is no sandbox. Use: SANDBOX_OR_SKIP(sb);
#define SANDBOX_OR_SKIP(var)                                                                       \
    auto var##_opt = ::veldry::test::Sandbox::fromEnvironment();                                   \
    if (!var##_opt)                                                                                \
        GTEST_SKIP() << "no sandbox server (run through scripts/test.sh)";                        \
    const ::veldry::test::Sandbox &var = *var##_opt

// A private XDG_CONFIG_HOME / XDG_DATA_HOME for one test; restores the old values afterwards.
class ScratchHome
{
public:
    ScratchHome();
    ~ScratchHome();
    QString path() const { return m_dir.path(); }
    QString configHome() const { return m_dir.path() + QStringLiteral("/config"); }
    QString dataHome() const { return m_dir.path() + QStringLiteral("/data"); }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldConfig, m_oldData;
};

} // namespace veldry::test
