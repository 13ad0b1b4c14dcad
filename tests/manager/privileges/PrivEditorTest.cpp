// The privilege editor against the sandbox server as it is: MariaDB keeps its accounts behind a
// read-only view mysql.user and has no mysql.host, so accounts change through account statements
// while the db entries are still rows of mysql.db.

#include "PrivFixture.h"

#include "shell/ManagerContext.h"

#include <QComboBox>
#include <QDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

namespace veldry::test {
namespace {

using manager::privileges::PrivConPanel;

// Drives the privilege editor's window and its embedded panel by simulated clicks and typing, then
// compares what the widgets show with what the sandbox server stores. Most tests share one
// pattern: prepare rows or accounts over the sandbox's own connection, open the editor, select a
// grid row so its details load, act, and check both sides. Many change the server between load and
// save, so the editor works from a stale view on purpose. The two helpers read stored state
// without going through the editor. The tests share one server, so setup statements first remove
// leftovers of an earlier run.
class PrivEditorTest : public PrivTest
{
protected:
    // Opens a root connection of its own, so the answer does not depend on what the editor holds.
    // Quotes in the user name are doubled (o'neil becomes o''neil); the host goes in as given.
    QString grantsOf(const QString &user, const QString &host)
    {
        auto c = m_sandbox->connectRoot();
        // Filling both places with one arg() call matters: inserted text is not searched again for
        // place markers, so a host such as 10.% stays as it is.
        if (!c->query(QStringLiteral("show grants for '%1'@'%2'")
                          .arg(QString(user).replace("'", "''"), host)
                          .toUtf8()))
            return QStringLiteral("(none)");
        // SHOW GRANTS sends one statement per row: a global line first, then one for each database
        // grant, hence the joined lines.
        auto r = c->storeResult();
        QStringList lines;
        mysql::StoredResult::Row row;
        while (r && r->fetch(row))
            lines << QString::fromUtf8(row.value(0));
        return lines.join(u'\n');
    }
    // Packs the ten flags into one string in the order of the select list, so a single comparison
    // covers them. YNNNNNNNNN is Select alone, and a second Y would be Insert.
    QString dbPrivileges(const QString &host, const QString &db, const QString &user)
    {
        return m_sandbox->scalar(
            QStringLiteral(
                "select concat(Select_priv, Insert_priv, Update_priv, Delete_priv, "
                "Create_priv, Drop_priv, Grant_priv, References_priv, Index_priv, "
                "Alter_priv) from mysql.db where host = '%1' and db = '%2' and user = '%3'")
                .arg(host, db, QString(user).replace("'", "''")));
    }
};

// Covers both ways of having no server: none chosen since the window opened, and the choice taken
// back after rows were loaded. The first leaves an empty grid, the second must leave rows,
// selection and details alone.
TEST_F(PrivEditorTest, NoServerChosenAbortsAndKeepsTheGrids)
{
    auto *w = openWindow(-1);
    // The table designer reads it; the editor registers its default at wake.
    EXPECT_EQ(manager::ManagerContext::preferences().text("ExpertMode"), "YES");
    auto *popUp = child<QComboBox>(w, "dbServerSelection");
    // The placeholder takes index 0, so the three server entries start at 1. That is why other
    // tests add one to an entry's number to get its index here.
    ASSERT_EQ(popUp->count(), 4);
    EXPECT_EQ(popUp->itemText(0), "Choose Database Server...");
    EXPECT_EQ(popUp->itemText(1), "Sandbox");
    w->dbRefresh();
    EXPECT_EQ(statusOf(w), "No server selected. Aborting.");
    EXPECT_EQ(rowCount(grid(w, "dbEntryList")), 0);

    popUp->setCurrentIndex(1);
    // setCurrentIndex() does not emit activated(), which Qt reserves for a choice made by the
    // user, so the test emits it to set off the server change.
    emit popUp->activated(1);
    const int users = rowCount(grid(w, "userEntryList"));
    EXPECT_GT(users, 0);
    // The server change selects nothing.
    EXPECT_TRUE(grid(w, "userEntryList")->selectionModel()->selectedRows().isEmpty());
    // Row 1 rather than row 0: a reload that falls back to the first row would then show up in the
    // selection check at the end.
    clickRow(grid(w, "userEntryList"), 1);
    const QString shown = child<QLineEdit>(w, "userConnUser")->text();
    EXPECT_FALSE(shown.isEmpty());
    popUp->setCurrentIndex(0);
    emit popUp->activated(0);
    EXPECT_EQ(statusOf(w), "No server selected. Aborting.");
    // An explicit refresh without a server must stop before it clears anything; the row count, the
    // selected row and the user field are compared with their earlier values.
    w->userRefresh();
    EXPECT_EQ(statusOf(w), "No server selected. Aborting.");
    EXPECT_EQ(rowCount(grid(w, "userEntryList")), users);
    const auto selected = grid(w, "userEntryList")->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front().row(), 1);
    EXPECT_EQ(child<QLineEdit>(w, "userConnUser")->text(), shown);
}

// With no mysql.host to read, the host part must turn itself off and explain why, while the other
// two grids go on working.
TEST_F(PrivEditorTest, HostGridSaysTheServerHasNoHostTable)
{
    auto *w = openWindow();
    // The host grid is loaded last after a server change.
    EXPECT_EQ(statusOf(w), "This server has no host table");
    EXPECT_EQ(rowCount(grid(w, "hostEntryList")), 0);
    auto *notice = child<QLabel>(w, "hostNotice");
    EXPECT_EQ(notice->text(), "This server has no host table");
    for (const char *name :
         { "hostEntryAdd", "hostEntryDel", "hostSaveButton", "hostDiscardButton" })
        EXPECT_FALSE(child<QPushButton>(w, name)->isEnabled()) << name;
    for (QCheckBox *box : boxes(w, "host"))
        EXPECT_FALSE(box->isEnabled());
    // A disabled button ignores clicks, so the slot is called directly to prove that it refuses by
    // itself and not just because its button is off.
    w->hostEntryAdd();
    EXPECT_FALSE(child<QDialog>(w, "newEntryHostSheet")->isVisible());
    // The user and db grids are readable as they are.
    w->userRefresh();
    // The successful user load replaces the host notice in the status line, so that notice does
    // not linger as if it were an error.
    EXPECT_EQ(statusOf(w), "Status: Idle.");
    EXPECT_NE(findRow(grid(w, "userEntryList"), { "%", "root" }), -1);
}

// Takes one db entry through its whole life, checking the stored row after each write. The Save
// and Discard buttons double as the sign of whether there are unsaved changes.
TEST_F(PrivEditorTest, DbEntryCreateSaveDiscardDelete)
{
    // The host holds a wildcard and the user a quote, so each statement the editor builds from
    // these values has to quote them correctly to hit this row.
    const QString host = "10.%", db = "priv_t_shop", user = "o'neil";
    // The account has to exist because grantsOf() asks for it later: SHOW GRANTS fails for an
    // account the server does not know, even if mysql.db has a row for it.
    ASSERT_TRUE(m_sandbox->exec({ "delete from mysql.db where db = 'priv_t_shop'",
                                  "drop user if exists 'o''neil'@'10.%'",
                                  "create user 'o''neil'@'10.%'" }));
    auto *w = openWindow();
    auto *dbGrid = grid(w, "dbEntryList");
    addEntry(w, "dbEntryAdd", { host, db, user });
    EXPECT_EQ(statusOf(w), "Status: Idle.");
    int row = findRow(dbGrid, { host, db, user });
    ASSERT_NE(row, -1);
    // A new entry starts with no privileges; rights come only with a later save.
    EXPECT_EQ(dbPrivileges(host, db, user), "NNNNNNNNNN");

    clickRow(dbGrid, row);
    EXPECT_EQ(child<QLineEdit>(w, "dbConnHost")->text(), host);
    EXPECT_EQ(child<QLineEdit>(w, "dbConnDatabase")->text(), db);
    EXPECT_EQ(child<QLineEdit>(w, "dbConnUser")->text(), user);
    auto *save = child<QPushButton>(w, "dbConnSaveButton");
    auto *discard = child<QPushButton>(w, "dbConnDiscardButton");
    // Loading an entry fills the boxes without counting as a change, so Save stays off until a box
    // is really altered.
    EXPECT_FALSE(save->isEnabled());
    setAllBoxes(w, "db", true);
    EXPECT_TRUE(save->isEnabled());
    EXPECT_TRUE(discard->isEnabled());
    click(save);
    EXPECT_EQ(statusOf(w), "Status: Idle.");
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(discard->isEnabled());
    EXPECT_EQ(dbPrivileges(host, db, user), "YYYYYYYYYY");
    // On this server the write is activated at once.
    EXPECT_TRUE(grantsOf(user, host).contains("ON `priv_t_shop`.* TO `o'neil`@`10.%` WITH GRANT"))
        << grantsOf(user, host).toStdString();

    // Discard brings back what is stored.
    auto *select = child<QCheckBox>(w, "dbPrivSelect");
    // This unchecks Select in the form only. Stored is still Y from the save above, so Discard has
    // to check the box again.
    click(select);
    EXPECT_FALSE(select->isChecked());
    click(discard);
    EXPECT_TRUE(select->isChecked());
    EXPECT_FALSE(save->isEnabled());

    // Saving with no box set keeps the row with ten N, so the entry is still there to be found and
    // deleted below. Taking privileges away is not the same as removing the entry.
    setAllBoxes(w, "db", false);
    click(save);
    EXPECT_EQ(dbPrivileges(host, db, user), "NNNNNNNNNN");

    row = findRow(dbGrid, { host, db, user });
    clickRow(dbGrid, row);
    deleteSelected(w, "dbEntryDel");
    EXPECT_EQ(m_sandbox->scalar("select count(*) from mysql.db where db = 'priv_t_shop'"), "0");
    EXPECT_EQ(findRow(dbGrid, { host, db, user }), -1);
    m_sandbox->exec({ "drop user if exists 'o''neil'@'10.%'" });
}

// In a grant's database name, _ and % are wildcards unless a backslash precedes them, so an
// innocent name such as my_shop also covers myXshop. The note has to appear while the name is
// being typed.
TEST_F(PrivEditorTest, NewDbEntrySaysWhenItsDatabaseIsAPattern)
{
    auto *w = openWindow();
    auto *note = child<QLabel>(w, "newEntryPatternNote");
    auto *database = child<QLineEdit>(w, "newEntryText2");
    // With the C++ escapes resolved, my\_shop has its one underscore escaped and is literal. In
    // my\_s_p the second underscore is bare. In a\\_b the two backslashes form one literal
    // backslash, which leaves the underscore bare, so it is a pattern.
    const std::pair<const char *, bool> cases[] = {
        { "shop", false },      { "my_shop", true },  { "shop%", true },
        { "my\\_shop", false }, { "my\\_s_p", true }, { "a\\\\_b", true },
    };
    for (const auto &[typed, wildcard] : cases) {
        click(child<QPushButton>(w, "dbEntryAdd"));
        // Each opening must start with an empty field. Text left from shop% would otherwise
        // precede my\_shop and make that literal name look like a pattern.
        EXPECT_FALSE(note->isVisible());
        QTest::keyClicks(database, QString::fromLatin1(typed));
        EXPECT_EQ(note->isVisible(), wildcard) << typed;
        click(child<QPushButton>(w, "newEntryCancel"));
    }
    // A user entry's second field is the account name, no pattern.
    click(child<QPushButton>(w, "userEntryAdd"));
    // Both kinds of entry use this same field, and app_user has a bare underscore, so the note
    // must depend on the kind of entry and not on the text alone.
    QTest::keyClicks(database, "app_user");
    EXPECT_FALSE(note->isVisible());
    click(child<QPushButton>(w, "newEntryCancel"));
}

// The row clicked is no longer on the server, so the form keeps showing the entry before it.
// Selection and form now disagree, and neither Save nor Delete may confuse the two.
TEST_F(PrivEditorTest, EntryDeletedMeanwhileKeepsTheFieldsAndCannotBeSaved)
{
    ASSERT_TRUE(m_sandbox->exec(
        { "delete from mysql.db where db like 'priv_t_gone%'",
          "insert into mysql.db (host, db, user, Select_priv) values ('%', 'priv_t_gone1', 'x', "
          "'Y')",
          "insert into mysql.db (host, db, user) values ('%', 'priv_t_gone2', 'x')" }));
    auto *w = openWindow();
    auto *dbGrid = grid(w, "dbEntryList");
    clickRow(dbGrid, findRow(dbGrid, { "%", "priv_t_gone1", "x" }));
    EXPECT_TRUE(child<QCheckBox>(w, "dbPrivSelect")->isChecked());
    // Leaves an unsaved change on the first entry. Had Save stayed on after the failed load, this
    // change could still be written while another row is selected.
    click(child<QCheckBox>(w, "dbPrivInsert"));
    ASSERT_TRUE(m_sandbox->exec({ "delete from mysql.db where db = 'priv_t_gone2'" }));
    clickRow(dbGrid, findRow(dbGrid, { "%", "priv_t_gone2", "x" }));
    // Finding no row is not treated as a server error: the status stays idle, and the disabled
    // boxes and Save button are what show that nothing was loaded.
    EXPECT_EQ(statusOf(w), "Status: Idle.");
    EXPECT_EQ(child<QLineEdit>(w, "dbConnDatabase")->text(), "priv_t_gone1");
    EXPECT_FALSE(child<QCheckBox>(w, "dbPrivSelect")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(w, "dbConnSaveButton")->isEnabled());
    // Delete addresses the row the user chose, not the entry the fields still show.
    deleteSelected(w, "dbEntryDel");
    // The first entry is still the one in the fields, so a count of 0 here would mean Delete had
    // taken its target from them.
    EXPECT_EQ(m_sandbox->scalar("select count(*) from mysql.db where db = 'priv_t_gone1'"), "1");
    m_sandbox->exec({ "delete from mysql.db where db like 'priv_t_gone%'" });
}

// Follows an account through create, duplicate create, grant, revoke and drop. Results are checked
// with SHOW GRANTS and a real login, since mysql.user is a view here and cannot be written as
// rows.
TEST_F(PrivEditorTest, AccountsThroughAccountStatements)
{
    // The password is pa's\word once the C++ escape is resolved. Quote and backslash both have a
    // meaning inside an SQL string, so either one handled wrongly gives the account a different
    // password.
    const QString user = "priv_t_acct", password = "pa's\\word";
    ASSERT_TRUE(m_sandbox->exec({ "drop user if exists 'priv_t_acct'@'%'",
                                  "delete from mysql.db where user = 'priv_t_acct'" }));
    auto *w = openWindow();
    auto *userGrid = grid(w, "userEntryList");
    click(child<QPushButton>(w, "userEntryAdd"));
    EXPECT_EQ(child<QLabel>(w, "newEntryTitle")->text(), "Create new user connection entry");
    // The third field holds a password here but a user name for a db entry, so hiding what is
    // typed has to be set for each kind of entry.
    EXPECT_EQ(child<QLineEdit>(w, "newEntryText3")->echoMode(), QLineEdit::Password);
    click(child<QPushButton>(w, "newEntryCancel"));
    addEntry(w, "userEntryAdd", { "%", user, password });
    EXPECT_EQ(statusOf(w), "Status: Idle.");
    // The same account again: the server refuses it, and the status still says so after the list
    // has been read again.
    addEntry(w, "userEntryAdd", { "%", user, "other" });
    EXPECT_TRUE(statusOf(w).startsWith("ERROR: ")) << statusOf(w).toStdString();
    const int row = findRow(userGrid, { "%", user });
    ASSERT_NE(row, -1);
    {
        // Logging in as the new account is the proof that the password arrived unchanged; the
        // refused second create must not have replaced it with "other" either.
        mysql::Connection login;
        mysql::ConnectParams p = m_sandbox->rootParams();
        p.user = user.toUtf8();
        p.password = password.toUtf8();
        EXPECT_TRUE(login.connect(p)) << login.errorText().constData();
    }

    clickRow(userGrid, row);
    EXPECT_EQ(child<QLineEdit>(w, "userConnUser")->text(), user);
    EXPECT_EQ(child<QLineEdit>(w, "userConnPassword")->echoMode(), QLineEdit::Password);
    setAllBoxes(w, "user", true);
    click(child<QPushButton>(w, "userSaveButton"));
    EXPECT_EQ(statusOf(w), "Status: Idle.");
    const QString all = grantsOf(user, "%");
    // The text runs from GRANT SELECT to ON *.* without a gap, so it matches only if these
    // thirteen privileges and no further ones were granted. The grant option is printed apart from
    // the list and checked on its own.
    EXPECT_TRUE(
        all.contains("GRANT SELECT, INSERT, UPDATE, DELETE, CREATE, DROP, RELOAD, SHUTDOWN, "
                     "PROCESS, FILE, REFERENCES, INDEX, ALTER ON *.*"))
        << all.toStdString();
    EXPECT_TRUE(all.contains("WITH GRANT OPTION")) << all.toStdString();
    // Read back through the editor as well.
    clickRow(userGrid, findRow(userGrid, { "%", user }));
    for (QCheckBox *box : boxes(w, "user"))
        EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();

    setAllBoxes(w, "user", false);
    click(child<QPushButton>(w, "userSaveButton"));
    const QString none = grantsOf(user, "%");
    // USAGE is the server's word for no privileges: the account itself survives having all of its
    // rights taken away.
    EXPECT_TRUE(none.startsWith("GRANT USAGE ON *.* TO `priv_t_acct`@`%`")) << none.toStdString();
    EXPECT_FALSE(none.contains("SELECT") || none.contains("GRANT OPTION")) << none.toStdString();

    // DROP USER takes the account's db rows along, and the sheet says so.
    ASSERT_TRUE(m_sandbox->exec({ "grant select on priv_t_acctdb.* to 'priv_t_acct'@'%'" }));
    clickRow(userGrid, findRow(userGrid, { "%", user }));
    click(child<QPushButton>(w, "userEntryDel"));
    EXPECT_EQ(child<QLabel>(w, "delEntryType")->text(), "User Entry");
    EXPECT_EQ(child<QLabel>(w, "delEntryName")->text(),
              "Host: %   User: priv_t_acct\nServer: Sandbox");
    EXPECT_TRUE(child<QLabel>(w, "delEntryNote")->isVisible());
    click(child<QPushButton>(w, "delEntryDelete"));
    EXPECT_EQ(statusOf(w), "Status: Idle.");
    EXPECT_EQ(findRow(userGrid, { "%", user }), -1);
    EXPECT_EQ(m_sandbox->scalar("select count(*) from mysql.user where user = 'priv_t_acct'"), "0");
    EXPECT_EQ(m_sandbox->scalar("select count(*) from mysql.db where user = 'priv_t_acct'"), "0");
}

// Rows with an empty host are roles. They need role statements, because an account statement built
// from the same name would reach the account at '%' instead. The account therefore serves as a
// control throughout.
TEST_F(PrivEditorTest, RoleRowsAreSavedAndDroppedAsRoles)
{
    // A role and an account of the same name at '%': the role's row has host '', which the
    // server would read as '%' in an account name.
    ASSERT_TRUE(
        m_sandbox->exec({ "drop user if exists 'priv_t_rx'@'%'", "drop role if exists priv_t_rx",
                          "delete from mysql.db where db = 'priv_t_rxdb'",
                          "create user 'priv_t_rx'@'%'", "grant select on *.* to 'priv_t_rx'@'%'",
                          "create role priv_t_rx", "grant select on priv_t_rxdb.* to priv_t_rx" }));
    // Reads Select, File and Process as three letters for one of the two rows. The account starts
    // at YNN and the role at NNN, so a write to the wrong one shows at once.
    const auto row = [this](const QString &host) {
        return m_sandbox->scalar("select concat(Select_priv, File_priv, Process_priv) from "
                                 "mysql.user where user = 'priv_t_rx' and host = '"
                                 + host + "'");
    };
    auto *w = openWindow();
    auto *userGrid = grid(w, "userEntryList");
    auto *dbGrid = grid(w, "dbEntryList");
    ASSERT_NE(findRow(dbGrid, { "", "priv_t_rxdb", "priv_t_rx" }), -1);
    clickRow(userGrid, findRow(userGrid, { "", "priv_t_rx" }));
    EXPECT_EQ(child<QLineEdit>(w, "userConnUser")->text(), "priv_t_rx");
    click(child<QCheckBox>(w, "userPrivFile"));
    click(child<QPushButton>(w, "userSaveButton"));
    EXPECT_EQ(statusOf(w), "Status: Idle.");
    // Only the role gained File, so its NNN became NYN.
    EXPECT_EQ(row(""), "NYN");
    EXPECT_EQ(row("%"), "YNN"); // the account keeps its own privileges

    // The role goes meanwhile: its name alone would now address the account, so nothing is sent.
    ASSERT_TRUE(m_sandbox->exec({ "drop role priv_t_rx", "create role priv_t_rx" }));
    clickRow(userGrid, findRow(userGrid, { "", "priv_t_rx" }));
    ASSERT_TRUE(m_sandbox->exec({ "drop role priv_t_rx" }));
    click(child<QCheckBox>(w, "userPrivProcess"));
    click(child<QPushButton>(w, "userSaveButton"));
    EXPECT_EQ(statusOf(w), "ERROR: This role does not exist any more: nothing was saved.");
    // Process is the third letter. YNY here would mean the save had fallen through to the account
    // of the same name.
    EXPECT_EQ(row("%"), "YNN");
    EXPECT_FALSE(child<QCheckBox>(w, "userPrivProcess")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(w, "userSaveButton")->isEnabled());

    // Delete drops the role, not the account, and the db grid is read again.
    ASSERT_TRUE(
        m_sandbox->exec({ "create role priv_t_rx", "grant select on priv_t_rxdb.* to priv_t_rx" }));
    // The role was created again outside the editor, so both grids have to be read anew before its
    // rows can be selected.
    w->userRefresh();
    w->dbRefresh();
    ASSERT_NE(findRow(dbGrid, { "", "priv_t_rxdb", "priv_t_rx" }), -1);
    clickRow(userGrid, findRow(userGrid, { "", "priv_t_rx" }));
    click(child<QPushButton>(w, "userEntryDel"));
    EXPECT_TRUE(child<QLabel>(w, "delEntryNote")->text().contains("DROP ROLE"));
    click(child<QPushButton>(w, "delEntryDelete"));
    EXPECT_EQ(statusOf(w), "Status: Idle.");
    // The name alone would also count the account, so is_role tells the two apart.
    EXPECT_EQ(m_sandbox->scalar("select count(*) from mysql.user where user = 'priv_t_rx' and "
                                "is_role = 'Y'"),
              "0");
    EXPECT_EQ(row("%"), "YNN");
    EXPECT_EQ(findRow(userGrid, { "", "priv_t_rx" }), -1);
    EXPECT_NE(findRow(userGrid, { "%", "priv_t_rx" }), -1);
    EXPECT_EQ(findRow(dbGrid, { "", "priv_t_rxdb", "priv_t_rx" }), -1);
    m_sandbox->exec({ "drop user if exists 'priv_t_rx'@'%'" });
}

// The form keeps its old contents after a server change, so it must be turned off until an entry
// of the new server is loaded.
TEST_F(PrivEditorTest, ServerChangeTurnsTheDetailAreaOff)
{
    ASSERT_TRUE(
        m_sandbox->exec({ "drop user if exists 'priv_t_sc'@'%'", "create user 'priv_t_sc'@'%'" }));
    auto *w = openWindow();
    auto *userGrid = grid(w, "userEntryList");
    clickRow(userGrid, findRow(userGrid, { "%", "priv_t_sc" }));
    EXPECT_TRUE(child<QCheckBox>(w, "userPrivFile")->isEnabled());
    // Makes the form dirty before the change. Save and Discard are on at this point, so finding
    // them off below shows that the server change did it.
    click(child<QCheckBox>(w, "userPrivFile"));
    auto *popUp = child<QComboBox>(w, "dbServerSelection");
    popUp->setCurrentIndex(ReadOnly + 1);
    emit popUp->activated(ReadOnly + 1);
    // The area still shows the first server's account: nothing may save it to the second.
    EXPECT_TRUE(userGrid->selectionModel()->selectedRows().isEmpty());
    for (const char *prefix : { "user", "db" })
        for (QCheckBox *box : boxes(w, prefix))
            EXPECT_FALSE(box->isEnabled()) << box->objectName().toStdString();
    EXPECT_FALSE(child<QPushButton>(w, "userSaveButton")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(w, "userDiscardButton")->isEnabled());
    m_sandbox->exec({ "drop user if exists 'priv_t_sc'@'%'" });
}

// Separates two saves that look alike by their count of changed rows: one whose entry is gone, and
// one that writes the values already stored.
TEST_F(PrivEditorTest, SaveOfAnEntryGoneMeanwhileSaysNothingWasSaved)
{
    ASSERT_TRUE(
        m_sandbox->exec({ "drop user if exists 'priv_t_gd'@'%'", "create user 'priv_t_gd'@'%'",
                          "grant select on priv_t_gda.* to 'priv_t_gd'@'%'",
                          "grant select on priv_t_gdb.* to 'priv_t_gd'@'%'" }));
    auto *w = openWindow();
    auto *dbGrid = grid(w, "dbEntryList");
    auto *save = child<QPushButton>(w, "dbConnSaveButton");
    auto *insert = child<QCheckBox>(w, "dbPrivInsert");

    // Another administrator removes the entry shown.
    clickRow(dbGrid, findRow(dbGrid, { "%", "priv_t_gda", "priv_t_gd" }));
    // The change is made while the entry still exists; the row goes only between this click and
    // the save.
    click(insert);
    ASSERT_TRUE(m_sandbox->exec({ "delete from mysql.db where db = 'priv_t_gda'" }));
    click(save);
    EXPECT_EQ(statusOf(w),
              "ERROR: No entry matched what the fields show (it may have been deleted "
              "meanwhile): nothing was saved.");
    EXPECT_FALSE(insert->isEnabled());
    EXPECT_FALSE(save->isEnabled());
    // The save must not bring the entry back, so the table is checked as well as the message.
    EXPECT_EQ(m_sandbox->scalar("select count(*) from mysql.db where db = 'priv_t_gda'"), "0");

    // A save that matches the entry but changes nothing is a save like any other.
    clickRow(dbGrid, findRow(dbGrid, { "%", "priv_t_gdb", "priv_t_gd" }));
    // Two clicks put the box back to its stored value. MySQL by default reports changed rather
    // than matched rows for an UPDATE, so a count of 0 does not by itself mean that the entry is
    // gone.
    click(insert);
    click(insert);
    click(save);
    EXPECT_EQ(statusOf(w), "Status: Idle.");
    EXPECT_TRUE(insert->isEnabled());

    // DROP USER takes the account's db entries along: the db grid is read again.
    auto *userGrid = grid(w, "userEntryList");
    clickRow(userGrid, findRow(userGrid, { "%", "priv_t_gd" }));
    deleteSelected(w, "userEntryDel");
    EXPECT_EQ(statusOf(w), "Status: Idle.");
    EXPECT_EQ(findRow(dbGrid, { "%", "priv_t_gdb", "priv_t_gd" }), -1);
    // The form was showing the db entry that went with the account, so it has to be turned off
    // just as after a failed load.
    EXPECT_FALSE(insert->isEnabled());
    EXPECT_FALSE(save->isEnabled());
}

// Another client drops the account shown. On a server whose sql_mode lacks NO_AUTO_CREATE_USER
// the save's GRANT would make the account again, without a password.
TEST_F(PrivEditorTest, SaveOfAnAccountDroppedMeanwhileSendsNothing)
{
    ASSERT_TRUE(m_sandbox->exec({ "drop user if exists 'priv_t_v2'@'localhost'",
                                  "create user 'priv_t_v2'@'localhost' identified by 'v2-pw'" }));
    // The mode is a setting of the whole server, so the original value is kept to be put back for
    // the tests that follow.
    const QString mode = m_sandbox->scalar("select @@global.sql_mode");
    // A failing ASSERT returns from the test at once. The guard runs on that path too, so the
    // changed mode and the account do not outlive the test; mode is captured by value.
    const auto restore = qScopeGuard([this, mode] {
        m_sandbox->exec({ "set global sql_mode = '" + mode + "'",
                          "drop user if exists 'priv_t_v2'@'localhost'" });
    });
    auto *w = openWindow();
    auto *userGrid = grid(w, "userEntryList");
    auto *select = child<QCheckBox>(w, "userPrivSelect");
    auto *save = child<QPushButton>(w, "userSaveButton");
    clickRow(userGrid, findRow(userGrid, { "localhost", "priv_t_v2" }));
    ASSERT_EQ(child<QLineEdit>(w, "userConnUser")->text(), "priv_t_v2");
    // A global sql_mode applies to sessions opened after the change; those already open keep their
    // own value.
    ASSERT_TRUE(m_sandbox->exec(
        { "drop user 'priv_t_v2'@'localhost'",
          "set global sql_mode = replace(@@global.sql_mode, 'NO_AUTO_CREATE_USER', '')" }));
    click(select);
    click(save);
    // Put back right after the save, before the checks, so the server runs with the altered mode
    // for as short a time as possible.
    m_sandbox->exec({ "set global sql_mode = '" + mode + "'" });
    EXPECT_EQ(statusOf(w),
              "ERROR: No entry matched what the fields show (it may have been deleted "
              "meanwhile): nothing was saved.");
    // A count of 1 would mean that the save's GRANT had created the account anew.
    EXPECT_EQ(m_sandbox->scalar("select count(*) from mysql.user where user = 'priv_t_v2'"), "0");
    EXPECT_FALSE(select->isEnabled());
    EXPECT_FALSE(save->isEnabled());
}

// Three things can happen while the sheet is open: the selection moves, the host switches servers,
// or the editor is hidden. The first two must not redirect the delete, and the last must cancel
// it.
TEST_F(PrivEditorTest, DeleteSheetActsOnTheEntryAndServerItNamed)
{
    // Rows inserted straight into mysql.db are not seen by the running server's privilege checks
    // until FLUSH PRIVILEGES makes it read the tables again.
    ASSERT_TRUE(m_sandbox->exec(
        { "drop user if exists 'priv_t_del_a'@'%'", "drop user if exists 'priv_t_del_b'@'%'",
          "create user 'priv_t_del_a'@'%'", "create user 'priv_t_del_b'@'%'",
          "delete from mysql.db where db = 'priv_t_del'",
          "insert into mysql.db (host, db, user) values ('%', 'priv_t_del', "
          "'a'), ('%', 'priv_t_del', 'b')",
          "flush privileges" }));
    const auto accounts = [this](const QString &user) {
        return m_sandbox->scalar("select count(*) from mysql.user where user = '" + user + "'");
    };

    // The grid's selection moves while the sheet is open (a reload selects its first row): the
    // sheet still deletes the account it named.
    auto *w = openWindow();
    auto *userGrid = grid(w, "userEntryList");
    clickRow(userGrid, findRow(userGrid, { "%", "priv_t_del_a" }));
    click(child<QPushButton>(w, "userEntryDel"));
    auto *sheet = child<QDialog>(w, "deleteEntrySheet");
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_EQ(child<QLabel>(w, "delEntryName")->text(),
              "Host: %   User: priv_t_del_a\nServer: Sandbox");
    const QModelIndex other
        = userGrid->model()->index(findRow(userGrid, { "%", "priv_t_del_b" }), 0);
    // ClearAndSelect drops the old row, and Rows widens the one index to its full row;
    // selectedRows() reports only rows that are selected across all columns.
    userGrid->selectionModel()->select(
        other, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    click(child<QPushButton>(sheet, "delEntryDelete"));
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(statusOf(w), "Status: Idle.");
    EXPECT_EQ(accounts("priv_t_del_a"), "0");
    EXPECT_EQ(accounts("priv_t_del_b"), "1");

    // The host chooses another server while the sheet is open: the delete still goes to the
    // server the sheet named.
    PrivConPanel *panel = openEmbedded(Root);
    auto *dbGrid = grid(panel, "dbEntryList");
    clickRow(dbGrid, findRow(dbGrid, { "%", "priv_t_del", "a" }));
    click(child<QPushButton>(panel, "dbEntryDel"));
    auto *panelSheet = child<QDialog>(panel, "deleteEntrySheet");
    ASSERT_TRUE(panelSheet->isVisible());
    // Changes the server the host names without telling the panel. The sheet has to rely on what
    // it noted on opening, as a login with this entry fails.
    m_embeddedEntry = WrongPassword;
    click(child<QPushButton>(panelSheet, "delEntryDelete"));
    // Both users were there before, so b alone shows that exactly the named entry went.
    EXPECT_EQ(m_sandbox->scalar("select group_concat(user) from mysql.db where db = 'priv_t_del'"),
              "b");
    // The grid then shows what the server chosen now has to say.
    EXPECT_EQ(statusOf(panel), "Login failed. Check preferences.");

    // A sheet whose editor its host takes off screen is cancelled, and sends nothing.
    m_embeddedEntry = Root;
    // The reload after the delete could not log in, so the grid must be filled again from the
    // first server before b can be selected.
    panel->dbRefresh();
    clickRow(dbGrid, findRow(dbGrid, { "%", "priv_t_del", "b" }));
    click(child<QPushButton>(panel, "dbEntryDel"));
    ASSERT_TRUE(panelSheet->isVisible());
    m_embeddedHost->hide();
    EXPECT_FALSE(panelSheet->isVisible());
    // With the sheet gone there is no button to press, so the slot is called directly: cancelling
    // must also have cleared the pending delete, not just hidden the sheet.
    panel->delEntryDelete();
    EXPECT_EQ(m_sandbox->scalar("select group_concat(user) from mysql.db where db = 'priv_t_del'"),
              "b");
    m_sandbox->exec({ "drop user if exists 'priv_t_del_b'@'%'",
                      "delete from mysql.db where db = 'priv_t_del'", "flush privileges" });
}

// The counterpart of the delete sheet: the target server is settled on opening, whatever the host
// chooses while the fields are filled in.
TEST_F(PrivEditorTest, NewEntrySheetWritesToTheServerChosenWhenItOpened)
{
    ASSERT_TRUE(m_sandbox->exec({ "delete from mysql.db where db = 'priv_t_new'" }));
    PrivConPanel *panel = openEmbedded(Root);
    click(child<QPushButton>(panel, "dbEntryAdd"));
    auto *sheet = child<QDialog>(panel, "newEntrySheet");
    ASSERT_TRUE(sheet->isVisible());
    QTest::keyClicks(child<QLineEdit>(panel, "newEntryText1"), "%");
    QTest::keyClicks(child<QLineEdit>(panel, "newEntryText2"), "priv_t_new");
    QTest::keyClicks(child<QLineEdit>(panel, "newEntryText3"), "n");
    m_embeddedEntry = WrongPassword;
    click(child<QPushButton>(sheet, "newEntryCreate"));
    EXPECT_FALSE(sheet->isVisible());
    // The entry now chosen cannot log in, so the row can only have come through the server noted
    // when the sheet opened.
    EXPECT_EQ(m_sandbox->scalar("select count(*) from mysql.db where db = 'priv_t_new'"), "1");
    m_sandbox->exec({ "delete from mysql.db where db = 'priv_t_new'", "flush privileges" });
}

// Here the load fails with an error, not for want of a row. The outcome for the form must be the
// same: old contents, nothing to edit, and a full recovery on the next good load.
TEST_F(PrivEditorTest, DetailLoadThatFailsLeavesNothingToSave)
{
    // The escaped underscores are literal and the last one matches any single character, so the
    // pattern covers priv_t_pa and priv_t_pb and leaves other tests' longer names alone.
    ASSERT_TRUE(m_sandbox->exec(
        { "delete from mysql.db where db like 'priv\\_t\\_p_'",
          "insert into mysql.db (host, db, user) values ('%', 'priv_t_pa', 'p'), ('%', "
          "'priv_t_pb', 'p')" }));
    PrivConPanel *panel = openEmbedded(Root);
    auto *dbGrid = grid(panel, "dbEntryList");
    clickRow(dbGrid, findRow(dbGrid, { "%", "priv_t_pa", "p" }));
    auto *insert = child<QCheckBox>(panel, "dbPrivInsert");
    auto *save = child<QPushButton>(panel, "dbConnSaveButton");
    EXPECT_TRUE(insert->isEnabled());
    // The next entry's details cannot be read: the fields still show the one before, which
    // nothing may now change.
    m_embeddedEntry = WrongPassword;
    clickRow(dbGrid, findRow(dbGrid, { "%", "priv_t_pb", "p" }));
    EXPECT_EQ(statusOf(panel), "Login failed. Check preferences.");
    EXPECT_EQ(child<QLineEdit>(panel, "dbConnDatabase")->text(), "priv_t_pa");
    for (QCheckBox *box : boxes(panel, "db"))
        EXPECT_FALSE(box->isEnabled()) << box->objectName().toStdString();
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(child<QPushButton>(panel, "dbConnDiscardButton")->isEnabled());
    // A load that completes turns them on again.
    m_embeddedEntry = Root;
    // Recovery needs no refresh: the grid rows are still there, and clicking one reads its details
    // with the entry now in force.
    clickRow(dbGrid, findRow(dbGrid, { "%", "priv_t_pa", "p" }));
    EXPECT_EQ(statusOf(panel), "Status: Idle.");
    EXPECT_TRUE(insert->isEnabled());
    m_sandbox->exec({ "delete from mysql.db where db like 'priv\\_t\\_p_'" });
}

// In the embedded panel a successful save is followed by a privilege reload, reported in a label
// on the panel itself. A failed save must not trigger that reload or leave its message behind.
TEST_F(PrivEditorTest, EmbeddedEditorReloadsOnlyAfterASaveThatSucceeded)
{
    ASSERT_TRUE(m_sandbox->exec(
        { "delete from mysql.db where db = 'priv_t_embed'",
          "insert into mysql.db (host, db, user) values ('%', 'priv_t_embed', 'nobody')" }));
    PrivConPanel *panel = openEmbedded(Root);
    auto *reloadText = child<QLabel>(panel, "reloadText");
    EXPECT_TRUE(reloadText->isVisible());
    auto *dbGrid = grid(panel, "dbEntryList");
    // The refresh selected row 0 and loaded it.
    ASSERT_GT(rowCount(dbGrid), 0);
    EXPECT_EQ(dbGrid->selectionModel()->selectedRows().size(), 1);
    // Grid columns run host, database, user, so column 1 of row 0 is what the database field must
    // show if that row was loaded.
    EXPECT_EQ(child<QLineEdit>(panel, "dbConnDatabase")->text(),
              dbGrid->model()->index(0, 1).data().toString());

    clickRow(dbGrid, findRow(dbGrid, { "%", "priv_t_embed", "nobody" }));
    click(child<QCheckBox>(panel, "dbPrivSelect"));
    click(child<QPushButton>(panel, "dbConnSaveButton"));
    EXPECT_EQ(reloadText->text(),
              "Reload Done. All changes to the privilege system have been activated");
    EXPECT_TRUE(statusOf(panel).startsWith("Accessing Server " + m_sandbox->host + ":"))
        << statusOf(panel).toStdString();
    EXPECT_EQ(dbPrivileges("%", "priv_t_embed", "nobody"), "YNNNNNNNNN");

    // The reader may not update: no reload follows, and no "activated" claims it did.
    reloadText->setText(QString());
    // The details were loaded with root's login, so the form is still editable and the refusal
    // comes from the server when the save is sent.
    m_embeddedEntry = ReadOnly;
    click(child<QCheckBox>(panel, "dbPrivInsert"));
    click(child<QPushButton>(panel, "dbConnSaveButton"));
    EXPECT_TRUE(statusOf(panel).startsWith("ERROR: UPDATE command denied"))
        << statusOf(panel).toStdString();
    EXPECT_TRUE(reloadText->text().isEmpty()) << reloadText->text().toStdString();
    EXPECT_FALSE(child<QPushButton>(panel, "dbConnSaveButton")->isEnabled());
    // Still Select alone: the second letter would be Y if the Insert change had got through.
    EXPECT_EQ(dbPrivileges("%", "priv_t_embed", "nobody"), "YNNNNNNNNN");
    m_sandbox->exec({ "delete from mysql.db where db = 'priv_t_embed'" });
}

// In the window the reload result appears in a sheet of its own. Success and failure both open it,
// while having no server chosen stops before it.
TEST_F(PrivEditorTest, WindowReloadSheetTellsTheOutcome)
{
    auto *w = openWindow();
    auto *sheet = child<QDialog>(w, "reloadWindow");
    click(child<QPushButton>(w, "reloadButton"));
    ASSERT_TRUE(sheet->isVisible());
    // Looked up inside the sheet, not the whole window, so it is certain that the sheet's own text
    // is being read.
    auto *reloadText = child<QLabel>(sheet, "reloadText");
    EXPECT_EQ(reloadText->text(),
              "Reload Done. All changes to the privilege system have been activated");
    click(child<QPushButton>(sheet, "reloadOK"));
    EXPECT_FALSE(sheet->isVisible());

    auto *popUp = child<QComboBox>(w, "dbServerSelection");
    ASSERT_GT(rowCount(grid(w, "userEntryList")), 0);
    popUp->setCurrentIndex(WrongPassword + 1);
    emit popUp->activated(WrongPassword + 1);
    // A load that could not log in shows an empty grid, not the other server's rows.
    EXPECT_EQ(statusOf(w), "Login failed. Check preferences.");
    EXPECT_EQ(rowCount(grid(w, "userEntryList")), 0);
    EXPECT_EQ(rowCount(grid(w, "dbEntryList")), 0);
    // The sheet must open for a failure too and quote the error, so that a failed reload is not
    // mistaken for one that never ran.
    w->reloadPrivileges();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(statusOf(w), "Login failed. Check preferences.");
    EXPECT_EQ(reloadText->text(), "Reload failed. Error: 'Login failed. Check preferences.'");
    w->reloadOK();

    // No activated() this time: the grids are not told of the change, and the reload has to look
    // at the current choice itself to notice that no server is selected.
    popUp->setCurrentIndex(0);
    w->reloadPrivileges();
    EXPECT_EQ(statusOf(w), "No server selected. Aborting.");
    EXPECT_FALSE(sheet->isVisible());
}

} // namespace
} // namespace veldry::test
