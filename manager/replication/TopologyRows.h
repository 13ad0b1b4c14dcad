#pragma once

#include "db/Replication.h"
#include "db/ServerEntry.h"

#include <QString>
#include <optional>
#include <vector>

// What the topology window shows for every entry of the server list: its role, lag and state,
// from what each entry's server said (or why it could not be asked). Pure functions, any thread.
namespace veldry::manager::replication {

// One entry's answer.
struct TopologyProbe
{
    bool reached = false;
    QString reason; // why not: the client library's text, or the refused statement's
    db::ReplicationState state;
};

struct TopologyRow
{
    QString server; // the entry's display name
    QString address; // host:port
    QString role; // "primary", "replica of ...", "Galera node of ...", "standalone"
    QString lag; // seconds behind, the largest of its connections; empty when it has none
    QString state;
    bool alert = false; // a replica stopped or lagging more than the limit, or unreachable
};

// Whether an entry's address is the one a replica names as its primary (or a primary as its
// replica): the same port (an empty one is 3306) and the same host, loopback names being one.
bool sameServer(const ServerEntry &entry, const QString &host, int port);

// The rows, one per entry in order; a missing probe (still asked) says so. `lagLimit` is the
// preference's seconds: a replica further behind is marked.
std::vector<TopologyRow> topologyRows(const std::vector<ServerEntry> &entries,
                                      const std::vector<std::optional<TopologyProbe>> &probes,
                                      int lagLimit);

} // namespace veldry::manager::replication
