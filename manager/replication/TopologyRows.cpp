/*
 * Turns server entries and their probe results into the text rows of the topology table, without
 * connections or widgets of its own. topologyRows() yields one row per entry in the same order, so
 * a row's index is also its entry's index. For a reached server the roles are tested in a fixed
 * order, replica first, then Galera node, then primary, and the state phrases gathered on the way
 * are joined at the end. Host and port pairs reported by servers are turned back into display
 * names through sameServer().
 */
#include "TopologyRows.h"

#include "db/ConnectionOptions.h"

#include <QStringList>

namespace veldry::manager::replication {

namespace {

bool isLoopback(const QString &host)
{
    // An empty host counts as local, in line with addressOf(), which shows it as localhost. The
    // "127." prefix also takes in addresses such as 127.0.1.1.
    return host.isEmpty() || host.compare(u"localhost", Qt::CaseInsensitive) == 0
        || host.startsWith(u"127.") || host == u"::1";
}

QString addressOf(const ServerEntry &entry)
{
    return (entry.host.isEmpty() ? QStringLiteral("localhost") : entry.host) + u':'
        + (entry.port.isEmpty() ? QStringLiteral("3306") : entry.port);
}

// The display name of the entry at host:port, or the address itself when the list has none.
QString nameAt(const std::vector<ServerEntry> &entries, const QString &host, int port)
{
    // The first match wins, so when two entries lead to the same server, the name of the earlier
    // one is shown.
    for (const ServerEntry &e : entries) {
        if (sameServer(e, host, port))
            return e.displayName;
    }
    return host + u':' + QString::number(port);
}

} // namespace

bool sameServer(const ServerEntry &entry, const QString &host, int port)
{
    int entryPort = db::convertPort(entry.port);
    // A converted port of 0 stands for the default, the same 3306 that addressOf() shows for an
    // empty port. Such an entry matches port 3306 but not 3307.
    if (entryPort == 0)
        entryPort = 3306;
    if (entryPort != port)
        return false;
    if (isLoopback(entry.host) && isLoopback(host))
        return true;
    return entry.host.compare(host, Qt::CaseInsensitive) == 0;
}

std::vector<TopologyRow> topologyRows(const std::vector<ServerEntry> &entries,
                                      const std::vector<std::optional<TopologyProbe>> &probes,
                                      int lagLimit)
{
    std::vector<TopologyRow> rows;
    for (size_t i = 0; i < entries.size(); ++i) {
        const ServerEntry &entry = entries[i];
        TopologyRow row;
        row.server = entry.displayName;
        row.address = addressOf(entry);
        // The list of probes may be shorter than the list of entries; an entry beyond its end is
        // treated as not answered yet.
        const std::optional<TopologyProbe> &probe = i < probes.size() ? probes[i] : std::nullopt;
        if (!probe) {
            row.state = QStringLiteral("asking...");
            rows.push_back(row);
            continue;
        }
        if (!probe->reached) {
            row.role = QStringLiteral("unknown");
            row.state = QStringLiteral("unreachable: ") + probe->reason;
            row.alert = true;
            rows.push_back(row);
            continue;
        }
        const db::ReplicationState &s = probe->state;
        QStringList states;
        // Tested before Galera, so a cluster node that also replicates from elsewhere is shown as
        // a replica.
        if (s.isReplica()) {
            QStringList primaries;
            std::optional<qlonglong> lag;
            for (const db::ReplicaLink &link : s.links) {
                QString primary = nameAt(entries, link.primaryHost, link.primaryPort);
                if (!link.name.isEmpty())
                    primary += QStringLiteral(" (") + link.name + u')';
                primaries << primary;
                // The row shows the largest lag of its links, skipping links that report none: 5,
                // none and 40 give 40. If no link reports one, the lag stays empty.
                if (link.secondsBehind && (!lag || *link.secondsBehind > *lag))
                    lag = link.secondsBehind;
                const QString prefix
                    = link.name.isEmpty() ? QString() : link.name + QStringLiteral(": ");
                if (link.running()) {
                    states << prefix + QStringLiteral("running");
                } else {
                    // One link that is not running is enough to mark the whole row, even when the
                    // others run.
                    row.alert = true;
                    QString words = prefix + QStringLiteral("IO ") + link.ioRunning
                        + QStringLiteral(", SQL ") + link.sqlRunning;
                    // When both threads left an error, the SQL one is shown; the IO error appears
                    // only if there is no SQL error.
                    const QString error
                        = !link.lastSqlError.isEmpty() ? link.lastSqlError : link.lastIoError;
                    if (!error.isEmpty())
                        words += QStringLiteral(": ") + error;
                    states << words;
                }
            }
            row.role = QStringLiteral("replica of ") + primaries.join(QStringLiteral(", "));
            if (lag) {
                row.lag = QString::number(*lag);
                // The limit itself is still allowed: with 60, a lag of 60 is not marked and 61 is.
                // A limit of 0 or less turns this check off.
                if (lagLimit > 0 && *lag > lagLimit)
                    row.alert = true;
            }
        } else if (s.galera) {
            // The cluster is named by the entries whose nodes report the same cluster state.
            QStringList members;
            // The names cover only entries that have answered, this one included, while the size
            // is the server's own figure. A cluster of three with two entries listed reads "Galera
            // node of a, b (3 nodes)".
            for (size_t j = 0; j < entries.size(); ++j) {
                const auto &other = j < probes.size() ? probes[j] : std::nullopt;
                if (other && other->reached && other->state.galera
                    && other->state.clusterStateUuid == s.clusterStateUuid)
                    members << entries[j].displayName;
            }
            row.role = QStringLiteral("Galera node of ") + members.join(QStringLiteral(", "))
                + QStringLiteral(" (") + QString::number(s.clusterSize)
                + (s.clusterSize == 1 ? QStringLiteral(" node)") : QStringLiteral(" nodes)"));
            states << s.localState;
            if (s.localState != u"Synced")
                row.alert = true;
        } else if (s.replicaHosts.rowCount() > 0) {
            QStringList replicas;
            // A port that does not read as a number becomes 0. No entry matches that, so the host
            // is shown followed by ":0".
            for (int r = 0; r < s.replicaHosts.rowCount(); ++r)
                replicas << nameAt(entries, s.replicaHosts.value(db::HostName, r),
                                   s.replicaHosts.value(db::HostPort, r).toInt());
            row.role = QStringLiteral("primary of ") + replicas.join(QStringLiteral(", "));
        } else if (!s.failure.isEmpty()) {
            // The reading stopped at a refusal: whatever was not read may have been a role.
            row.role = QStringLiteral("unknown");
            row.alert = true;
        } else {
            row.role = s.binlogOn ? QStringLiteral("primary (no replica connected)")
                                  : QStringLiteral("standalone");
        }
        // The replica branch hides that a server feeds replicas of its own, so their number is
        // added to the state.
        if (s.isReplica() && s.replicaHosts.rowCount() > 0)
            states << QStringLiteral("also primary of ")
                    + QString::number(s.replicaHosts.rowCount());
        // A failure does not undo a role found above; the error is added to whatever the state
        // already says.
        if (!s.failure.isEmpty())
            states << QStringLiteral("ERROR: ") + s.failure;
        // Primaries and standalone servers have added no phrase so far, so without a failure they
        // read as running.
        if (states.isEmpty())
            states << QStringLiteral("running");
        // A replica with one unnamed running link and two replicas of its own reads "running; also
        // primary of 2".
        row.state = states.join(QStringLiteral("; "));
        rows.push_back(row);
    }
    return rows;
}

} // namespace veldry::manager::replication
