// The DBA panel's Replication entry against the servers of scripts/sandbox-replication.sh: what
// it shows of a primary, a multi-source replica and a plain server, and the start, stop and skip
// actions through their questions.

#include "DbaPanelFixture.h"

#include "db/ServerList.h"
#include "keyring/CredentialStore.h"
#include "prefs/PreferencesStore.h"
#include "shell/ManagerContext.h"
#include "support/ReplicationSandbox.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QMetaObject>
#include <QTest>

namespace veldry::test {

using manager::ManagerContext;
using manager::ServerList;

namespace {

// The row of databaseList that showReplication clicks. An entry added above Replication in that
// list moves it, and each test here would then open another view.
constexpr int ReplicationRow = 4;
// The values are row numbers in serverList, so they must follow the order of the add calls in
// SetUp: Primary is row 0, Multi row 3, Plain row 4.
enum Entry { Primary, Primary2, Replica, Multi, Plain };

} // namespace

// Each test drives the panel by its widgets' object names and, where an action changes something,
// asks the server itself through m_repl, so a wrong display can't vouch for itself. The servers
// outlive a single test: one that stops or breaks a connection brings it back to running, because
// others expect "Yes" from the start.
class ReplicationViewTest : public DbaPanelTest
{
protected:
    void SetUp() override
    {
        m_repl = ReplicationSandbox::fromEnvironment();
        // Never skipped: a set-up that failed fails here, saying why.
        ASSERT_TRUE(m_repl.error.isEmpty()) << m_repl.error.toStdString();
        m_sandbox = Sandbox::fromEnvironment();
        ASSERT_TRUE(m_sandbox) << "no sandbox server (run through scripts/test.sh)";
        // Home, shared preferences and credentials are replaced before the store is first used
        // below, so that the panel starts from the five servers added here.
        m_home = std::make_unique<ScratchHome>();
        prefs::PreferencesStore::resetShared();
        ManagerContext::setCredentials(std::make_unique<keyring::MemoryCredentialStore>());
        auto &store = ManagerContext::preferences();
        ServerList::registerDefaults(store);
        ServerList servers;
        // The braces fill the server entry by position: host, user, password, name, port. Plain is
        // reached through m_repl.host too; only its port and password come from m_sandbox.
        const auto add = [&](const QString &port, const char *name, const QString &password) {
            servers.add(
                { m_repl.host, QStringLiteral("root"), password, QString::fromLatin1(name), port });
        };
        add(m_repl.primaryPort, "Primary", m_repl.password);
        add(m_repl.primary2Port, "Primary 2", m_repl.password);
        add(m_repl.replicaPort, "Replica", m_repl.password);
        add(m_repl.multiPort, "Multi", m_repl.password);
        add(m_sandbox->port, "Plain", m_sandbox->password);
        // Saved before the panel is built, as the panel gets its servers from the store and not
        // from this local list.
        ASSERT_TRUE(servers.save(store, ManagerContext::credentials()).ok());
        m_panel = new manager::dba::MySQLDBAPanel;
        ASSERT_TRUE(m_panel->initWithServer(QStringLiteral("localhost")));
        // shown() relies on this: isVisible() is false for each child while the window itself is
        // not shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_panel));
    }

    // The server is clicked first, since the second click opens the entry for whichever server is
    // then selected.
    void showReplication(Entry entry)
    {
        clickRow("serverList", entry);
        clickRow("databaseList", ReplicationRow);
    }

    // A name that finds no widget fails the test here as well as returning false; otherwise a
    // misspelt name would satisfy EXPECT_FALSE(shown(...)).
    bool shown(const char *name) const
    {
        auto *w = m_panel->findChild<QWidget *>(QString::fromLatin1(name));
        EXPECT_TRUE(w) << name;
        return w && w->isVisible();
    }

    // The replica list's cell of connection `connection` and column `column`.
    QString replicaCell(const QString &connection, int column) const
    {
        // The row is looked up by name, so callers needn't care how the list is sorted. An absent
        // connection gives a text that equals no expected value, in place of a read at row -1.
        const int row = int(values("replReplicaList", 0).indexOf(connection));
        return row < 0 ? QStringLiteral("<no row>")
                       : list("replReplicaList")->model()->index(row, column).data().toString();
    }

