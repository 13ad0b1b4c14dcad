// The topology window's rows from the servers' answers, without a server.

#include "replication/TopologyRows.h"

#include <gtest/gtest.h>

namespace veldry::test {

using namespace manager;
using namespace manager::replication;

namespace {

ServerEntry entry(const char *name, const char *host, const char *port)
{
    return { QString::fromLatin1(host), QStringLiteral("root"), QString(),
             QString::fromLatin1(name), QString::fromLatin1(port) };
}

db::ReplicaLink link(const char *name,
                     int port,
                     const char *io,
                     const char *sql,
                     std::optional<qlonglong> behind,
                     const char *sqlError = "")
{
    db::ReplicaLink l;
    l.name = QString::fromLatin1(name);
    l.primaryHost = QStringLiteral("127.0.0.1");
    l.primaryPort = port;
    l.ioRunning = QString::fromLatin1(io);
    l.sqlRunning = QString::fromLatin1(sql);
    l.secondsBehind = behind;
    l.lastSqlError = QString::fromLatin1(sqlError);
    return l;
}

TopologyProbe replicaOf(std::vector<db::ReplicaLink> links)
{
    TopologyProbe p;
    p.reached = true;
    p.state.links = std::move(links);
    return p;
}

} // namespace

TEST(TopologyRows, AnAddressIsMatchedByPortAndHostWithLoopbackNamesAsOne)
{
    struct Case
    {
        const char *host, *port, *askedHost;
        int askedPort;
        bool same;
    };
    for (const Case c : { Case { "127.0.0.1", "3307", "127.0.0.1", 3307, true },
                          Case { "localhost", "3307", "127.0.0.1", 3307, true },
                          Case { "localhost", "", "127.0.0.1", 3306, true },
                          Case { "db.example", "3306", "DB.example", 3306, true },
                          Case { "db.example", "3306", "db.other", 3306, false },
                          Case { "127.0.0.1", "3307", "127.0.0.1", 3306, false } }) {
        EXPECT_EQ(
            sameServer(entry("x", c.host, c.port), QString::fromLatin1(c.askedHost), c.askedPort),
            c.same)
            << c.host << ":" << c.port << " vs " << c.askedHost << ":" << c.askedPort;
    }
}

TEST(TopologyRows, RolesLagAndWhatIsMarked)
{
    const std::vector<ServerEntry> entries {
        entry("Primary", "127.0.0.1", "4001"), entry("Lagging", "127.0.0.1", "4002"),
        entry("Broken", "127.0.0.1", "4003"),  entry("Gone", "127.0.0.1", "4004"),
        entry("Asked", "127.0.0.1", "4005"),   entry("Plain", "127.0.0.1", "4006"),
        entry("AtLimit", "127.0.0.1", "4007"),
    };
    TopologyProbe primary;
    primary.reached = true;
    primary.state.binlogOn = true;
    primary.state.replicaHosts.rows = 1;
    primary.state.replicaHosts.columns = { { "12" }, { "127.0.0.1" }, { "4002" } };
    primary.state.replicaHosts.nulls = { { false }, { false }, { false } };
    TopologyProbe gone;
    gone.reason = QStringLiteral("Can't connect to server on '127.0.0.1' (111)");
    TopologyProbe plain;
    plain.reached = true;
    const std::vector<std::optional<TopologyProbe>> probes {
        primary,
        replicaOf({ link("", 4001, "Yes", "Yes", 61) }),
        replicaOf({ link("p1", 4001, "Yes", "No", std::nullopt, "Duplicate entry '1'"),
                    link("p2", 9999, "Yes", "Yes", 0) }),
        gone,
        std::nullopt,
        plain,
        replicaOf({ link("", 4001, "Yes", "Yes", 60) }),
    };
    const auto rows = topologyRows(entries, probes, 60);
    ASSERT_EQ(rows.size(), entries.size());

    EXPECT_EQ(rows[0].role, "primary of Lagging");
    EXPECT_FALSE(rows[0].alert);

    EXPECT_EQ(rows[1].role, "replica of Primary");
    EXPECT_EQ(rows[1].lag, "61");
    EXPECT_TRUE(rows[1].alert); // past the limit

    // A primary the list does not hold is named by its address.
    EXPECT_EQ(rows[2].role, "replica of Primary (p1), 127.0.0.1:9999 (p2)");
    EXPECT_TRUE(rows[2].alert);
    EXPECT_TRUE(rows[2].state.contains("p1: IO Yes, SQL No: Duplicate entry '1'"));
    EXPECT_TRUE(rows[2].state.contains("p2: running"));
    EXPECT_EQ(rows[2].lag, "0");

    EXPECT_TRUE(rows[3].alert);
    EXPECT_EQ(rows[3].state, "unreachable: Can't connect to server on '127.0.0.1' (111)");

    EXPECT_EQ(rows[4].state, "asking...");
    EXPECT_FALSE(rows[4].alert);

    EXPECT_EQ(rows[5].role, "standalone");
    EXPECT_FALSE(rows[5].alert);

    EXPECT_EQ(rows[6].lag, "60");
    EXPECT_FALSE(rows[6].alert); // at the limit, not past it
}

TEST(TopologyRows, AServerThatRefusedTheFirstQuestionsHasNoRoleClaimed)
{
    // An account without the right to read the replica status: the reading stops there.
    const std::vector<ServerEntry> entries { entry("Denied", "127.0.0.1", "4001"),
                                             entry("Replica", "127.0.0.1", "4002") };
    TopologyProbe denied;
    denied.reached = true;
    denied.state.failure = QStringLiteral("Access denied; you need (at least one of) the SUPER, "
                                          "SLAVE MONITOR privilege(s) for this operation");
    // Refused after its replica connections were read: those stand.
    TopologyProbe replica = replicaOf({ link("", 4001, "Yes", "Yes", 0) });
    replica.state.failure = denied.state.failure;
    const auto rows = topologyRows(entries, { denied, replica }, 60);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].role, "unknown");
    EXPECT_TRUE(rows[0].alert);
    EXPECT_TRUE(rows[0].state.startsWith("ERROR: Access denied")) << rows[0].state.toStdString();
    EXPECT_EQ(rows[1].role, "replica of Denied");
    EXPECT_TRUE(rows[1].state.contains("ERROR: Access denied")) << rows[1].state.toStdString();
}

TEST(TopologyRows, GaleraNodesAreNamedByTheirClusterAndMarkedWhenNotSynced)
{
    const std::vector<ServerEntry> entries { entry("Node 1", "127.0.0.1", "5001"),
                                             entry("Node 2", "127.0.0.1", "5002"),
                                             entry("Other", "127.0.0.1", "5003") };
    const auto node = [](const char *uuid, int size, const char *state) {
        TopologyProbe p;
        p.reached = true;
        p.state.galera = true;
        p.state.clusterStateUuid = QString::fromLatin1(uuid);
        p.state.clusterSize = size;
        p.state.localState = QString::fromLatin1(state);
        return std::optional<TopologyProbe>(p);
    };
    const auto rows = topologyRows(
        entries,
        { node("c1", 2, "Synced"), node("c1", 2, "Donor/Desynced"), node("c2", 1, "Synced") }, 60);
    EXPECT_EQ(rows[0].role, "Galera node of Node 1, Node 2 (2 nodes)");
    EXPECT_FALSE(rows[0].alert);
    EXPECT_TRUE(rows[1].alert);
    EXPECT_EQ(rows[1].state, "Donor/Desynced");
    EXPECT_EQ(rows[2].role, "Galera node of Other (1 node)");
}

} // namespace veldry::test
