/*
 * Runs the panel's table maintenance, drop and rename from button click or cell edit to the
 * server, then checks both sides: what the lists, alerts and status text show, and what
 * information_schema says about the tables. Most tests go the same way: recreate tables, open the
 * database, pick a row, act, compare. Several act in the browser while an alert or a statement is
 * still pending, to pin down which table is affected and what the panel accepts meanwhile. The
 * alerts do not block the test, which finds them with openAlert and answers them itself.
 */
#include "DbaPanelFixture.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace veldry::test {

namespace {

// Through scalar this gives "1" when the table exists and "0" when not. The names go in as plain
// string literals, so it suits names without quotes.
QString tableCount(const QString &database, const QString &table)
{
    return QStringLiteral(
               "select count(*) from information_schema.tables where table_schema = '%1' "
               "and table_name = '%2'")
        .arg(database, table);
}

} // namespace

TEST_F(DbaPanelTest, MaintenanceResultsNameTheStatementAndQuoteBackquotes)
{
    // recreate needs the name quoted for SQL, while pickStatusRow below takes it as the list shows
    // it, we`ird.
    ASSERT_TRUE(recreate("`we``ird`", "(id int primary key)"));
    ASSERT_TRUE(openDatabase());
    // Opening a database lands on its table status, which is why the tests can pick a status row
    // without opening the view first.
    EXPECT_EQ(currentView(), "tableStatusWindow_");
    // No status row selected: nothing happens.
    QTest::mouseClick(button("viewTableStatusDoCheckButton"), Qt::LeftButton);
    EXPECT_FALSE(panel()->maintenanceWindow()->isVisible());

    // Picked once for all four buttons, so a maintenance run has to leave the selection in place.
    ASSERT_TRUE(pickStatusRow("we`ird"));
    struct Case
    {
        const char *button;
        QString statement;
    };
    const Case cases[] = {
        { "viewTableStatusDoAnalyzeButton", "analyze table `dba_t`.`we``ird`" },
        { "viewTableStatusDoCheckButton", "check table `dba_t`.`we``ird`" },
        { "viewTableStatusDoRepairButton", "repair table `dba_t`.`we``ird`" },
        { "viewTableStatusDoOptimizeButton", "optimize table `dba_t`.`we``ird`" },
    };
    for (const Case &c : cases) {
        QTest::mouseClick(button(c.button), Qt::LeftButton);
        EXPECT_TRUE(panel()->maintenanceWindow()->isVisible());
        // The heading repeats the statement with its quoting, while the server's own result below
        // names the table unquoted, as dba_t.we`ird.
        EXPECT_EQ(text("tmResultsText"), "Results for " + c.statement);
        const manager::ResultGrid &results = panel()->maintenanceResults();
        // Fatal, because the first cell is read next.
        ASSERT_GT(results.rowCount(), 0) << c.button;
        EXPECT_EQ(results.value(0, 0), "dba_t.we`ird");
    }
}

TEST_F(DbaPanelTest, SystemTablesOfMysqlAreNotDropped)
{
    ASSERT_TRUE(openDatabase("mysql"));
    for (const char *table : { "user", "global_priv", "db" }) {
        ASSERT_TRUE(pickStatusRow(table));
        QTest::mouseClick(button("viewTableStatusDoDropButton"), Qt::LeftButton);
        QMessageBox *alert = openAlert("systemTableAlert");
        ASSERT_TRUE(alert) << table;
        EXPECT_EQ(alert->windowTitle(), "MySQL System Table Selected");
        EXPECT_EQ(alert->text(),
                  "You are trying to delete an essential table for MySQL System Management. This "
                  "table cannot be deleted using the GUI.");
        EXPECT_EQ(alert->informativeText(), QStringLiteral("Table `mysql`.`%1`").arg(table));
        // A single button: the alert informs and offers no way to go on with the drop.
        ASSERT_EQ(alert->buttons().size(), 1);
        EXPECT_FALSE(openAlert("dropTableAlert"));
        // Closed before the next round, so that openAlert cannot find this one again for the next
        // table.
        clickAlertButton(alert, "OK");
        EXPECT_EQ(scalar(tableCount("mysql", table)), "1");
    }
}

