// The privilege editor on grant tables of the classic layout: a writable mysql.user with a
// Password column and a mysql.host. The server keeps authenticating from its own account table,
// so the fixture can set its account view aside for the suite and put it back afterwards.

#include "PrivFixture.h"
#include "support/ClassicGrantTables.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/Spinner.h"

namespace veldry::test {
namespace {

using manager::privileges::PrivConPanel;

// Drives the privilege editor through its own widgets on emptied classic grant tables, then
// compares status line, fields and boxes with what the tables hold. A test usually inserts rows
// first, opens the window, clicks a grid row to load its detail, changes boxes and saves, and
// reads the row back as a string of Y and N built from concatOf(). Cases where the server blocks
// use a second connection that locks the table and a timer that clicks Stop during the wait. The
// last tests run the editor embedded in another window instead of its own.
QString concatOf(bool user)
{
    return "concat(" + classic::privilegeColumns(user).join(", ") + ")";
}

class PrivClassicTablesTest : public OnClassicGrantTables<PrivTest>
{
protected:
    void SetUp() override
    {
        OnClassicGrantTables::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // mysql.db loses only rows whose database starts with "cl_"; the backslash keeps the
        // underscore from matching any character. Tests that add such rows must keep to that
        // prefix.
        ASSERT_TRUE(m_sandbox->exec({ "delete from mysql.user", "delete from mysql.host",
                                      "delete from mysql.db where db like 'cl\\_%'" }));
    }

