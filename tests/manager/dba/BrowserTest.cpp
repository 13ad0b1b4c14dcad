/*
 * Drives the panel by clicking rows and buttons against a sandbox server, then reads back the
 * lists, the status texts and the view on show. A click on a server fills the database list, a
 * database fills the table list and a table fills the column list, while the information entries
 * at the top of those lists switch the view in a separate results window. Rows are mostly
 * addressed by number, so the tests rely on the order of the servers and of the information
 * entries. Tables a test needs are recreated before the panel opens them.
 */
#include "DbaPanelFixture.h"

#include "grid/ResultGridModel.h"
#include "mysql/Connection.h"
#include "prefs/PreferencesStore.h"
#include "privileges/PrivConPanel.h"
#include "shell/ManagerContext.h"
#include "ui/WindowFrames.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace veldry::test {

namespace {

// The order is part of what is checked, and tests click these entries by row: 0 is the process
// list, 1 the status, 2 the variables and 3 the privileges. Databases start at row 5.
const QStringList DatabaseInfo { "Process List", "Server Status", "Server Variables",
                                 "Access Privileges", "Replication" };
const QStringList TableInfo { "Table Status", "Open Tables" };
// Three entries, so a table's own columns start at row 3 of the column level.
const QStringList ColumnInfo { "Table Definition", "Create Table Command", "Index Definition" };

} // namespace

TEST_F(DbaPanelTest, WakesWithTheServersAndAHiddenResultsWindow)
{
    EXPECT_EQ(panel()->objectName(), "window_");
    // Other tests pick servers by these positions: row 0 logs in as root, row 1 is refused and row
    // 2 uses the limited account.
    EXPECT_EQ(values("serverList"), QStringList({ "Sandbox", "Wrong Password", "Limited" }));
    const QAbstractItemModel *model = list("serverList")->model();
    EXPECT_EQ(model->columnCount(), 3);
    // The column identifiers are read from a custom header role. Front and back hold the icons and
    // value holds the text, which is why the icon checks here use columns 0 and 2.
    const int identifierRole = Qt::UserRole + 1;
    EXPECT_EQ(model->headerData(0, Qt::Horizontal, identifierRole).toString(), "front");
    EXPECT_EQ(model->headerData(1, Qt::Horizontal, identifierRole).toString(), "value");
    EXPECT_EQ(model->headerData(2, Qt::Horizontal, identifierRole).toString(), "back");
    EXPECT_FALSE(model->index(0, 0).data(Qt::DecorationRole).isNull()); // "connect"
    EXPECT_FALSE(model->index(0, 2).data(Qt::DecorationRole).isNull()); // "arrow"
    EXPECT_FALSE(panel()->resultsWindow()->isVisible());
    EXPECT_TRUE(values("databaseList").isEmpty());
}