TEST_F(DbaPanelTest, ATableNamedUserElsewhereIsAskedAboutAndDropped)
{
    // Names are case-sensitive here: "MySQL" is another database.
    ASSERT_TRUE(m_sandbox->exec({ "drop database if exists `MySQL`", "create database `MySQL`",
                                  "create table `MySQL`.user (id int)" }));
    // A second table called user, in dba_t, for the half of the test that really drops.
    ASSERT_TRUE(recreate("user", "(id int)"));
    ASSERT_TRUE(openDatabase("MySQL"));
    ASSERT_TRUE(pickStatusRow("user"));
    QTest::mouseClick(button("viewTableStatusDoDropButton"), Qt::LeftButton);
    QMessageBox *alert = openAlert("dropTableAlert");
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->windowTitle(), "Drop Table");
    EXPECT_EQ(alert->text(),
              "Do you really want to drop the selected Table? This Operation cannot be undone.");
    EXPECT_EQ(alert->informativeText(), "Table `MySQL`.`user`");
    clickAlertButton(alert, "Cancel");
    // Cancel must leave the table on the server.
    EXPECT_EQ(scalar(tableCount("MySQL", "user")), "1");

    ASSERT_TRUE(clickValue("databaseList", "dba_t"));
    ASSERT_TRUE(pickStatusRow("user"));
    QTest::mouseClick(button("viewTableStatusDoDropButton"), Qt::LeftButton);
    alert = openAlert("dropTableAlert");
    ASSERT_TRUE(alert);
    clickAlertButton(alert, "Drop");
    EXPECT_EQ(scalar(tableCount("dba_t", "user")), "0");
    EXPECT_FALSE(values("tmtsList", 0).contains("user")); // the status list was filled again
    // Only dba_t and dba_empty are prepared by the fixture, so this test removes its own database.
    // If it ends earlier, the "drop database if exists" at its start clears the leftover.
    m_sandbox->exec({ "drop database `MySQL`" });
}

TEST_F(DbaPanelTest, TheDropAlertDropsTheTableItNamedWhateverTheBrowserShowsMeanwhile)
{
    ASSERT_TRUE(recreate("victim", "(id int)"));
    ASSERT_TRUE(recreate("bystander", "(id int)"));
    ASSERT_TRUE(openDatabase());
    ASSERT_TRUE(pickStatusRow("victim"));
    QTest::mouseClick(button("viewTableStatusDoDropButton"), Qt::LeftButton);
    QMessageBox *alert = openAlert("dropTableAlert");
    ASSERT_TRUE(alert);
    // The browser stays live while the alert is open.
    ASSERT_TRUE(clickValue("databaseList", "mysql"));
    // Proves that the view has really moved on to mysql before the alert is answered.
    EXPECT_EQ(text("tmtsResultsText"), "Table status for mysql");
    ASSERT_TRUE(pickStatusRow("user"));
    // By now the selected row is mysql.user. A drop that read the selection at this point would
    // aim there, so the alert has to keep the database and table it was opened for.
    clickAlertButton(alert, "Drop");
    EXPECT_EQ(scalar(tableCount("dba_t", "victim")), "0");
    EXPECT_EQ(scalar(tableCount("dba_t", "bystander")), "1");
    EXPECT_EQ(scalar(tableCount("mysql", "user")), "1");
}