    QString userRow(const QString &host, const QString &user)
    {
        // Gives one letter for each privilege column in table order, 14 for a user. The password
        // is not part of the search, so the row is found even after its password was changed.
        return m_sandbox->scalar("select " + concatOf(true) + " from mysql.user where host = '"
                                 + host + "' and user = '" + user + "'");
    }
    QString hostRow(const QString &host, const QString &db)
    {
        // Both values go into the SQL text as they stand, so a caller doubles any quote: cl_o''db
        // finds the row cl_o'db. The result has 10 letters.
        return m_sandbox->scalar("select " + concatOf(false) + " from mysql.host where host = '"
                                 + host + "' and db = '" + db + "'");
    }
};

TEST_F(PrivClassicTablesTest, UserSaveWritesEveryBoxOnAndOff)
{
    auto *w = openWindow();
    EXPECT_EQ(statusOf(w), "Status: Idle."); // the host table exists here
    addEntry(w, "userEntryAdd", { "%", "cl_ann", "secret" });
    EXPECT_EQ(statusOf(w), "Status: Idle.");
    // The server does the comparison, so "1" means that the stored value is the hash of what was
    // typed.
    EXPECT_EQ(m_sandbox->scalar("select Password = password('secret') from mysql.user where user "
                                "= 'cl_ann'"),
              "1");
    auto *userGrid = grid(w, "userEntryList");
    // The refresh selected and loaded the only row.
    EXPECT_EQ(child<QLineEdit>(w, "userConnUser")->text(), "cl_ann");
    // The field shows the stored hash, not the password typed into the sheet, because a save
    // addresses the row by it.
    EXPECT_EQ(child<QLineEdit>(w, "userConnPassword")->text(),
              m_sandbox->scalar("select password('secret')"));

    setAllBoxes(w, "user", true);
    click(child<QPushButton>(w, "userSaveButton"));
    EXPECT_EQ(statusOf(w), "Status: Idle.");
    EXPECT_EQ(userRow("%", "cl_ann"), "YYYYYYYYYYYYYY");
    // The order of the save is the table's, not the boxes': each box reaches its own column.
    click(child<QCheckBox>(w, "userPrivShutdown"));
    click(child<QCheckBox>(w, "userPrivGrant"));
    click(child<QPushButton>(w, "userSaveButton"));
    EXPECT_EQ(userRow("%", "cl_ann"), "YYYYYYNYYYYNYY");

    setAllBoxes(w, "user", false);
    click(child<QPushButton>(w, "userSaveButton"));
    EXPECT_EQ(statusOf(w), "Status: Idle.");
    EXPECT_EQ(userRow("%", "cl_ann"), "NNNNNNNNNNNNNN");
    clickRow(userGrid, 0);
    for (QCheckBox *box : boxes(w, "user"))
        EXPECT_FALSE(box->isChecked());
}

TEST_F(PrivClassicTablesTest, EmptyStoredPasswordStillAddressesTheRow)
{
    // The columns not named keep their default, so the row starts with Select alone.
    ASSERT_TRUE(
        m_sandbox->exec({ "insert into mysql.user (Host, User, Password, Select_priv) values "
                          "('localhost', 'cl_nopw', '', 'Y')" }));
    auto *w = openWindow();
    clickRow(grid(w, "userEntryList"),
             findRow(grid(w, "userEntryList"), { "localhost", "cl_nopw" }));
    EXPECT_TRUE(child<QCheckBox>(w, "userPrivSelect")->isChecked());
    EXPECT_TRUE(child<QLineEdit>(w, "userConnPassword")->text().isEmpty());
    click(child<QCheckBox>(w, "userPrivFile"));
    click(child<QPushButton>(w, "userSaveButton"));
    // The first letter is the Select loaded with the row, the last the File box just clicked. An
    // empty password has to be matched as an empty value; taken as missing, it would leave the
    // save without its row.
    EXPECT_EQ(userRow("localhost", "cl_nopw"), "YNNNNNNNNNNNNY");
}

TEST_F(PrivClassicTablesTest, DeletingAUserKeepsItsDbRows)
{
    // cl_eve is there to show that the delete touches one row only, and to be the row at risk in
    // the last step.
    ASSERT_TRUE(m_sandbox->exec(
        { "insert into mysql.user (Host, User, Password) values ('%', 'cl_bob', password('x'))",
          "insert into mysql.user (Host, User) values ('%', 'cl_eve')",
          "insert into mysql.db (Host, Db, User) values ('%', 'cl_bobdb', 'cl_bob')" }));
    auto *w = openWindow();
    auto *userGrid = grid(w, "userEntryList");
    clickRow(userGrid, findRow(userGrid, { "%", "cl_bob" }));
    click(child<QPushButton>(w, "userEntryDel"));
    EXPECT_FALSE(child<QLabel>(w, "delEntryNote")->isVisible());
    click(child<QPushButton>(w, "delEntryDelete"));
    EXPECT_EQ(m_sandbox->scalar("select count(*) from mysql.user where user = 'cl_bob'"), "0");
    EXPECT_EQ(m_sandbox->scalar("select count(*) from mysql.user where user = 'cl_eve'"), "1");
    // Here the delete removes just the row in mysql.user. DROP USER, as used for accounts on the
    // newer layout, would take the database entries along.
    EXPECT_EQ(m_sandbox->scalar("select count(*) from mysql.db where user = 'cl_bob'"), "1");
    EXPECT_EQ(findRow(userGrid, { "%", "cl_bob" }), -1);

    // With no row selected the sheet sends nothing.
    userGrid->clearSelection();
    deleteSelected(w, "userEntryDel");
    EXPECT_EQ(m_sandbox->scalar("select count(*) from mysql.user where user = 'cl_eve'"), "1");
}

// Classic servers compare Host in binary, but read host names without regard to case: a new entry
// "LOCALHOST" beside 'localhost' would be a second row for the same logins, with its own
// password. The server's own statements store host names in lower case; so do new entries.
TEST_F(PrivClassicTablesTest, NewEntryWithAHostInCapitalsIsNoSecondRowForTheAccount)
{
    // Read before the column is altered, since the guard below needs the old collation to put it
    // back. It is also declared before the guard, so it is still alive when the guard runs.
    const QString collation = m_sandbox->scalar(
        "select collation_name from information_schema.columns where table_schema = 'mysql' "
        "and table_name = 'user' and column_name = 'Host'");
    const auto restore = qScopeGuard([&] {
        // The rows go first: two hosts that differ only in case can stand side by side under the
        // binary collation but could clash once the old one is back.
        m_sandbox->exec({ "delete from mysql.user where User = 'cl_vic'",
                          "alter table mysql.user modify Host char(255) collate " + collation
                              + " not null default ''" });
    });
    // The binary collation makes this table tell "LOCALHOST" from "localhost", so the server
    // itself would accept the second row. The guard already exists, so a failure in either
    // statement still restores the column.
    ASSERT_TRUE(m_sandbox->exec(
        { "alter table mysql.user modify Host char(255) character set utf8mb3 collate utf8mb3_bin "
          "not null default ''",
          "insert into mysql.user (Host, User, Password) values ('localhost', 'cl_vic', "
          "password('orig'))" }));
    auto *w = openWindow();
    addEntry(w, "userEntryAdd", { "LOCALHOST", "cl_vic", "hacked" });
    EXPECT_TRUE(statusOf(w).startsWith("ERROR: ")) << statusOf(w).toStdString();
    // A second row would add another item to the list. "localhost:1" means one row, still with its
    // first password.
    EXPECT_EQ(m_sandbox->scalar("select group_concat(Host, ':', Password = password('orig')) "
                                "from mysql.user where User = 'cl_vic'"),
              "localhost:1");
    // A host that is really new goes in, but in lower case. The binary comparison in the query
    // keeps "Db.Example" from passing for "db.example".
    addEntry(w, "userEntryAdd", { "Db.Example", "cl_vic", "new" });
    EXPECT_EQ(m_sandbox->scalar("select count(*) from mysql.user where binary Host = "
                                "'db.example' and User = 'cl_vic'"),
              "1");
}

TEST_F(PrivClassicTablesTest, SaveThatMatchesNoRowSaysSo)
{
    ASSERT_TRUE(m_sandbox->exec(
        { "insert into mysql.user (Host, User, Password) values ('%', 'cl_pw', password('a'))",
          "insert into mysql.host (Host, Db) values ('h', 'cl_gone')" }));
    auto *w = openWindow();
    auto *userGrid = grid(w, "userEntryList");
    clickRow(userGrid, findRow(userGrid, { "%", "cl_pw" }));
    // The password changes meanwhile: the row the save addresses (host, password, user) is gone.
    ASSERT_TRUE(m_sandbox->exec({ "update mysql.user set Password = password('b') where user = "
                                  "'cl_pw'" }));
    // Gives the save a change to write. The fields still hold the hash of 'a', while the row now
    // has that of 'b'.
    click(child<QCheckBox>(w, "userPrivFile"));
    click(child<QPushButton>(w, "userSaveButton"));
    const QString noRow = "ERROR: No entry matched what the fields show (it may have been "
                          "deleted meanwhile): nothing was saved.";
    EXPECT_EQ(statusOf(w), noRow);
    EXPECT_EQ(userRow("%", "cl_pw"), "NNNNNNNNNNNNNN");
    // After the failed save the fields address no row, so the boxes are locked until an entry is
    // loaded again.
    EXPECT_FALSE(child<QCheckBox>(w, "userPrivFile")->isEnabled());

    auto *hostGrid = grid(w, "hostEntryList");
    clickRow(hostGrid, findRow(hostGrid, { "h", "cl_gone" }));
    // The second way to lose the row: it is deleted outright, not changed. The message must be the
    // same.
    ASSERT_TRUE(m_sandbox->exec({ "delete from mysql.host" }));
    click(child<QCheckBox>(w, "hostPrivSelect"));
    click(child<QPushButton>(w, "hostSaveButton"));
    EXPECT_EQ(statusOf(w), noRow);
    EXPECT_FALSE(child<QCheckBox>(w, "hostPrivSelect")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(w, "hostSaveButton")->isEnabled());
}

TEST_F(PrivClassicTablesTest, HostEntriesWithQuotesAndPatterns)
{
    auto *w = openWindow();
    auto *hostGrid = grid(w, "hostEntryList");
    auto *hostField = child<QLineEdit>(w, "hostConnHost");
    // A marker text: if the refresh of an empty grid cleared or reloaded the detail area, it would
    // be gone.
    hostField->setText("shown before");
    // An empty grid: the refresh selects nothing and the detail area stays as it was.
    w->hostRefresh();
    EXPECT_EQ(statusOf(w), "Status: Idle.");
    EXPECT_EQ(rowCount(hostGrid), 0);
    EXPECT_EQ(hostField->text(), "shown before");
    EXPECT_FALSE(child<QLabel>(w, "hostNotice")->isVisible());

    // The host sheet too says when its database is a pattern (the host's "%" is not asked about).
    click(child<QPushButton>(w, "hostEntryAdd"));
    auto *note = child<QLabel>(w, "newEntryHostPatternNote");
    QTest::keyClicks(child<QLineEdit>(w, "newEntryHostText1"), "10.0.%");
    // The escaped underscore is a literal character, so this name is no pattern. The next keys
    // append "_x", whose bare underscore matches any character, and the note appears.
    QTest::keyClicks(child<QLineEdit>(w, "newEntryHostText2"), "cl\\_db");
    EXPECT_FALSE(note->isVisible());
    QTest::keyClicks(child<QLineEdit>(w, "newEntryHostText2"), "_x");
    EXPECT_TRUE(note->isVisible());
    // Cancelling must leave no row behind; the count of 1 after the next entry depends on it.
    click(child<QPushButton>(w, "newEntryHostCancel"));
    addEntry(w, "hostEntryAdd", { "10.0.%", "cl_o'db" });
    EXPECT_EQ(statusOf(w), "Status: Idle.");
    ASSERT_EQ(rowCount(hostGrid), 1);
    EXPECT_EQ(hostField->text(), "10.0.%");
    EXPECT_EQ(child<QLineEdit>(w, "hostConnDatabase")->text(), "cl_o'db");
    setAllBoxes(w, "host", true);
    click(child<QPushButton>(w, "hostSaveButton"));
    // The quote in the name has to survive the insert, the detail read and the save. It is doubled
    // here only because hostRow() builds its SQL from the text as given.
    EXPECT_EQ(hostRow("10.0.%", "cl_o''db"), "YYYYYYYYYY");
    setAllBoxes(w, "host", false);
    // All boxes are off at this point, so this click turns Alter on, the last of the ten letters.
    click(child<QCheckBox>(w, "hostPrivAlter"));
    click(child<QPushButton>(w, "hostSaveButton"));
    EXPECT_EQ(hostRow("10.0.%", "cl_o''db"), "NNNNNNNNNY");

    clickRow(hostGrid, 0);
    click(child<QPushButton>(w, "hostEntryDel"));
    EXPECT_EQ(child<QLabel>(w, "delEntryType")->text(), "Host Entry");
    click(child<QPushButton>(w, "delEntryDelete"));
    EXPECT_EQ(m_sandbox->scalar("select count(*) from mysql.host"), "0");
    EXPECT_EQ(rowCount(hostGrid), 0);
}

TEST_F(PrivClassicTablesTest, GridsOfMoreThan999Rows)
{
    QStringList rows;
    // The number replaces both markers, so 1100 gives the host h1100 with the database
    // cl_many1100.
    for (int i = 0; i < 1205; ++i)
        rows << QStringLiteral("('h%1', 'cl_many%1')").arg(i);
    ASSERT_TRUE(
        m_sandbox->exec({ "insert into mysql.host (Host, Db) values " + rows.join(", "),
                          "update mysql.host set Drop_priv = 'Y' where Db = 'cl_many1100'" }));
    auto *w = openWindow();
    auto *hostGrid = grid(w, "hostEntryList");
    ASSERT_EQ(rowCount(hostGrid), 1205);
    // The grid is in the server's order, which need not be that of the insert, so the row is
    // looked up by its text.
    const int row = findRow(hostGrid, { "h1100", "cl_many1100" });
    ASSERT_GE(row, 0);
    clickRow(hostGrid, row);
    EXPECT_EQ(child<QLineEdit>(w, "hostConnDatabase")->text(), "cl_many1100");
    EXPECT_TRUE(child<QCheckBox>(w, "hostPrivDrop")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(w, "hostPrivSelect")->isChecked());
}

TEST_F(PrivClassicTablesTest, EmbeddedEditorSavesAndReloads)
{
    ASSERT_TRUE(m_sandbox->exec(
        { "insert into mysql.user (Host, User, Password) values ('%', 'cl_emb', '')" }));
    PrivConPanel *panel = openEmbedded(Root);
    // The access privileges view loaded the three grids and each selected its first row.
    EXPECT_EQ(child<QLineEdit>(panel, "userConnUser")->text(), "cl_emb");
    click(child<QCheckBox>(panel, "userPrivProcess"));
    click(child<QPushButton>(panel, "userSaveButton"));
    // Process is letter 13 of 14. The row also has an empty password, so the embedded editor finds
    // it in the same way as the window does.
    EXPECT_EQ(userRow("%", "cl_emb"), "NNNNNNNNNNNNYN");
    EXPECT_EQ(child<QLabel>(panel, "reloadText")->text(),
              "Reload Done. All changes to the privilege system have been activated");
}

TEST_F(PrivClassicTablesTest, StopEndsAGridLoadThatWaitsOnTheServer)
{
    ASSERT_TRUE(m_sandbox->exec({ "insert into mysql.host (Host, Db) values ('h', 'cl_locked')" }));
    auto *w = openWindow();
    ASSERT_EQ(rowCount(grid(w, "hostEntryList")), 1);
    // Another session holds the table, so the load waits until Stop.
    auto locker = m_sandbox->connectRoot();
    ASSERT_TRUE(locker->query("lock tables mysql.host write"));
    auto *stop = child<QPushButton>(w, "stopButton");
    bool stopShown = false;
    // Set up before the refresh because that call returns only when the wait is over. The timer
    // fires during the wait, which is also the only time to see whether Stop is shown, hence the
    // flag.
    QTimer::singleShot(400, w, [&] {
        stopShown = stop->isVisible();
        QTest::mouseClick(stop, Qt::LeftButton);
    });
    w->hostRefresh();
    EXPECT_TRUE(stopShown);
    EXPECT_EQ(statusOf(w), "Stopped.");
    // A stopped load leaves the grid empty and does not keep the row it showed before.
    EXPECT_EQ(rowCount(grid(w, "hostEntryList")), 0);
    EXPECT_FALSE(stop->isVisible());
    // Must come before the next refresh, which would otherwise wait on the lock again with no
    // click on Stop to end it.
    ASSERT_TRUE(locker->query("unlock tables"));
    // The next action works as usual.
    w->hostRefresh();
    EXPECT_EQ(statusOf(w), "Status: Idle.");
    EXPECT_EQ(rowCount(grid(w, "hostEntryList")), 1);
}

TEST_F(PrivClassicTablesTest, StoppedDetailLoadLeavesNothingToSave)
{
    ASSERT_TRUE(m_sandbox->exec({ "insert into mysql.host (Host, Db) values ('h', 'cl_pa'), ('h', "
                                  "'cl_pb')" }));
    auto *w = openWindow();
    auto *hostGrid = grid(w, "hostEntryList");
    clickRow(hostGrid, findRow(hostGrid, { "h", "cl_pa" }));
    // Shows that the boxes were enabled after a normal load, so that finding them disabled below
    // is the work of the stopped one.
    EXPECT_TRUE(child<QCheckBox>(w, "hostPrivInsert")->isEnabled());
    auto locker = m_sandbox->connectRoot();
    ASSERT_TRUE(locker->query("lock tables mysql.host write"));
    QTimer::singleShot(
        400, w, [&] { QTest::mouseClick(child<QPushButton>(w, "stopButton"), Qt::LeftButton); });
    clickRow(hostGrid, findRow(hostGrid, { "h", "cl_pb" }));
    EXPECT_EQ(statusOf(w), "Stopped.");
    // Released before the closing checks, because hostRow() reads the same table over another
    // connection and would wait as well.
    ASSERT_TRUE(locker->query("unlock tables"));
    // The grid highlights cl_pb, the fields still show cl_pa: nothing may be saved to either.
    EXPECT_EQ(child<QLineEdit>(w, "hostConnDatabase")->text(), "cl_pa");
    for (QCheckBox *box : boxes(w, "host"))
        EXPECT_FALSE(box->isEnabled()) << box->objectName().toStdString();
    EXPECT_FALSE(child<QPushButton>(w, "hostSaveButton")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(w, "hostDiscardButton")->isEnabled());
    EXPECT_EQ(hostRow("h", "cl_pa"), "NNNNNNNNNN");
}

TEST_F(PrivClassicTablesTest, EmbeddedEditorReportsInTheHostsStatusLine)
{
    ASSERT_TRUE(m_sandbox->exec({ "insert into mysql.user (Host, User) values ('%', 'cl_line')" }));
    // The widgets created below have this one as parent and are deleted with it at the end of the
    // test.
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    auto *panel = new PrivConPanel(&host);
    auto *text = new QLabel(&host);
    // Named like the editor's own label, so the count below would find two if the panel kept a
    // status line beside the host's.
    text->setObjectName("statusText");
    auto *spinner = new ui::Spinner(&host);
    spinner->setObjectName("statusProgress");
    layout->addWidget(panel);
    layout->addWidget(text);
    layout->addWidget(spinner);
    panel->setStatusLine(ui::StatusLine(text, spinner));
    panel->setServerSource([] { return int(Root); });
    host.show();
    // One status line in the window, the host's.
    EXPECT_EQ(host.findChildren<QLabel *>("statusText").size(), 1);
    // Once it reports through the host's status line, the panel has no Stop button of its own.
    EXPECT_EQ(panel->findChild<QPushButton *>("stopButton"), nullptr);
    panel->userRefresh();
    EXPECT_EQ(text->text(), "Status: Idle.");
    EXPECT_EQ(child<QLineEdit>(panel, "userConnUser")->text(), "cl_line");
    // A negative index stands for no selected server. The panel asks the new source at the next
    // action, so the reload ends with a message and opens no window.
    panel->setServerSource([] { return -1; });
    panel->reloadPrivileges();
    EXPECT_EQ(text->text(), "No server selected. Aborting.");
    EXPECT_FALSE(child<QDialog>(panel, "reloadWindow")->isVisible());
}

} // namespace
} // namespace veldry::test