TEST_F(DbaPanelTest, LevelsListInformationEntriesFirstWithTheirIcons)
{
    ASSERT_TRUE(recreate("items", "(id int primary key, label varchar(10))"));
    ASSERT_TRUE(openTable("items"));
    const QStringList databases = values("databaseList");
    // Five information entries and at least one database, which guarantees that row 5, read below,
    // exists.
    ASSERT_GE(databases.size(), 6);
    EXPECT_EQ(databases.mid(0, 5), DatabaseInfo);
    EXPECT_TRUE(databases.contains("dba_t"));
    EXPECT_TRUE(values("tableList").mid(0, 2) == TableInfo);
    EXPECT_EQ(values("rowList"), ColumnInfo + QStringList({ "id", "label" }));

    // Information entries have the magnifier and no arrow; the others their own icon and,
    // except for columns, the arrow.
    const QAbstractItemModel *db = list("databaseList")->model();
    const QIcon magnifier = qvariant_cast<QIcon>(db->index(0, 0).data(Qt::DecorationRole));
    const QIcon database = qvariant_cast<QIcon>(db->index(5, 0).data(Qt::DecorationRole));
    EXPECT_FALSE(magnifier.isNull());
    EXPECT_FALSE(database.isNull());
    // QIcon has no equality operator, so the cache keys stand in for comparing the two icons.
    EXPECT_NE(magnifier.cacheKey(), database.cacheKey());
    // Row 4 is the last information entry and row 5 the first database, so these two checks sit on
    // either side of the boundary.
    EXPECT_TRUE(db->index(4, 2).data(Qt::DecorationRole).isNull());
    EXPECT_FALSE(db->index(5, 2).data(Qt::DecorationRole).isNull());
    const QAbstractItemModel *rows = list("rowList")->model();
    // Row 3 is the column id, the first row after the three information entries: it has an icon in
    // front but no arrow behind.
    EXPECT_TRUE(rows->index(3, 2).data(Qt::DecorationRole).isNull());
    EXPECT_FALSE(rows->index(3, 0).data(Qt::DecorationRole).isNull());

    // Choosing a table shows its definition and selects the first entry of the column level.
    EXPECT_EQ(currentView(), "tableDefinitionWindow_");
    EXPECT_EQ(list("rowList")->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(text("schemaResultsText"), "Table Schema for dba_t.items");
    EXPECT_EQ(values("schemaList", 1), QStringList({ "id", "label" }));
    EXPECT_EQ(list("schemaList")->model()->index(0, 0).data(Qt::CheckStateRole).toInt(),
              int(Qt::Checked));

    clickRow("rowList", 1);
    EXPECT_EQ(currentView(), "createTableCommandWindow_");
    EXPECT_EQ(text("ctResultsText"), "Create Table Command for dba_t.items");
    auto *ct = panel()->findChild<QPlainTextEdit *>("ctList");
    ASSERT_TRUE(ct);
    EXPECT_TRUE(ct->toPlainText().startsWith("CREATE TABLE `items`"));
    clickRow("rowList", 2);
    EXPECT_EQ(currentView(), "indexDefinitionWindow_");
    EXPECT_EQ(values("idxList", 2), QStringList({ "PRIMARY" }));
    // Row 4 is the column label (three entries, then id). Choosing a real column returns to the
    // table definition, away from the index view opened just before.
    clickRow("rowList", 4);
    EXPECT_EQ(currentView(), "tableDefinitionWindow_");
}

TEST_F(DbaPanelTest, RefusedLoginLeavesTheDatabaseLevelEmpty)
{
    clickRow("serverList", 1);
    EXPECT_TRUE(values("databaseList").isEmpty());
    EXPECT_EQ(text("statusText"), "Login failed. Check preferences.");
}

TEST_F(DbaPanelTest, AnAccountThatSeesNoDatabaseGetsTheFiveEntries)
{
    clickRow("serverList", 2);
    // MySQL shows information_schema to accounts without privileges, so it is the one name that
    // follows the five entries.
    EXPECT_EQ(values("databaseList"), DatabaseInfo + QStringList({ "information_schema" }));
    EXPECT_TRUE(text("statusText").startsWith("Accessing Server "));
    EXPECT_TRUE(text("statusText").endsWith(" with user dba_limited"));
}

TEST_F(DbaPanelTest, ADatabaseWithoutTablesHasTheTwoEntries)
{
    ASSERT_TRUE(openDatabase("dba_empty"));
    EXPECT_EQ(values("tableList"), TableInfo);
    EXPECT_EQ(currentView(), "tableStatusWindow_");
    EXPECT_EQ(text("tmtsResultsText"), "Table status for dba_empty");
    // The panel selected the first entry; clearing it then selects nothing (two entries only).
    list("tableList")->selectionModel()->clear();
    // With tables present the panel selects the first entry again after such a clearing; here the
    // selection has to stay empty.
    EXPECT_TRUE(list("tableList")->selectionModel()->selectedRows().isEmpty());
}

TEST_F(DbaPanelTest, TheResultsWindowOpensOnScreenBesideThePanel)
{
    ASSERT_TRUE(openDatabase("dba_empty"));
    QWidget *results = panel()->resultsWindow();
    ASSERT_TRUE(results->isVisible());
    const QRect area = panel()->screen()->availableGeometry();
    // Frame geometry includes the window decorations, so title bars and borders must not overlap
    // or leave the screen either.
    EXPECT_FALSE(results->frameGeometry().intersects(panel()->frameGeometry()));
    EXPECT_TRUE(area.contains(results->frameGeometry()));
    EXPECT_TRUE(area.contains(panel()->frameGeometry()));
}

TEST_F(DbaPanelTest, ClearingADatabaseWithTablesSelectsItsFirstEntry)
{
    ASSERT_TRUE(recreate("items", "(id int primary key)"));
    ASSERT_TRUE(openTable("items"));
    // Moves off the first entry beforehand, so that its return after the clearing shows in both
    // the selection and the current view.
    clickRow("tableList", 1);
    EXPECT_EQ(currentView(), "openTablesWindow_");
    EXPECT_EQ(text("tmotResultsText"), "Open tables for dba_t");
    list("tableList")->selectionModel()->clear();
    const auto rows = list("tableList")->selectionModel()->selectedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().row(), 0);
    EXPECT_EQ(currentView(), "tableStatusWindow_");
}