TEST_F(DbaPanelTest, TheTableLevelListsTheTablesAgainAfterADrop)
{
    ASSERT_TRUE(recreate("drop_a", "(id int)"));
    ASSERT_TRUE(recreate("drop_b", "(id int)"));
    ASSERT_TRUE(recreate("drop_c", "(id int)"));
    ASSERT_TRUE(openDatabase());
    QTableView *tableList = list("tableList");
    // Reads the selection, not the current cell, and gives an empty text unless exactly one row is
    // selected, so a lost or doubled selection fails the comparison.
    const auto chosen = [tableList] {
        const QModelIndexList rows = tableList->selectionModel()->selectedRows();
        return rows.size() == 1 ? tableList->model()->index(rows.first().row(), 1).data().toString()
                                : QString();
    };
    // A failed ASSERT in here leaves only the lambda; the test itself goes on and its later checks
    // run.
    const auto drop = [this](const QString &table) {
        ASSERT_TRUE(pickStatusRow(table));
        QTest::mouseClick(button("viewTableStatusDoDropButton"), Qt::LeftButton);
        QMessageBox *alert = openAlert("dropTableAlert");
        ASSERT_TRUE(alert);
        clickAlertButton(alert, "Drop");
    };

    // From the table status entry: the entry stays chosen.
    EXPECT_EQ(chosen(), "Table Status");
    drop("drop_a");
    EXPECT_FALSE(values("tableList").contains("drop_a"));
    EXPECT_EQ(chosen(), "Table Status");

    // A table chosen in the browser while the alert is open keeps its row when another goes...
    ASSERT_TRUE(clickValue("tableList", "Table Status"));
    ASSERT_TRUE(pickStatusRow("drop_b"));
    QTest::mouseClick(button("viewTableStatusDoDropButton"), Qt::LeftButton);
    QMessageBox *alert = openAlert("dropTableAlert");
    ASSERT_TRUE(alert);
    // This moves the browser away from the status view, so the drop has to refill the table level
    // without taking the choice back to "Table Status".
    ASSERT_TRUE(clickValue("tableList", "drop_c"));
    clickAlertButton(alert, "Drop");
    EXPECT_FALSE(values("tableList").contains("drop_b"));
    EXPECT_EQ(chosen(), "drop_c");
    // The first three entries of this level are not columns; after them comes the only column of
    // drop_c.
    EXPECT_EQ(values("rowList").mid(3), QStringList({ "id" }));

    // ...and when it goes itself, the level chooses its first entry and forgets its columns.
    ASSERT_TRUE(clickValue("tableList", "Table Status"));
    ASSERT_TRUE(pickStatusRow("drop_c"));
    QTest::mouseClick(button("viewTableStatusDoDropButton"), Qt::LeftButton);
    alert = openAlert("dropTableAlert");
    ASSERT_TRUE(alert);
    // The table about to be dropped is now also the chosen one, so its row and its columns go
    // stale together.
    ASSERT_TRUE(clickValue("tableList", "drop_c"));
    clickAlertButton(alert, "Drop");
    EXPECT_FALSE(values("tableList").contains("drop_c"));
    EXPECT_EQ(chosen(), "Table Status");
    // Not even the three leading entries remain, since no table is chosen.
    EXPECT_TRUE(values("rowList").isEmpty());
    EXPECT_EQ(currentView(), "tableStatusWindow_");

    // A table made elsewhere shows in both at the view's Refresh.
    ASSERT_TRUE(recreate("drop_d", "(id int)"));
    // recreate talks to the server behind the panel's back, so neither list can know drop_d until
    // this click.
    QTest::mouseClick(button("viewTableStatusListButton"), Qt::LeftButton);
    EXPECT_TRUE(values("tableList").contains("drop_d"));
    EXPECT_TRUE(values("tmtsList", 0).contains("drop_d"));
    EXPECT_EQ(chosen(), "Table Status");
}

TEST_F(DbaPanelTest, RenamingATableKeepsItInItsDatabase)
{
    // A run before this one leaves the table "renamed" behind, and the rename would then fail
    // because the name is taken.
    ASSERT_TRUE(m_sandbox->exec({ "drop table if exists dba_t.renamed" }));
    ASSERT_TRUE(recreate("to_rename", "(id int)"));
    ASSERT_TRUE(openDatabase());
    const int row = int(values("tableList").indexOf("to_rename"));
    // The first two rows of the table level are not tables. The check also catches the -1 of a
    // name that is not listed.
    ASSERT_GE(row, 2);
    ASSERT_TRUE(renameInBrowser("tableList", row, "renamed"));
    EXPECT_EQ(values("tableList").value(row), "renamed");
    EXPECT_EQ(scalar(tableCount("dba_t", "renamed")), "1");
    EXPECT_EQ(scalar(tableCount("dba_t", "to_rename")), "0");
    // An error would have replaced this text, as in the refused rename below.
    EXPECT_TRUE(text("statusText").startsWith("Accessing Server "));
}

