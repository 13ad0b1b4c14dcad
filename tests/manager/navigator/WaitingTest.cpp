// The navigator waiting: on a server that accepts the connection and never answers (the connect
// time-out, the Stop button, input made during the wait), on a keyring, and on an edit.
#include "NavigatorFixture.h"

#include "keyring/CredentialStore.h"
#include "mysql/MysqlTypes.h"
#include "shell/DbOperation.h"
#include "shell/ManagerContext.h"
#include "db/ServerList.h"
#include "support/SilentKeyring.h"
#include "support/SilentListener.h"
#include "ui/BlockingCall.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <csignal>

using namespace veldry;
using namespace veldry::test;
using manager::ManagerContext;
using manager::navigator::DataViewController;

namespace {

class ConnectTimeout
{
public:
    explicit ConnectTimeout(int seconds)
        : m_old(mysql::defaultConnectTimeout())
    {
        mysql::setDefaultConnectTimeout(seconds);
    }
    ~ConnectTimeout() { mysql::setDefaultConnectTimeout(m_old); }

private:
    int m_old;
};

} // namespace

class NavigatorWaitTest : public NavigatorTest
{
protected:
    void SetUp() override
    {
        NavigatorTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_NE(m_listener.port(), 0u);
        manager::ServerList servers = manager::ServerList::loadShared();
        servers.add({ "127.0.0.1", "root", "pw", "Silent", QString::number(m_listener.port()) });
        ASSERT_TRUE(
            servers.save(ManagerContext::preferences(), ManagerContext::credentials()).ok());
        openNavigator();
        m_nav->show();
        ASSERT_EQ(listValues("serverList").value(2), "Silent");
    }

    SilentListener m_listener;
};

TEST_F(NavigatorWaitTest, SilentServerGivesUpAfterTheConnectTimeout)
{
    ConnectTimeout timeout(1);
    QElapsedTimer t;
    t.start();
    selectRow("serverList", 2);
    const qint64 waited = t.elapsed();
    EXPECT_EQ(text("statusText"), "Login failed. Check preferences.");
    EXPECT_GE(waited, 900);
    EXPECT_LT(waited, 4000);
    EXPECT_TRUE(listValues("databaseList").isEmpty());
    EXPECT_FALSE(button("stopButton")->isVisible());
}

TEST_F(NavigatorWaitTest, StopEndsTheWaitAtOnceAndClicksMadeMeanwhileReachNothing)
{
    ConnectTimeout timeout(20);
    QPushButton *stop = button("stopButton");
    QPushButton *viewFilter = button("viewFilterButton");
    ASSERT_FALSE(stop->isVisible());
    ASSERT_FALSE(viewFilter->isChecked());

    bool stopShown = false;
    QElapsedTimer sinceStop;
    // During the wait: a click on another control, then Stop.
    QTimer::singleShot(300, m_nav, [&] {
        stopShown = stop->isVisible();
        QTest::mouseClick(viewFilter, Qt::LeftButton);
        QTest::mouseClick(
            list("serverList")->viewport(), Qt::LeftButton, {},
            list("serverList")->visualRect(list("serverList")->model()->index(0, 0)).center());
    });
    QTimer::singleShot(600, m_nav, [&] {
        sinceStop.start();
        QTest::mouseClick(stop, Qt::LeftButton);
    });
    QElapsedTimer t;
    t.start();
    selectRow("serverList", 2);
    ASSERT_TRUE(sinceStop.isValid()) << "the wait ended before Stop was clicked";
    EXPECT_LT(sinceStop.elapsed(), 500);
    EXPECT_LT(t.elapsed(), 3000);
    EXPECT_TRUE(stopShown);
    EXPECT_EQ(text("statusText"), "Stopped.");
    EXPECT_FALSE(stop->isVisible());
    EXPECT_TRUE(listValues("databaseList").isEmpty());

    // The clicks made during the wait were dropped, not kept for later.
    QTest::qWait(200);
    EXPECT_FALSE(viewFilter->isChecked());
    EXPECT_EQ(list("serverList")->selectionModel()->selectedRows().value(0).row(), 2);
    EXPECT_EQ(text("statusText"), "Stopped.");

    // The window is usable again.
    QTest::mouseClick(viewFilter, Qt::LeftButton);
    EXPECT_TRUE(viewFilter->isChecked());
}


