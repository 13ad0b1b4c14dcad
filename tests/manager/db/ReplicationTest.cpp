// The replication reader and statements against the servers of scripts/sandbox-replication.sh.

#include "db/Replication.h"
#include "mysql/Connection.h"
#include "support/ReplicationSandbox.h"

#include <gtest/gtest.h>

namespace veldry::test {

using namespace manager::db;

namespace {

// The replication tests never skip: a set-up that failed fails them, saying why.
#define REPLICATION_OR_FAIL(var)                                                                   \
    const ReplicationSandbox var = ReplicationSandbox::fromEnvironment();                          \
    ASSERT_TRUE(var.error.isEmpty()) << var.error.toStdString()

// Each call opens a connection of its own. A failed connect is only an EXPECT, because ASSERT
// returns without a value and cannot be used in a function that returns one.
ReplicationState readAt(const ReplicationSandbox &sb, const QString &port)
{
    mysql::Connection c;
    EXPECT_TRUE(c.connect(sb.rootParams(port))) << c.errorText().constData();
    return readReplicationState(c);
}

} // namespace

TEST(ReplicationStatements, ConnectionNamesAreTheServersStringLiterals)
{
    struct Case
    {
        const char *name;
        const char *start;
    };
    // The backslash is doubled and the quote gets one of its own: a\' becomes a\\\' in the
    // statement. An empty name is still written out, as ''.
    for (const Case c : { Case { "", "START REPLICA ''" }, Case { "p1", "START REPLICA 'p1'" },
                          Case { "it's", "START REPLICA 'it\\'s'" },
                          Case { "a\\' OR 1; --", "START REPLICA 'a\\\\\\' OR 1; --'" } }) {
        EXPECT_EQ(startReplicaStatement(QString::fromUtf8(c.name)), QString::fromUtf8(c.start))
            << c.name;
    }
    EXPECT_EQ(stopReplicaStatement("p2"), "STOP REPLICA 'p2'");
    // The order matters: the skip counter applies to the session's default connection, so that has
    // to be p2 before the counter is set. Then only the SQL thread is started, as the skip
    // concerns applying events, not fetching them.
    EXPECT_EQ(
        skipEventStatements("p2"),
        QStringList({ "SET @@SESSION.default_master_connection = 'p2'",
                      "SET GLOBAL sql_slave_skip_counter = 1", "START REPLICA 'p2' SQL_THREAD" }));
}

TEST(ReplicationReader, RolesOfThePrimaryTheReplicasAndAPlainServer)
{
    REPLICATION_OR_FAIL(sb);
    const ReplicationState primary = readAt(sb, sb.primaryPort);
    EXPECT_TRUE(primary.failure.isEmpty()) << primary.failure.toStdString();
    EXPECT_TRUE(primary.isPrimary());
    EXPECT_FALSE(primary.isReplica());
    EXPECT_TRUE(primary.binlogOn);
    EXPECT_EQ(primary.serverId, "1");
    EXPECT_EQ(primary.binlogStatus.rowCount(), 1);
    // The ids are sorted so that the check does not depend on the order in which the server lists
    // its replicas.
    QStringList ids;
    for (int r = 0; r < primary.replicaHosts.rowCount(); ++r)
        ids << primary.replicaHosts.value(HostServerId, r);
    ids.sort();
    EXPECT_EQ(ids, QStringList({ "11", "12" }));

    // This server replicates over two links but has no binary log, so it must not count as a
    // primary.
    const ReplicationState multi = readAt(sb, sb.multiPort);
    ASSERT_EQ(multi.links.size(), 2u);
    EXPECT_FALSE(multi.binlogOn);
    EXPECT_FALSE(multi.isPrimary());
    for (const ReplicaLink &l : multi.links) {
        // The expected port is chosen by link name, so the order of the links does not matter; a
        // name other than p1 is held to the second primary.
        const QString expected = l.name == u"p1" ? sb.primaryPort : sb.primary2Port;
        EXPECT_EQ(QString::number(l.primaryPort), expected) << l.name.toStdString();
        EXPECT_TRUE(l.running()) << l.name.toStdString();
    }
    // The port column is typed as a number (sorted and aligned as one).
    EXPECT_EQ(multi.replicas.fields[ReplicaPrimaryPort].type, 8);
    EXPECT_EQ(multi.replicas.columnCount(), int(ReplicaColumnCount));

    const ReplicationState replica = readAt(sb, sb.replicaPort);
    ASSERT_EQ(replica.links.size(), 1u);
    // The default connection has an empty name.
    EXPECT_EQ(replica.links[0].name, "");
    EXPECT_TRUE(replica.isPrimary()); // it writes a binary log of its own

    // A server with a Galera-capable build but no provider is no Galera node.
    EXPECT_FALSE(primary.galera);
    EXPECT_TRUE(primary.galeraStatus.rowCount() == 0);
}

TEST(ReplicationReader, AQuotedConnectionNameReachesTheServerWhole)
{
    REPLICATION_OR_FAIL(sb);
    mysql::Connection c;
    ASSERT_TRUE(c.connect(sb.rootParams(sb.sparePort)));
    // No such connection: the server names the one it was asked about, quote and all.
    const auto refusal = runInOrder(c, { stopReplicaStatement("it's; STOP ALL SLAVES") });
    // A value here is the server's refusal text; it has to be there before the next line reads it.
    ASSERT_TRUE(refusal);
    EXPECT_TRUE(refusal->contains("it's; STOP ALL SLAVES")) << refusal->toStdString();
}

TEST(ReplicationReader, AGaleraNodeShowsItsCluster)
{
    const ReplicationSandbox sb = ReplicationSandbox::fromEnvironment();
    // Unlike the tests that use REPLICATION_OR_FAIL, this one may skip: without a Galera port it
    // gives the sandbox's own reason.
    if (sb.galeraPorts.isEmpty())
        GTEST_SKIP() << sb.galeraSkip.toStdString();
    const ReplicationState node = readAt(sb, sb.galeraPorts.first());
    EXPECT_TRUE(node.galera);
    EXPECT_EQ(node.clusterSize, 3);
    EXPECT_EQ(node.localState, "Synced");
    EXPECT_FALSE(node.clusterStateUuid.isEmpty());
    EXPECT_EQ(node.incomingAddresses.size(), 3);
    EXPECT_TRUE(node.incomingAddresses.contains("127.0.0.1:" + sb.galeraPorts.first()));
    ASSERT_EQ(node.galeraStatus.rowCount(), galeraStatusNames().size());
    // Cells are addressed column first: column 0 holds the status name and column 1 its value, so
    // (1, 0) is the size of the cluster.
    EXPECT_EQ(node.galeraStatus.value(0, 0), "wsrep_cluster_size");
    EXPECT_EQ(node.galeraStatus.value(1, 0), "3");
}

} // namespace veldry::test
