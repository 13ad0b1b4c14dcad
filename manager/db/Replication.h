#pragma once

#include "ResultGrid.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace veldry::mysql {
class Connection;
}

// What a server says about its part in replication (as a replica, as a primary, as a Galera
// node), and the statements that start, stop and repair a replica connection. The reader blocks
// on the connection it is given (any thread, one at a time per connection); the statement
// builders are stateless.
namespace veldry::manager::db {

// The columns of ReplicationState::replicas, one row per replica connection.
enum ReplicaColumn {
    ReplicaConnectionName,
    ReplicaPrimaryHost,
    ReplicaPrimaryPort, // a number
    ReplicaIoRunning, // "Yes", "No", "Connecting" as the server words them
    ReplicaSqlRunning,
    ReplicaSecondsBehind, // a number; empty (NULL) while the SQL thread does not run
    ReplicaGtidIoPos,
    ReplicaGtidSlavePos,
    ReplicaLastIoError,
    ReplicaLastSqlError,
    ReplicaColumnCount
};
// Their titles, in the order above.
QStringList replicaColumnTitles();

// The columns of ReplicationState::replicaHosts: server id, host, port.
enum ReplicaHostColumn { HostServerId, HostName, HostPort, ReplicaHostColumnCount };
QStringList replicaHostColumnTitles();

// One replica connection as the topology needs it.
struct ReplicaLink
{
    QString name;
    QString primaryHost;
    int primaryPort = 0;
    QString ioRunning;
    QString sqlRunning;
    std::optional<qlonglong> secondsBehind; // none while the SQL thread does not run
    QString lastIoError;
    QString lastSqlError;
    bool running() const { return ioRunning == u"Yes" && sqlRunning == u"Yes"; }
};

struct ReplicationState
{
    // Set when a statement the reading needs was refused: the server's text. The rest is then
    // what was read before it.
    QString failure;

    ResultGrid replicas; // ReplicaColumn
    std::vector<ReplicaLink> links; // the same rows

    bool binlogOn = false;
    ResultGrid binlogStatus; // SHOW BINLOG STATUS as the server sends it
    QString gtidBinlogPos;
    QString serverId;
    QString gtidDomainId;
    int port = 0; // @@port
    ResultGrid replicaHosts; // ReplicaHostColumn

    bool galera = false;
    // Name and value of the Galera status worth reading (galeraStatusNames(), in that order).
    ResultGrid galeraStatus;
    QString clusterStateUuid;
    int clusterSize = 0;
    QString localState; // wsrep_local_state_comment ("Synced", "Donor/Desynced", ...)
    QStringList incomingAddresses; // wsrep_incoming_addresses, "host:port" each

    bool isReplica() const { return !links.empty(); }
    // A binary log makes a server one that replicas can follow.
    bool isPrimary() const { return binlogOn || replicaHosts.rowCount() > 0; }
    bool isNone() const { return !isReplica() && !isPrimary() && !galera; }
};

// The wsrep_ status names the Galera view shows: cluster size, status, this node's state,
// ready, flow-control paused fraction, incoming addresses.
QStringList galeraStatusNames();

// The statements the reader sends, in order.
QString showAllReplicasStatement();
QString showBinlogStatusStatement();
QString showReplicaHostsStatement();
QString primaryVariablesStatement();
QString galeraStatusStatement();

// Reads everything above on an open connection. Blocking.
ReplicationState readReplicationState(mysql::Connection &connection);

// A replica connection's name as the server's string literal ('' for the default connection).
QString connectionNameLiteral(const QString &name);
// "START REPLICA 'name'", "STOP REPLICA 'name'".
QString startReplicaStatement(const QString &name);
QString stopReplicaStatement(const QString &name);
// Skipping one event of a stopped connection: choose the connection for the session, set the
// skip counter (the server refuses while the SQL thread runs), start the SQL thread again. Sent
// in order on one connection; the first refusal ends it.
QStringList skipEventStatements(const QString &name);

// Runs statements in order on one connection; the server's text of the first one refused, or
// nullopt when all were accepted. Blocking.
std::optional<QString> runInOrder(mysql::Connection &connection, const QStringList &statements);

} // namespace veldry::manager::db