    void selectConnection(const QString &connection)
    {
        // The default connection has an empty name, so "" is a valid argument and finds its row. A
        // failed assertion leaves only this helper; the calling test runs on.
        const int row = int(values("replReplicaList", 0).indexOf(connection));
        ASSERT_GE(row, 0) << connection.toStdString();
        list("replReplicaList")->selectRow(row);
    }

    // Whether both threads of `connection` run on the server at `port`, as the server says.
    QString threads(const QString &port, const QString &connection) const
    {
        // Columns 10 and 11, counted from 0, are the I/O and the SQL thread. For "p2" the
        // statement is SHOW REPLICA 'p2' STATUS and a running connection gives "Yes/Yes"; an empty
        // name asks for the default connection. The two halves come from two queries, so they are
        // not one instant.
        const QString name = connection.isEmpty() ? QString() : connection;
        return m_repl.scalar(port, "SHOW REPLICA '" + name + "' STATUS", 10) + u'/'
            + m_repl.scalar(port, "SHOW REPLICA '" + name + "' STATUS", 11);
    }

    // Refreshes the view until `done` holds, for up to 10 s.
    bool refreshUntil(const std::function<bool()> &done)
    {
        QElapsedTimer clock;
        clock.start();
        // The view is refreshed before each check, so `done` judges current rows, and it is asked
        // at least once. qWait keeps events running between tries.
        while (clock.elapsed() < 10000) {
            QMetaObject::invokeMethod(m_panel, "viewReplicationList");
            if (done())
                return true;
            QTest::qWait(200);
        }
        return false;
    }