TEST_F(DbaPanelTest, AnotherServerHidesTheResultsWindowAndEmptiesTheLevelsBelow)
{
    ASSERT_TRUE(recreate("items", "(id int primary key)"));
    ASSERT_TRUE(openTable("items"));
    ASSERT_TRUE(panel()->resultsWindow()->isVisible());
    clickRow("serverList", 2);
    EXPECT_FALSE(panel()->resultsWindow()->isVisible());
    EXPECT_TRUE(values("tableList").isEmpty());
    EXPECT_TRUE(values("rowList").isEmpty());
    // The new database level has no selection: nothing chose its first entry.
    EXPECT_FALSE(values("databaseList").isEmpty());
    // An empty selection matters because choosing an entry would open a view and bring the results
    // window back.
    EXPECT_TRUE(list("databaseList")->selectionModel()->selectedRows().isEmpty());
}

TEST_F(DbaPanelTest, AccessPrivilegesGrowsTheResultsWindowKeepingItsTopEdge)
{
    QWidget *results = panel()->resultsWindow();
    struct Case
    {
        // The height before the click; the other field is the height after it. A window of 300
        // grows to 470, while one of 600 is already tall enough and stays.
        int height;
        int expected;
    };
    for (const Case c : { Case { 300, 470 }, Case { 600, 600 } }) {
        clickRow("serverList", 0);
        // The first round leaves a minimum height of 470. Resetting it lets the second round start
        // at 100 and show that a tall window keeps its own minimum.
        results->setMinimumHeight(100);
        results->setGeometry(120, 140, 700, c.height);
        // Taken from the window after the resize, so the position checks compare against where it
        // really was.
        const QRect before = results->geometry();
        clickRow("databaseList", 3);
        EXPECT_EQ(currentView(), "serverPrivilegesWindow_");
        EXPECT_EQ(results->geometry().y(), before.y()) << c.height;
        EXPECT_EQ(results->geometry().x(), before.x()) << c.height;
        EXPECT_EQ(results->height(), c.expected) << c.height;
        // The minimum rises only together with the height: 300 ends with a minimum of 470, 600
        // keeps the 100 set above.
        EXPECT_EQ(results->minimumHeight(), c.expected == 470 ? 470 : 100);
        EXPECT_TRUE(results->isVisible());
    }
    // This text names the server by its host, unlike the status and variable lists, which use the
    // display name.
    EXPECT_EQ(text("privStatusText"),
              "Access Privileges for Database Server at " + m_sandbox->host);
    // The embedded editor loaded its grids for the panel's server.
    auto *users = panel()->findChild<QTableView *>("userEntryList");
    ASSERT_TRUE(users);
    EXPECT_GT(users->model()->rowCount(), 0);
}

TEST_F(DbaPanelTest, ServerListsNameTheServerByItsDisplayName)
{
    clickRow("serverList", 0);
    clickRow("databaseList", 2);
    EXPECT_EQ(currentView(), "serverVariablesWindow_");
    // Sandbox is the name shown in the server list, not the host the connection uses.
    EXPECT_EQ(text("sVarResultsText"), "Results for show variables on Sandbox");
    EXPECT_TRUE(values("sVarList", 0).contains("max_connections"));
    clickRow("databaseList", 1);
    EXPECT_EQ(currentView(), "serverStatusWindow_");
    EXPECT_EQ(text("sStatusResultsText"), "Results for show status on Sandbox");
    EXPECT_TRUE(values("sStatusList", 0).contains("Uptime"));
}

