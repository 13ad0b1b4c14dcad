// The replication topology window against the servers of scripts/sandbox-replication.sh.

#include "replication/ReplicationTopologyController.h"

#include "db/ServerList.h"
#include "keyring/CredentialStore.h"
#include "mysql/Connection.h"
#include "prefs/PreferencesStore.h"
#include "shell/ManagerContext.h"
#include "support/ReplicationSandbox.h"
#include "support/Sandbox.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>
#include <map>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace veldry::test {

using manager::ManagerContext;
using manager::ServerEntry;
using manager::ServerList;
using manager::replication::ReplicationTopologyController;

namespace {

// A port that takes connections and never says a word: a client waits for the greeting until its
// time-out.
class SilentPort
{
public:
    SilentPort()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), n) == 0
            && ::listen(m_fd, 16) == 0
            && ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &n) == 0)
            m_port = ntohs(a.sin_port);
    }
    ~SilentPort()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    QString port() const { return QString::number(m_port); }

private:
    int m_fd = -1;
    int m_port = 0;
};

} // namespace

class TopologyWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_repl = ReplicationSandbox::fromEnvironment();
        ASSERT_TRUE(m_repl.error.isEmpty()) << m_repl.error.toStdString();
        m_home = std::make_unique<ScratchHome>();
        prefs::PreferencesStore::resetShared();
        ManagerContext::setCredentials(std::make_unique<keyring::MemoryCredentialStore>());
        ServerList::registerDefaults(ManagerContext::preferences());
    }
    void TearDown() override
    {
        delete m_window;
        mysql::setDefaultConnectTimeout(m_oldTimeout);
        prefs::PreferencesStore::resetShared();
        m_home.reset();
    }

    void open(const std::vector<std::pair<QString, QString>> &namesAndPorts)
    {
        ServerList servers;
        for (const auto &[name, port] : namesAndPorts)
            servers.add({ m_repl.host, QStringLiteral("root"), m_repl.password, name, port });
        ASSERT_TRUE(
            servers.save(ManagerContext::preferences(), ManagerContext::credentials()).ok());
        m_window = new ReplicationTopologyController;
        ASSERT_TRUE(m_window->initWithServer(QStringLiteral("localhost")));
    }

    // Shows the window and waits for its first round.
    void showAndWait(int seconds = 15)
    {
        QSignalSpy refreshed(m_window, &ReplicationTopologyController::refreshed);
        QMetaObject::invokeMethod(m_window, "activateDoc");
        ASSERT_TRUE(refreshed.wait(seconds * 1000));
    }

    QString cell(int row, int column) const
    {
        auto *list = m_window->findChild<QTableView *>(QStringLiteral("topologyList"));
        return list ? list->model()->index(row, column).data().toString() : QString();
    }
    bool marked(int row) const
    {
        auto *list = m_window->findChild<QTableView *>(QStringLiteral("topologyList"));
        return list->model()->index(row, 0).data(ReplicationTopologyController::AlertRole).toBool();
    }

    ReplicationSandbox m_repl;
    std::unique_ptr<ScratchHome> m_home;
    ReplicationTopologyController *m_window = nullptr;
    int m_oldTimeout = mysql::defaultConnectTimeout();
};

TEST_F(TopologyWindowTest, EveryEntryWithItsRoleAndTheUnreachableOneSaysWhy)
{
    open({ { "Primary", m_repl.primaryPort },
           { "Primary 2", m_repl.primary2Port },
           { "Replica", m_repl.replicaPort },
           { "Multi", m_repl.multiPort },
           { "Nowhere", QStringLiteral("1") } });
    showAndWait();
    using C = ReplicationTopologyController;
    EXPECT_TRUE(cell(0, C::RoleColumn).startsWith("primary of "))
        << cell(0, C::RoleColumn).toStdString();
    EXPECT_TRUE(cell(0, C::RoleColumn).contains("Replica"));
    EXPECT_TRUE(cell(0, C::RoleColumn).contains("Multi"));
    EXPECT_EQ(cell(1, C::RoleColumn), "primary of Multi");
    EXPECT_EQ(cell(2, C::RoleColumn), "replica of Primary");
    EXPECT_EQ(cell(3, C::RoleColumn), "replica of Primary (p1), Primary 2 (p2)");
    EXPECT_EQ(cell(2, C::LagColumn), "0");
    EXPECT_FALSE(marked(2));
    EXPECT_TRUE(cell(4, C::StateColumn).startsWith("unreachable: Can't connect"))
        << cell(4, C::StateColumn).toStdString();
    EXPECT_TRUE(marked(4));
}

