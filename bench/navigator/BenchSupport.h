#pragma once

// What the navigator's benchmark and screenshot programs share: the sandbox server's account, a
// private preferences store holding one server entry for it, and the tables they browse.

#include "mysql/Connection.h"
#include "support/SandboxAccount.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace veldry::bench {

using test::SandboxAccount;

// The sandbox of scripts/sandbox-server.sh; exits the program when there is none.
SandboxAccount sandboxFromEnvironment();

// Runs statements as root; exits the program at the first failure.
void execOrDie(const SandboxAccount &account, const QStringList &statements,
               const QByteArray &database = {});

// Points XDG_CONFIG_HOME at a temporary folder and stores one server entry, "Sandbox", as
// Veldry Manager's only server (password in an in-memory credential store).
class PrivateStore
{
public:
    explicit PrivateStore(const SandboxAccount &account);
    void setPageSize(int rows);

private:
    QTemporaryDir m_dir;
};

// Fills `database`.`table` with `rows` rows of 20 columns (integers, decimals, texts, dates),
// unless it already holds that many.
void createWideTable(const SandboxAccount &account, const QString &database, const QString &table,
                     int rows);

} // namespace veldry::bench
