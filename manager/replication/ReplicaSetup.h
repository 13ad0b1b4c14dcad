#pragma once

#include "db/ServerEntry.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

// Setting up a replica of a primary entry on a target entry whose server holds no user
// databases: a replication account on the primary, the data copied by the dump tool piped into
// the standard client, CHANGE MASTER ... MASTER_USE_GTID=slave_pos, start, and a wait until the
// replica has caught up. Passwords reach the two tools in option files (mode 0600) of a private
// folder that is removed afterwards, never on a command line or in the environment. A failure
// names its step and removes the account again (and the target's half-made replica connection).
// run() blocks; call it on a worker thread (it starts its tools there).
namespace veldry::manager::replication {

struct ReplicaSetupRequest
{
    ServerEntry primary;
    ServerEntry target;
    QString account; // the replication account's name
    QString password; // its generated password
    QString dumpTool = QStringLiteral("mariadb-dump");
    QString clientTool = QStringLiteral("mariadb");
    int catchUpSeconds = 120;
};

struct ReplicaSetupProgress
{
    std::atomic<qint64> bytes { 0 }; // copied into the target so far
    std::atomic<int> step { 0 }; // the ReplicaSetupStep running
    std::atomic<bool> stopped { false }; // set by Stop: the run ends at its next check
};

enum ReplicaSetupStep { CheckTarget, MakeAccount, CopyData, ConnectReplica, CatchUp, Done };
// "checking the target", "making the replication account", ...
QString stepText(int step);

struct ReplicaSetupResult
{
    bool ok = false;
    int failedStep = -1;
    QString message; // why, in the server's or the tool's words
    bool accountMade = false; // and still there (the clean-up could not remove it)
    bool requireSsl = false;
};

// A random password of 24 letters and digits from the system's random source.
QString generatedPassword();
// An account name not likely taken: "veldry_repl_" and 8 hexadecimal digits.
QString generatedAccountName();
// An option file's [client] group for `entry` (host, port, socket, user, password), values
// quoted as option files read them.
QByteArray clientOptionFile(const ServerEntry &entry);

ReplicaSetupResult runReplicaSetup(const ReplicaSetupRequest &request,
                                   ReplicaSetupProgress &progress);

} // namespace veldry::manager::replication