TEST_F(NavigatorTest, AKeyringThatNeverAnswersShowsItsWaitInTheNavigatorAndIsStopped)
{
    auto keyring = std::make_unique<SilentKeyring>();
    SilentKeyring *silent = keyring.get();
    ManagerContext::setCredentials(std::move(keyring));
    // Opening and refreshing each read the list once: one wait each, shown in the window.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        silent->reads = 0;
        silent->stopShown = false;
        silent->textDuringWait.clear();
        if (round == 0)
            openNavigator();
        else
            m_nav->menuRefresh();
        EXPECT_EQ(silent->reads, 1);
        EXPECT_TRUE(silent->stopShown);
        EXPECT_EQ(silent->textDuringWait, "Waiting for the keyring...");
        EXPECT_GE(silent->waitedMs, 0);
        EXPECT_LT(silent->waitedMs, 2000);
        EXPECT_TRUE(button("stopButton")->isHidden());
        EXPECT_EQ(listValues("serverList"), (QStringList { "Sandbox", "Wrong Password" }));
    }
}

// Stop while the server runs an edit's update. A statement the server ended leaves the row and
// the grid as they were; one the server may still be running must not be made behind the grid's
// back, and the status says that the server did not confirm it.
TEST_F(NavigatorTest, StopDuringAnEditLeavesTheGridAsTheServerHoldsIt)
{
    ASSERT_TRUE(m_sandbox->createAccount("nav_stop", "pw-stop"));
    const auto restore
        = qScopeGuard([this] { m_sandbox->exec({ "drop user if exists 'nav_stop'@'%'" }); });
    manager::ServerList servers = manager::ServerList::loadShared();
    servers.setField(0, manager::ServerField::User, "nav_stop");
    servers.setField(0, manager::ServerField::Password, "pw-stop");
    ASSERT_TRUE(servers.save(ManagerContext::preferences(), ManagerContext::credentials()).ok());

    struct Case
    {
        bool killable; // false: the account may hold one connection only, so no kill gets in
        QString status;
    } cases[] = {
        { true, manager::DbOperation::stoppedText() },
        { false, manager::navigator::DataViewController::changeUnconfirmedText() },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.killable);
        ASSERT_TRUE(recreate("slow", "(id int primary key, v varchar(20))", { "(1,'old')" }));
        ASSERT_TRUE(m_sandbox->exec(
            { "create trigger nav_t.slow_bu before update on nav_t.slow for each row "
              "set new.v = concat(new.v, if(sleep(1.5) = 0, '', ''))",
              "alter user 'nav_stop'@'%' with max_user_connections 0" }));
        delete m_nav.data();
        openNavigator();
        ASSERT_TRUE(openTable("slow"));
        // Limited once the table is open: its reads follow each other faster than the server
        // ends the sessions before.
        ASSERT_TRUE(m_sandbox->exec({ QStringLiteral("alter user 'nav_stop'@'%' with "
                                                     "max_user_connections %1")
                                          .arg(c.killable ? 0 : 1) }));
        ASSERT_EQ(m_sandbox->openConnectionsOf("nav_stop"), 0);
        QWidget *editor = openEditor(0, 1);
        ASSERT_TRUE(editor);
        QTest::keyClick(editor, Qt::Key_End);
        QTest::keyClicks(editor, "X");
        QTimer::singleShot(400, m_nav.data(),
                           [this] { QTest::mouseClick(button("stopButton"), Qt::LeftButton); });
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_LT(clock.elapsed(), 1300) << "Stop did not end the wait";
        EXPECT_EQ(text("statusText"), c.status);
        EXPECT_EQ(cell(0, 1), "old");
        // Once the server is done with the statement (it shows under the trigger's definer).
        QString running;
        for (int i = 0; i < 60; ++i) {
            running = m_sandbox->scalar("select count(*) from information_schema.processlist "
                                        "where info like 'update `nav_t`.`slow`%'");
            if (running == "0")
                break;
            QTest::qWait(50);
        }
        EXPECT_EQ(running, "0");
        EXPECT_EQ(m_sandbox->scalar("select v from nav_t.slow"), "old");
    }
}