TEST_F(DbaPanelTest, ATableRenameToItsOwnNameSendsNothing)
{
    ASSERT_TRUE(recreate("same", "(id int)"));
    ASSERT_TRUE(openDatabase());
    const int row = int(values("tableList").indexOf("same"));
    ASSERT_GE(row, 2);
    // Clicked before the marker is set, as choosing a table may write to the status text itself.
    clickRow("tableList", row);
    // A marker: any statement that reports to the status text would overwrite it, so finding it
    // unchanged shows that nothing was sent.
    panel()->findChild<QLabel *>("statusText")->setText("untouched");
    ASSERT_TRUE(renameInBrowser("tableList", row, "same"));
    EXPECT_EQ(text("statusText"), "untouched");
    EXPECT_EQ(values("tableList").value(row), "same");
}

TEST_F(DbaPanelTest, ARefusedTableRenameKeepsTheOldNameAndSaysWhy)
{
    ASSERT_TRUE(recreate("first_t", "(id int)"));
    ASSERT_TRUE(recreate("second_t", "(id int)"));
    ASSERT_TRUE(openDatabase());
    const int row = int(values("tableList").indexOf("first_t"));
    ASSERT_GE(row, 2);
    // The name belongs to the other table, so the server refuses the rename.
    ASSERT_TRUE(renameInBrowser("tableList", row, "second_t"));
    // The typed name must not stay in the cell, or the browser would show a table under a name it
    // does not have.
    EXPECT_EQ(values("tableList").value(row), "first_t");
    EXPECT_EQ(text("statusText"), "ERROR: Table 'second_t' already exists.");
    EXPECT_EQ(scalar(tableCount("dba_t", "first_t")), "1");
}

} // namespace veldry::test

namespace veldry::test {

TEST_F(DbaPanelTest, ACallArrivingWhileThePanelWaitsStartsNothing)
{
    ASSERT_TRUE(recreate("locked", "(id int)"));
    // The target name must be free, or the rename would fail instead of waiting.
    ASSERT_TRUE(m_sandbox->exec({ "drop table if exists dba_t.unlocked" }));
    ASSERT_TRUE(openDatabase());
    const int row = int(values("tableList").indexOf("locked"));
    ASSERT_GE(row, 2);
    clickRow("tableList", row);
    // The rename waits for the lock another session holds on the table.
    auto locker = m_sandbox->connectRoot();
    // A read lock still lets other sessions read the table, but a rename has to wait until it is
    // released.
    ASSERT_TRUE(locker && locker->query("lock tables dba_t.locked read"));
    // Tells two outcomes apart: if the timer never fires this text stays, while an empty heading
    // means the call came and wrote nothing.
    QString headingMeanwhile = "not reached";
    // Fires at 300 ms, while the rename is waiting. That works only because the panel keeps the
    // event loop running during a statement.
    QTimer::singleShot(300, panel(), [&] {
        QMetaObject::invokeMethod(panel(), "viewProcesslist");
        headingMeanwhile = text("pcResultsText");
    });
    // Releases the lock at 800 ms, well after the probe. Without it the rename would go on
    // waiting.
    QTimer::singleShot(800, panel(), [&] { locker->query("unlock tables"); });
    // Returns only after the wait, so both timers have run by the time the results are compared.
    ASSERT_TRUE(renameInBrowser("tableList", row, "unlocked"));
    EXPECT_EQ(headingMeanwhile, "");
    EXPECT_EQ(values("tableList").value(row), "unlocked");
    EXPECT_EQ(scalar(tableCount("dba_t", "unlocked")), "1");
    // Once the wait is over, the same call runs.
    QMetaObject::invokeMethod(panel(), "viewProcesslist");
    // The heading ends with the name of the server entry that SetUp put in row 0.
    EXPECT_EQ(text("pcResultsText"), "Results for show processlist on Sandbox");
}

} // namespace veldry::test
