/*
 * Reads a server's replication and Galera cluster state into one ReplicationState, and builds and
 * runs the statements that control a replica. readReplicationState sends its queries one after
 * another through readGrid, and pick reduces the replica and host results to a fixed column layout
 * that the title lists follow. The first failing query ends the reading: its error text is in the
 * state's failure, and what was read before it is kept. The control statements name their
 * connection through connectionNameLiteral and are meant to be sent in list order, as runInOrder
 * does.
 */
#include "Replication.h"

#include "MySQLAdmin.h"

#include "mysql/Connection.h"
#include "mysql/StoredResult.h"

namespace veldry::manager::db {

namespace {

// The client library's type code for a 64-bit integer; pick gives it to the columns it is told are
// numeric, whatever type the server reported.
constexpr int LongLongType = 8;

// Returns nullopt with the server's error text in `failure` when the query or fetching its result
// fails; on success `failure` is left untouched, so one string can serve a chain of calls.
std::optional<ResultGrid> readGrid(mysql::Connection &c, const QString &statement, QString &failure)
{
    if (!c.query(statement.toUtf8())) {
        failure = QString::fromUtf8(c.errorText());
        return std::nullopt;
    }
    auto result = c.storeResult();
    if (!result) {
        failure = QString::fromUtf8(c.errorText());
        return std::nullopt;
    }
    return resultGridFrom(*result);
}

// A grid of chosen columns of `source`, taken by name (the first name the server knows); a
// column it does not have stays empty. `numeric` columns are typed as numbers.
ResultGrid pick(const ResultGrid &source,
                const std::vector<QStringList> &names,
                const std::vector<bool> &numeric)
{
    // `numeric` needs an entry for each entry of `names`, and each list of names at least one
    // name, since the first one titles the column.
    ResultGrid grid;
    grid.rows = source.rowCount();
    for (size_t i = 0; i < names.size(); ++i) {
        int from = -1;
        // Tries the alternatives in order and stops at the first the source has: with Master_Host
        // and Source_Host, a server that knows just the latter is read through the second name.
        for (const QString &name : names[i]) {
            from = columnOf(source, name);
            if (from >= 0)
                break;
        }
        mysql::Field field;
        if (from >= 0)
            field = source.fields[size_t(from)];
        // The column is named after the first alternative even when another one matched, so the
        // result looks the same for either wording.
        field.name = names[i].first().toUtf8();
        if (numeric[i])
            field.type = LongLongType;
        grid.fields.push_back(field);
        if (from >= 0) {
            grid.columns.push_back(source.columns[size_t(from)]);
            grid.nulls.push_back(source.nulls[size_t(from)]);
        } else {
            QStringList empty;
            // The absent column still gets one text and one null flag per row, to stay as long as
            // its neighbours; its cells count as NULL, not as empty text.
            for (int r = 0; r < grid.rows; ++r)
                empty.append(QString());
            grid.columns.push_back(empty);
            grid.nulls.push_back(std::vector<bool>(size_t(grid.rows), true));
        }
    }
    return grid;
}

} // namespace

// Ten titles in the order in which readReplicationState picks the ten replica columns; a change to
// one list needs the same change in the other.
QStringList replicaColumnTitles()
{
    return { QStringLiteral("Connection"),       QStringLiteral("Primary Host"),
             QStringLiteral("Primary Port"),     QStringLiteral("IO Running"),
             QStringLiteral("SQL Running"),      QStringLiteral("Seconds Behind"),
             QStringLiteral("GTID IO Position"), QStringLiteral("GTID Replica Position"),
             QStringLiteral("Last IO Error"),    QStringLiteral("Last SQL Error") };
}

// Follows the three columns picked for the replica hosts, in the same order.
QStringList replicaHostColumnTitles()
{
    return { QStringLiteral("Server Id"), QStringLiteral("Host"), QStringLiteral("Port") };
}

// Also sets which rows the galeraStatus grid has, and their order.
QStringList galeraStatusNames()
{
    return {
        QStringLiteral("wsrep_cluster_size"),        QStringLiteral("wsrep_cluster_status"),
        QStringLiteral("wsrep_local_state_comment"), QStringLiteral("wsrep_ready"),
        QStringLiteral("wsrep_flow_control_paused"), QStringLiteral("wsrep_incoming_addresses")
    };
}

QString showAllReplicasStatement()
{
    return QStringLiteral("SHOW ALL REPLICAS STATUS");
}

QString showBinlogStatusStatement()
{
    return QStringLiteral("SHOW BINLOG STATUS");
}

QString showReplicaHostsStatement()
{
    return QStringLiteral("SHOW REPLICA HOSTS");
}

// readReplicationState takes the five values by position, so their order here is fixed. A server
// that lacks one of these variables rejects the whole statement.
QString primaryVariablesStatement()
{
    return QStringLiteral(
        "SELECT @@log_bin, @@gtid_binlog_pos, @@server_id, @@gtid_domain_id, @@port");
}

QString galeraStatusStatement()
{
    return QStringLiteral("SHOW GLOBAL STATUS LIKE 'wsrep_%'");
}

ReplicationState readReplicationState(mysql::Connection &c)
{
    ReplicationState state;

    const auto replicas = readGrid(c, showAllReplicasStatement(), state.failure);
    if (!replicas)
        return state;
    // Newer servers word the columns for a source; the older words come first.
    state.replicas = pick(
        *replicas,
        { { QStringLiteral("Connection_name") },
          { QStringLiteral("Master_Host"), QStringLiteral("Source_Host") },
          { QStringLiteral("Master_Port"), QStringLiteral("Source_Port") },
          { QStringLiteral("Slave_IO_Running"), QStringLiteral("Replica_IO_Running") },
          { QStringLiteral("Slave_SQL_Running"), QStringLiteral("Replica_SQL_Running") },
          { QStringLiteral("Seconds_Behind_Master"), QStringLiteral("Seconds_Behind_Source") },
          { QStringLiteral("Gtid_IO_Pos") },
          { QStringLiteral("Gtid_Slave_Pos") },
          { QStringLiteral("Last_IO_Error") },
          { QStringLiteral("Last_SQL_Error") } },
        { false, false, true, false, false, true, false, false, false, false });
    // The Replica... indexes address the picked grid, not the server's result, so they depend on
    // the order of the list above. Link r comes from row r.
    for (int r = 0; r < state.replicas.rowCount(); ++r) {
        const ResultGrid &g = state.replicas;
        ReplicaLink link;
        link.name = g.value(ReplicaConnectionName, r);
        link.primaryHost = g.value(ReplicaPrimaryHost, r);
        link.primaryPort = g.value(ReplicaPrimaryPort, r).toInt();
        link.ioRunning = g.value(ReplicaIoRunning, r);
        link.sqlRunning = g.value(ReplicaSqlRunning, r);
        // The lag is NULL when the server cannot tell it, for example while the SQL thread is
        // stopped; it is then left unset rather than turned into a number.
        if (!g.isNull(ReplicaSecondsBehind, r))
            link.secondsBehind = g.value(ReplicaSecondsBehind, r).toLongLong();
        link.lastIoError = g.value(ReplicaLastIoError, r);
        link.lastSqlError = g.value(ReplicaLastSqlError, r);
        state.links.push_back(link);
    }

    const auto variables = readGrid(c, primaryVariablesStatement(), state.failure);
    if (!variables)
        return state;
    // A result of another shape leaves the defaults in place, and the reading goes on.
    if (variables->rowCount() > 0 && variables->columnCount() >= 5) {
        state.binlogOn = variables->value(0, 0) == u"1";
        state.gtidBinlogPos = variables->value(1, 0);
        state.serverId = variables->value(2, 0);
        state.gtidDomainId = variables->value(3, 0);
        state.port = variables->value(4, 0).toInt();
    }
    // Asked only with the binary log on; otherwise binlogStatus stays an empty grid.
    if (state.binlogOn) {
        const auto binlog = readGrid(c, showBinlogStatusStatement(), state.failure);
        if (!binlog)
            return state;
        state.binlogStatus = *binlog;
    }
    const auto hosts = readGrid(c, showReplicaHostsStatement(), state.failure);
    if (!hosts)
        return state;
    state.replicaHosts = pick(
        *hosts,
        { { QStringLiteral("Server_id") }, { QStringLiteral("Host") }, { QStringLiteral("Port") } },
        { true, false, true });

    const auto wsrep = readGrid(c, galeraStatusStatement(), state.failure);
    if (!wsrep)
        return state;
    // Looks a status variable up in the one result already fetched, without another query. Nullopt
    // means the server did not list the name, which differs from a listed but empty value.
    const auto status = [&wsrep](const QString &name) -> std::optional<QString> {
        for (int r = 0; r < wsrep->rowCount(); ++r) {
            if (wsrep->columnCount() >= 2
                && wsrep->value(0, r).compare(name, Qt::CaseInsensitive) == 0)
                return wsrep->value(1, r);
        }
        return std::nullopt;
    };
    // A server built with the Galera hooks lists wsrep_ status without a provider: size 0.
    state.clusterSize = status(QStringLiteral("wsrep_cluster_size")).value_or(QString()).toInt();
    // Size 3 is enough by itself; at size 0 a provider name still marks a Galera node, so one that
    // has lost its cluster is shown too. A missing or unreadable size converts to 0.
    state.galera = state.clusterSize > 0
        || !status(QStringLiteral("wsrep_provider_name")).value_or(QString()).isEmpty();
    if (state.galera) {
        state.clusterStateUuid
            = status(QStringLiteral("wsrep_cluster_state_uuid")).value_or(QString());
        state.localState = status(QStringLiteral("wsrep_local_state_comment")).value_or(QString());
        const QString incoming
            = status(QStringLiteral("wsrep_incoming_addresses")).value_or(QString());
        // Empty parts are dropped, so "a,,b" gives two addresses and an empty text gives none.
        state.incomingAddresses = incoming.split(u',', Qt::SkipEmptyParts);
        ResultGrid &g = state.galeraStatus;
        g.fields.resize(2);
        g.fields[0].name = "Variable_name";
        g.fields[1].name = "Value";
        g.columns.resize(2);
        g.nulls.resize(2);
        // One row per listed name, whether or not the server reported it; an unreported one has an
        // empty text flagged as NULL.
        for (const QString &name : galeraStatusNames()) {
            const auto value = status(name);
            g.columns[0].append(name);
            g.columns[1].append(value.value_or(QString()));
            g.nulls[0].push_back(false);
            g.nulls[1].push_back(!value);
            ++g.rows;
        }
    }
    return state;
}

// The escaping covers what is inside the quotes, so the quotes are added after it; the statements
// below put the name in through here.
QString connectionNameLiteral(const QString &name)
{
    return u'\'' + MySQLAdmin::dbEscapeString(name) + u'\'';
}

QString startReplicaStatement(const QString &name)
{
    return QStringLiteral("START REPLICA ") + connectionNameLiteral(name);
}

QString stopReplicaStatement(const QString &name)
{
    return QStringLiteral("STOP REPLICA ") + connectionNameLiteral(name);
}

// The skip counter applies to the connection that default_master_connection names, so that is set
// first, and as a session variable it requires the statements to run on one server connection. The
// server refuses the counter while that replica's SQL thread runs, so it has to be stopped
// beforehand. The last statement starts the SQL thread alone, which then skips the event.
QStringList skipEventStatements(const QString &name)
{
    return { QStringLiteral("SET @@SESSION.default_master_connection = ")
                 + connectionNameLiteral(name),
             QStringLiteral("SET GLOBAL sql_slave_skip_counter = 1"),
             QStringLiteral("START REPLICA ") + connectionNameLiteral(name)
                 + QStringLiteral(" SQL_THREAD") };
}

// Nullopt means that all statements succeeded. The first failure ends the run and returns its
// error text; the statements before it have already taken effect and are not undone.
std::optional<QString> runInOrder(mysql::Connection &c, const QStringList &statements)
{
    for (const QString &statement : statements) {
        if (!c.query(statement.toUtf8()))
            return QString::fromUtf8(c.errorText());
        // A result set has to be fetched before the next query, or the client library reports
        // commands out of sync; its rows are not used.
        if (c.fieldCount() > 0)
            c.storeResult();
    }
    return std::nullopt;
}

} // namespace veldry::manager::db