    ReplicationSandbox m_repl;
};

TEST_F(ReplicationViewTest, ThePrimaryShowsItsBinaryLogAndItsTwoReplicas)
{
    showReplication(Primary);
    EXPECT_EQ(currentView(), "replicationWindow_");
    EXPECT_EQ(text("replResultsText"), "Replication on Primary");
    EXPECT_FALSE(shown("replReplicaList"));
    EXPECT_FALSE(shown("replNoneText"));
    EXPECT_TRUE(text("replBinlogText").startsWith("Binary log: on, server id 1"));
    // The whole list is compared, so the primary must still be on its first log file: a FLUSH LOGS
    // or a restart would add another.
    EXPECT_EQ(values("replBinlogList", 0), QStringList({ "primary-bin.000001" }));
    QStringList ids = values("replHostsList", 0);
    // The order in which the server lists its replicas is not part of the test. The ports below
    // are sorted as texts on both sides for the same reason.
    ids.sort();
    EXPECT_EQ(ids, QStringList({ "11", "12" }));
    QStringList ports = values("replHostsList", 2);
    ports.sort();
    QStringList expected { m_repl.replicaPort, m_repl.multiPort };
    expected.sort();
    EXPECT_EQ(ports, expected);
}

TEST_F(ReplicationViewTest, AMultiSourceReplicaShowsOneRowPerConnection)
{
    showReplication(Multi);
    ASSERT_TRUE(shown("replReplicaList"));
    EXPECT_EQ(values("replReplicaList", 0), QStringList({ "p1", "p2" }));
    EXPECT_EQ(replicaCell("p1", 2), m_repl.primaryPort);
    EXPECT_EQ(replicaCell("p2", 2), m_repl.primary2Port);
    // The port is a number: right-aligned as the grid aligns numbers.
    const QModelIndex port = list("replReplicaList")->model()->index(0, 2);
    // The role holds combined flags, so the horizontal one is masked out instead of comparing the
    // whole value.
    EXPECT_TRUE(port.data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
    EXPECT_EQ(replicaCell("p1", 3), "Yes");
    EXPECT_EQ(replicaCell("p2", 4), "Yes");
    // Without a binary log, a replica is no primary.
    EXPECT_FALSE(shown("replBinlogList"));
    EXPECT_FALSE(shown("replHostsList"));
}

TEST_F(ReplicationViewTest, AServerThatIsNoneOfTheseSaysSoInOneLine)
{
    showReplication(Plain);
    EXPECT_TRUE(shown("replNoneText"));
    EXPECT_EQ(text("replNoneText"),
              "This server is not a replica, has no binary log and is not a Galera node.");
    EXPECT_FALSE(shown("replReplicaList"));
    EXPECT_FALSE(shown("replHostsList"));
    EXPECT_FALSE(shown("replGaleraList"));
}

TEST_F(ReplicationViewTest, StopAndStartGoToTheServerAndConnectionTheQuestionNamed)
{
    showReplication(Multi);
    selectConnection("p2");
    // The call returns with the question still open, which is why the test can look the box up,
    // and later click elsewhere, before answering.
    QMetaObject::invokeMethod(m_panel, "viewReplicationDoStop");
    QMessageBox *alert = openAlert("stopReplicaAlert");
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->text().contains("\"p2\"")) << alert->text().toStdString();
    EXPECT_TRUE(alert->text().contains("\"Multi\" (127.0.0.1:" + m_repl.multiPort + ")"));
    // Cancel sends nothing.
    clickAlertButton(alert, "Cancel");
    EXPECT_EQ(threads(m_repl.multiPort, "p2"), "Yes/Yes");

    QMetaObject::invokeMethod(m_panel, "viewReplicationDoStop");
    alert = openAlert("stopReplicaAlert");
    ASSERT_TRUE(alert);
    // The browser moves on while the question is open: the answer still goes to Multi's p2.
    clickRow("serverList", Primary2);
    clickAlertButton(alert, "Stop");
    // Read without polling: STOP REPLICA returns once the threads have ended. p1 must be
    // untouched, as it shares the server.
    EXPECT_EQ(threads(m_repl.multiPort, "p2"), "No/No");
    EXPECT_EQ(threads(m_repl.multiPort, "p1"), "Yes/Yes");

    // The panel was left on Primary 2, so Multi has to be opened again before its rows can be
    // read.
    showReplication(Multi);
    EXPECT_EQ(replicaCell("p2", 3), "No");
    selectConnection("p2");
    QMetaObject::invokeMethod(m_panel, "viewReplicationDoStart");
    alert = openAlert("startReplicaAlert");
    ASSERT_TRUE(alert);
    clickAlertButton(alert, "Start");
    // Starting is polled because the server answers before the threads are up; the I/O thread must
    // first connect. Waiting for both columns also leaves p2 running for the tests that follow.
    EXPECT_TRUE(refreshUntil([&] { return replicaCell("p2", 4) == u"Yes"; }));
    EXPECT_TRUE(refreshUntil([&] { return replicaCell("p2", 3) == u"Yes"; }));
}

TEST_F(ReplicationViewTest, AfterTheListIsSortedTheQuestionNamesTheConnectionChosen)
{
    showReplication(Multi);
    // Two clicks on the connection column: p2 above p1.
    QHeaderView *header = list("replReplicaList")->horizontalHeader();
    // The signal is emitted directly, without a mouse event. The first emission sorts ascending
    // (p1, p2), the second descending (p2, p1).
    emit header->sectionClicked(0);
    emit header->sectionClicked(0);
    ASSERT_EQ(values("replReplicaList", 0), QStringList({ "p2", "p1" }));
    // With p2 now in row 0, an action that took the row number into the unsorted result would name
    // p1, and the other way round for row 1.
    for (const char *connection : { "p2", "p1" }) {
        selectConnection(QString::fromLatin1(connection));
        QMetaObject::invokeMethod(m_panel, "viewReplicationDoStop");
        QMessageBox *alert = openAlert("stopReplicaAlert");
        ASSERT_TRUE(alert);
        EXPECT_TRUE(alert->text().contains(u'"' + QString::fromLatin1(connection) + u'"'))
            << alert->text().toStdString();
        clickAlertButton(alert, "Cancel");
    }
    // A refresh keeps the order; Start still reaches the connection chosen, and only it.
    ASSERT_EQ(m_repl.exec(m_repl.multiPort, { "STOP REPLICA 'p1'" }), "");
    QMetaObject::invokeMethod(m_panel, "viewReplicationList");
    selectConnection("p1");
    QMetaObject::invokeMethod(m_panel, "viewReplicationDoStart");
    QMessageBox *alert = openAlert("startReplicaAlert");
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->text().contains("\"p1\"")) << alert->text().toStdString();
    clickAlertButton(alert, "Start");
    EXPECT_TRUE(refreshUntil([&] { return threads(m_repl.multiPort, "p1") == u"Yes/Yes"; }));
    EXPECT_EQ(threads(m_repl.multiPort, "p2"), "Yes/Yes");
}