TEST_F(DbaPanelTest, KillEndsASecondConnectionAndRefillsTheProcessList)
{
    mysql::Connection victim;
    // A separate connection is killed, so the one the panel uses to send the kill and refill the
    // list survives.
    ASSERT_TRUE(victim.connect(m_sandbox->rootParams()));
    const QString id = QString::number(victim.threadId());
    clickRow("serverList", 0);
    clickRow("databaseList", 0);
    EXPECT_EQ(currentView(), "processListWindow_");
    EXPECT_EQ(text("pcResultsText"), "Results for show processlist on Sandbox");
    // The row is found by thread id in column 0, since other connections may be listed and its
    // position is not fixed.
    ASSERT_TRUE(clickValue("pcList", id, 0));
    // The connection has no default database: its NULL shows as "NULL", apart from a text.
    const int row = int(values("pcList", 0).indexOf(id));
    // Column 3 of show processlist is the default database. The foreground colour checked next is
    // what tells a real NULL from a value spelled the same way.
    EXPECT_EQ(values("pcList", 3).value(row), "NULL");
    EXPECT_TRUE(list("pcList")->model()->index(row, 3).data(Qt::ForegroundRole).isValid());
    QTest::mouseClick(button("viewProcesslistDoKillButton"), Qt::LeftButton);
    // The server ends the thread shortly after the kill; the refill may still list it once.
    for (int i = 0; i < 20 && values("pcList", 0).contains(id); ++i) {
        // Waits in steps of 100 ms, at most 20 times, so about two seconds plus the refills. The
        // list is asked for again each round because its contents only change with a refill.
        QTest::qWait(100);
        QMetaObject::invokeMethod(panel(), "viewProcesslist");
    }
    EXPECT_FALSE(values("pcList", 0).contains(id));
    // A failing query on the killed connection proves that the server ended it, not merely that
    // the list dropped the row.
    EXPECT_FALSE(victim.query("select 1"));
}

TEST_F(DbaPanelTest, WithoutAServerTheInformationActionsSendNothing)
{
    // A marker text: an action that got as far as reporting something would overwrite it.
    panel()->findChild<QLabel *>("statusText")->setText("untouched");
    for (const char *action : { "viewProcesslist", "viewServerStatusList",
                                "viewServerVariablesList", "viewAccessPrivilegesList" })
        QMetaObject::invokeMethod(panel(), action);
    EXPECT_EQ(text("statusText"), "untouched");
    EXPECT_EQ(text("pcResultsText"), "");
}

TEST_F(DbaPanelTest, PinKeepsThePanelAboveOtherWindows)
{
    auto *pin = panel()->findChild<QCheckBox *>("panelPin");
    ASSERT_TRUE(pin);
    QTest::mouseClick(pin, Qt::LeftButton);
    EXPECT_TRUE(panel()->windowFlags() & Qt::WindowStaysOnTopHint);
    // Changing the flags of a shown Qt window hides it until it is shown again, so visibility is
    // checked after switching the pin on and after switching it off.
    EXPECT_TRUE(panel()->isVisible());
    QTest::mouseClick(pin, Qt::LeftButton);
    EXPECT_FALSE(panel()->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(panel()->isVisible());
}

TEST_F(DbaPanelTest, FramesAreSavedUnderTheirNames)
{
    // Closing the results window saves both frames.
    clickRow("serverList", 0);
    // Opens the results window, so that there is a shown window to close below.
    clickRow("databaseList", 1);
    panel()->resultsWindow()->setGeometry(200, 210, 640, 380);
    panel()->resultsWindow()->close();
    // A bare widget takes on the saved frame, which lets the stored size be read without building
    // another panel.
    QWidget probe;
    EXPECT_TRUE(
        veldry::ui::restoreFrame(manager::ManagerContext::preferences(), "MySQLDBAResultsWindow",
                                 &probe));
    EXPECT_EQ(probe.size(), QSize(640, 380));
    EXPECT_TRUE(
        veldry::ui::restoreFrame(manager::ManagerContext::preferences(), "MySQLDBAResultsPanel",
                                 &probe));

    // The size differs from the 640 by 380 saved earlier, so the new panel can show 600 by 360
    // only if closing the panel saved the frame again.
    panel()->resultsWindow()->setGeometry(200, 210, 600, 360);
    panel()->close();
    // A second panel built from scratch has to pick the size up from the preferences. The test
    // owns it and deletes it at the end.
    auto *again = new manager::dba::MySQLDBAPanel;
    ASSERT_TRUE(again->initWithServer(QString()));
    EXPECT_EQ(again->resultsWindow()->size(), QSize(600, 360));
    delete again;
}

} // namespace veldry::test