// Stop while the server runs an edit's update on a table without transactions: the server's kill
// ends the statement after the row was changed (here in an after-update trigger), and nothing
// takes it back. The status must not say the change was stopped as if it never happened.
TEST_F(NavigatorTest, StopOfAnEditOnATableWithoutTransactionsSaysItMayHaveHappened)
{
    struct Case
    {
        const char *engine;
        QString status;
        QString server;
    } cases[] = {
        { "MyISAM", manager::navigator::DataViewController::changeUnconfirmedText(), "new" },
        { "InnoDB", manager::DbOperation::stoppedText(), "old" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.engine);
        ASSERT_TRUE(recreate("slow_after",
                             QStringLiteral("(id int primary key, v varchar(20)) engine=%1")
                                 .arg(QLatin1String(c.engine)),
                             { "(1,'old')" }));
        ASSERT_TRUE(m_sandbox->exec({ "create trigger nav_t.slow_after_au after update on "
                                      "nav_t.slow_after for each row set @x = sleep(1.5)" }));
        delete m_nav.data();
        openNavigator();
        ASSERT_TRUE(openTable("slow_after"));
        QTimer::singleShot(400, m_nav.data(),
                           [this] { QTest::mouseClick(button("stopButton"), Qt::LeftButton); });
        EXPECT_FALSE(editCell(0, 1, "new"));
        EXPECT_EQ(text("statusText"), c.status);
        EXPECT_EQ(cell(0, 1), "old");
        QString running;
        for (int i = 0; i < 60; ++i) {
            running = m_sandbox->scalar("select count(*) from information_schema.processlist "
                                        "where info like 'update `nav_t`.`slow_after`%'");
            if (running == "0")
                break;
            QTest::qWait(50);
        }
        EXPECT_EQ(running, "0");
        EXPECT_EQ(m_sandbox->scalar("select v from nav_t.slow_after"), c.server);
    }
}

// The same for a new row: an insert the server killed after a table without transactions took
// the row is there, and a second Save would add it again.
TEST_F(NavigatorTest, StopOfAnInsertOnATableWithoutTransactionsSaysItMayHaveHappened)
{
    struct Case
    {
        const char *engine;
        QString status;
        QString rows;
    } cases[] = {
        { "MyISAM", manager::DbOperation::stoppedUnconfirmedText(), "1" },
        { "InnoDB", manager::DbOperation::stoppedText(), "0" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.engine);
        ASSERT_TRUE(recreate("slow_add",
                             QStringLiteral("(id int auto_increment primary key, v varchar(20)) "
                                            "engine=%1")
                                 .arg(QLatin1String(c.engine))));
        ASSERT_TRUE(m_sandbox->exec({ "create trigger nav_t.slow_add_ai after insert on "
                                      "nav_t.slow_add for each row set @x = sleep(1.5)" }));
        delete m_nav.data();
        openNavigator();
        ASSERT_TRUE(openTable("slow_add"));
        m_nav->addRecord();
        ASSERT_TRUE(editCell(0, 1, "new"));
        QTimer::singleShot(400, m_nav.data(),
                           [this] { QTest::mouseClick(button("stopButton"), Qt::LeftButton); });
        m_nav->addRecordSave();
        EXPECT_TRUE(m_nav->isAddingRecord());
        EXPECT_EQ(text("statusText"), c.status);
        QString running;
        for (int i = 0; i < 60; ++i) {
            running = m_sandbox->scalar("select count(*) from information_schema.processlist "
                                        "where info like 'insert into `nav_t`.`slow_add`%'");
            if (running == "0")
                break;
            QTest::qWait(50);
        }
        EXPECT_EQ(running, "0");
        EXPECT_EQ(m_sandbox->scalar("select count(*) from nav_t.slow_add"), c.rows);
    }
}

// A delete that the server did not confirm, and a server that then stops answering: the reads
// after the delete give up, and the status must still say that the delete may have been made
// (a read's own failure would read as if the delete had been stopped before it was sent).
TEST_F(NavigatorTest, AnUnconfirmedDeleteStaysSaidWhenTheReadsAfterItFail)
{
    QFile pidFile(qEnvironmentVariable("VELDRY_SANDBOX_DIR") + "/mysqld.pid");
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const pid_t server = pid_t(pidFile.readAll().trimmed().toInt());
    ASSERT_GT(server, 0);
    const auto resume = qScopeGuard([server] { ::kill(server, SIGCONT); });
    ASSERT_TRUE(
        recreate("frozen_del", "(id int primary key, v varchar(20))", { "(1,'a'), (2,'b')" }));
    ASSERT_TRUE(m_sandbox->exec({ "create trigger nav_t.frozen_del_ad after delete on "
                                  "nav_t.frozen_del for each row set @x = sleep(1)" }));
    openNavigator();
    ASSERT_TRUE(openTable("frozen_del"));
    selectRow("resultsList", 0);
    ConnectTimeout timeout(1);
    // The server stops while it runs the delete; Stop cannot reach it, so it cannot confirm.
    QTimer::singleShot(300, m_nav.data(), [server] { ::kill(server, SIGSTOP); });
    QTimer::singleShot(600, m_nav.data(),
                       [this] { QTest::mouseClick(button("stopButton"), Qt::LeftButton); });
    m_nav->delRecordDoDelete();
    EXPECT_EQ(text("statusText"), DataViewController::changeUnconfirmedText());
}