TEST_F(TopologyWindowTest, AStoppedReplicaIsMarkedAndAServerThatNeverAnswersDelaysNoOther)
{
    mysql::setDefaultConnectTimeout(3);
    const SilentPort silent;
    open({ { "Silent", silent.port() },
           { "Primary", m_repl.primaryPort },
           { "Replica", m_repl.replicaPort } });
    ASSERT_EQ(m_repl.exec(m_repl.replicaPort, { "STOP REPLICA SQL_THREAD" }), "");
    std::map<int, qint64> answeredAfter;
    QElapsedTimer clock;
    QObject::connect(m_window, &ReplicationTopologyController::entryUpdated, m_window,
                     [&](int entry) { answeredAfter[entry] = clock.elapsed(); });
    clock.start();
    showAndWait();
    m_repl.exec(m_repl.replicaPort, { "START REPLICA SQL_THREAD" });
    ASSERT_EQ(answeredAfter.size(), 3u);
    EXPECT_LT(answeredAfter[1], 1500);
    EXPECT_LT(answeredAfter[2], 1500);
    EXPECT_GE(answeredAfter[0], 2500); // its own time-out
    using C = ReplicationTopologyController;
    EXPECT_TRUE(marked(2));
    EXPECT_EQ(cell(2, C::StateColumn), "IO Yes, SQL No");
    EXPECT_TRUE(cell(0, C::StateColumn).startsWith("unreachable: "));
}

TEST_F(TopologyWindowTest, NothingIsAskedWhileTheWindowIsHidden)
{
    open({ { "Primary", m_repl.primaryPort } });
    QSignalSpy updated(m_window, &ReplicationTopologyController::entryUpdated);
    m_window->show();
    ASSERT_TRUE(updated.wait(5000));
    m_window->hide();
    updated.clear();
    QTest::qWait(ReplicationTopologyController::RefreshSeconds * 1000 + 1500);
    EXPECT_EQ(updated.count(), 0);
    // Shown again, it asks at once.
    m_window->show();
    EXPECT_TRUE(updated.wait(5000));
}

TEST_F(TopologyWindowTest, AGaleraNodeTakenDownShowsWithinFifteenSeconds)
{
    if (m_repl.galeraPorts.size() != 3)
        GTEST_SKIP() << m_repl.galeraSkip.toStdString();
    open({ { "Node 1", m_repl.galeraPorts[0] },
           { "Node 2", m_repl.galeraPorts[1] },
           { "Node 3", m_repl.galeraPorts[2] } });
    showAndWait();
    using C = ReplicationTopologyController;
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(cell(r, C::RoleColumn), "Galera node of Node 1, Node 2, Node 3 (3 nodes)") << r;

    ASSERT_EQ(m_repl.exec(m_repl.galeraPorts[2], { "SHUTDOWN" }), "");
    QElapsedTimer clock;
    clock.start();
    bool seen = false;
    while (!seen && clock.elapsed() < 15000) {
        QTest::qWait(200);
        seen = cell(2, C::StateColumn).startsWith("unreachable: ")
            && cell(0, C::RoleColumn) == "Galera node of Node 1, Node 2 (2 nodes)";
    }
    EXPECT_TRUE(seen) << cell(2, C::StateColumn).toStdString() << " / "
                      << cell(0, C::RoleColumn).toStdString();
    // The cluster has its third node back for whatever runs next.
    EXPECT_EQ(QProcess::execute(m_repl.galeraStart, { QStringLiteral("3") }), 0);
}

} // namespace veldry::test