TEST_F(ReplicationViewTest, ABrokenReplicaShowsItsSqlErrorAndIsRepairedBySkippingTheEvent)
{
    // OR REPLACE empties a table left by an earlier run, so that id 1 is free on the primary.
    ASSERT_EQ(m_repl.exec(m_repl.primaryPort,
                          { "CREATE DATABASE IF NOT EXISTS repl_view",
                            "CREATE OR REPLACE TABLE repl_view.conflict (id INT PRIMARY KEY)" }),
              "");
    // The replica has the table once it has caught up; a row of its own then conflicts.
    QElapsedTimer clock;
    clock.start();
    // An empty text means the query gave no value, as while the table is missing. An empty table
    // counts as "0", which is not an empty text and ends the wait.
    while (m_repl.scalar(m_repl.replicaPort, "SELECT COUNT(*) FROM repl_view.conflict").isEmpty()
           && clock.elapsed() < 10000)
        QTest::qWait(100);
    // The replica's row must come first. The primary then accepts its own id 1 and logs it, and
    // the replica's SQL thread stops on the key it already holds.
    ASSERT_EQ(m_repl.exec(m_repl.replicaPort, { "INSERT INTO repl_view.conflict VALUES (1)" }), "");
    ASSERT_EQ(m_repl.exec(m_repl.primaryPort, { "INSERT INTO repl_view.conflict VALUES (1)" }), "");

    showReplication(Replica);
    ASSERT_TRUE(refreshUntil([&] { return replicaCell("", 4) == u"No"; }));
    // Kept to check that the question quotes the same error the list shows.
    const QString error = replicaCell("", 9);
    EXPECT_TRUE(error.contains("Duplicate entry")) << error.toStdString();

    selectConnection("");
    QMetaObject::invokeMethod(m_panel, "viewReplicationDoSkip");
    QMessageBox *alert = openAlert("skipEventAlert");
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->text().contains("the default replica connection"));
    EXPECT_TRUE(alert->text().contains("\"Replica\""));
    EXPECT_TRUE(alert->informativeText().contains(error)) << alert->informativeText().toStdString();
    clickAlertButton(alert, "Skip Event");

    EXPECT_TRUE(refreshUntil([&] { return replicaCell("", 4) == u"Yes"; }));
    // Reads the rows of the refresh that showed "Yes", so the error must vanish together with the
    // stopped state.
    EXPECT_EQ(replicaCell("", 9), "");
    // Replication goes on after the skipped event.
    ASSERT_EQ(m_repl.exec(m_repl.primaryPort, { "INSERT INTO repl_view.conflict VALUES (2)" }), "");
    // The clock still counts from the first wait; without a restart the 10 s could already be used
    // up.
    clock.restart();
    while (m_repl.scalar(m_repl.replicaPort, "SELECT COUNT(*) FROM repl_view.conflict WHERE id = 2")
               != u"1"
           && clock.elapsed() < 10000)
        QTest::qWait(100);
    // Two rows: the replica's own id 1 and the replicated id 2. The skipped insert added nothing.
    EXPECT_EQ(m_repl.scalar(m_repl.replicaPort, "SELECT COUNT(*) FROM repl_view.conflict"), "2");
}

TEST_F(ReplicationViewTest, SkippingOnARunningConnectionShowsTheServersRefusal)
{
    showReplication(Multi);
    selectConnection("p1");
    QMetaObject::invokeMethod(m_panel, "viewReplicationDoSkip");
    QMessageBox *alert = openAlert("skipEventAlert");
    ASSERT_TRUE(alert);
    // The question is still asked when there is nothing to skip; it only says so, and the decision
    // is left to the server.
    EXPECT_TRUE(alert->informativeText().contains("no SQL error"));
    clickAlertButton(alert, "Skip Event");
    // The server rejects a skip while the replica threads run. Its message lands in the status
    // line, and the connection must keep running.
    EXPECT_TRUE(text("statusText").startsWith("ERROR: ")) << text("statusText").toStdString();
    EXPECT_EQ(threads(m_repl.multiPort, "p1"), "Yes/Yes");
}

} // namespace veldry::test
