/*
 * Runs the creation windows against the sandbox server: the table designer, the database window
 * and the user window. Most tests open a window, choose a server and a database, fill the grid
 * through its editors, press Create, and then compare the status line and the server's own table
 * definition. The order of choices matters, because the database list is filled by choosing a
 * server. The last tests replace the keyring or the server with one that never answers and check
 * that Stop ends the wait.
 */
#include "CreateFixture.h"

#include "create/ColumnList.h"
#include "create/CreateDBController.h"
#include "create/CreateTableController.h"
#include "create/CreateTableStatement.h"
#include "create/CreateTools.h"
#include "create/CreateUserController.h"
#include "shell/ManagerContext.h"
#include "shell/PreferenceKeys.h"
#include "shell/ToolRegistry.h"
#include "support/SilentKeyring.h"
#include "support/SilentListener.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace veldry::manager;
using veldry::manager::create::ColumnList;
using veldry::manager::create::CreateDBController;
using veldry::manager::create::CreateTableController;

namespace {

// Goes into the setup statements without backquotes, so it must stay a plain identifier.
const QString Shop = QStringLiteral("veldry_create_shop");

// Gives each test an empty database of its own on the server and removes it afterwards.
class TableDesigner : public veldry::test::CreateWindows
{
protected:
    void SetUp() override
    {
        CreateWindows::SetUp();
        // A skip or a failed assertion in the base method returns from that method alone. Without
        // this check the lines below would use a sandbox that may be empty.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Clears what an interrupted run may have left.
        root("drop database if exists " + Shop);
        root("create database " + Shop);
    }
    void TearDown() override
    {
        // TearDown also runs after a skip, when there is no sandbox to clean.
        if (sandbox)
            sandbox->exec({ "drop database if exists " + Shop });
        CreateWindows::TearDown();
    }

    QTableView *grid(CreateTableController &w)
    {
        return control<QTableView>(w, "createTableColumnList");
    }
    // Server entry "0", then the database.
    void chooseShop(CreateTableController &w)
    {
        // The server has to come first: until one is chosen, the database list holds just its
        // placeholder and the second pick would find nothing.
        pick(w, "dbServerSelection", "Sandbox");
        pick(w, "createTableDBSelection", Shop);
    }
    void addColumns(CreateTableController &w, int n)
    {
        // Each click appends one row with the values of a new column.
        for (int i = 0; i < n; ++i)
            click(w, "createTableAddColumnButton");
    }
    void setTableName(CreateTableController &w, const QString &name)
    {
        control<QLineEdit>(w, "createTableTBName")->setText(name);
    }
};

TEST_F(TableDesigner, OpensWithPlaceholdersAndTheExpertList)
{
    auto &w = open<CreateTableController>();
    EXPECT_EQ(items(control<QComboBox>(w, "dbServerSelection")),
              QStringList({ "Choose Database Server...", "Sandbox", "Wrong password" }));
    EXPECT_EQ(items(control<QComboBox>(w, "createTableDBSelection")),
              QStringList({ "Select Database" }));
    EXPECT_EQ(control<QLineEdit>(w, "createTableTBName")->text(), "newTable");
    // Create stays disabled as long as the design has no column.
    EXPECT_FALSE(control<QPushButton>(w, "createTableDoCreateButton")->isEnabled());
    EXPECT_EQ(ManagerContext::preferences().text(keys::ExpertMode), "YES");

    QTableView *view = grid(w);
    QAbstractItemModel *model = view->model();
    ASSERT_EQ(model->columnCount(), 6);
    const QStringList titles = { "Column", "Data Type", "Length", "NULL", "Options", "Default" };
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), titles.at(c));
        // The user role carries the column's identifier, counted from 1, next to the title that is
        // shown.
        EXPECT_EQ(model->headerData(c, Qt::Horizontal, Qt::UserRole).toString(),
                  QString("Column %1").arg(c + 1));
    }
    addColumns(w, 1);
    EXPECT_TRUE(control<QPushButton>(w, "createTableDoCreateButton")->isEnabled());
    EXPECT_EQ(view->rowHeight(0), 20);
    QStringList shown;
    // Without a role, data() gives the displayed text, so the stored type index 0 appears as
    // TINYINT and the NULL index 0 as NULL.
    for (int c = 0; c < 6; ++c)
        shown.append(model->index(0, c).data().toString());
    EXPECT_EQ(shown, QStringList({ "newColumn", "TINYINT", "", "NULL", "NONE", "" }));
    // Opens the cell's list and leaves it with Escape, so the row keeps its values for the checks
    // that follow.
    const QStringList types = cellPopUpItems(view, 0, ColumnList::DataType);
    ASSERT_EQ(types.size(), 27);
    EXPECT_EQ(types.at(7), "INTEGER UNSIGNED");
    EXPECT_EQ(
        cellPopUpItems(view, 0, ColumnList::Options),
        QStringList({ "NONE", "Primary Key", "Auto Increment", "Primary Key + Auto Increment" }));
    EXPECT_EQ(cellPopUpItems(view, 0, ColumnList::Null), QStringList({ "NULL", "NOT NULL" }));
}

TEST_F(TableDesigner, ExpertExampleCreatesExactlyThatTable)
{
    auto &w = open<CreateTableController>();
    // Fills the lists before the design is made; the table is created in this database.
    chooseShop(w);
    setTableName(w, "item");
    addColumns(w, 2);
    QTableView *view = grid(w);
    typeIntoCell(view, 0, ColumnList::Name, "id");
    pickInCell(view, 0, ColumnList::DataType, 7); // INTEGER UNSIGNED
    pickInCell(view, 0, ColumnList::Null, 1);
    // Item 3 is "Primary Key + Auto Increment".
    pickInCell(view, 0, ColumnList::Options, 3);
    typeIntoCell(view, 1, ColumnList::Name, "title");
    pickInCell(view, 1, ColumnList::DataType, 20); // VARCHAR
    typeIntoCell(view, 1, ColumnList::Length, "40");
    // Still being typed when Create comes (from a shortcut, which leaves the focus in the cell):
    // it belongs to the design.
    typeIntoCell(view, 1, ColumnList::Default, "none", true);
    // Calls the slot by name. A click on the button could move the focus out of the cell and store
    // the text before Create ran.
    QMetaObject::invokeMethod(&w, "createTableDoCreate");
    EXPECT_EQ(status(w), "Status: Idle.");
    // This is the server's wording, not the statement's: it adds the display width int(10) and
    // moves the key to a line of its own.
    EXPECT_EQ(tableDefinition(Shop, "item"),
              "CREATE TABLE `item` (\n"
              "  `id` int(10) unsigned NOT NULL AUTO_INCREMENT,\n"
              "  `title` varchar(40) DEFAULT 'none',\n"
              "  PRIMARY KEY (`id`)\n"
              ")");
    // The design stays, so creating it again meets the server's refusal.
    EXPECT_EQ(w.columnList().rowCount(), 2);
    // Shows that the text of the open editor reached the list and not just the statement.
    EXPECT_EQ(w.columnList().value(1, ColumnList::Default), "none");
    // The table exists now, so the unchanged design is refused and the server's message appears in
    // the status line.
    click(w, "createTableDoCreateButton");
    EXPECT_EQ(status(w), "ERROR: Table 'item' already exists.");
}

TEST_F(TableDesigner, FiveColumnsOfDifferentTypesUnderANameWithABlank)
{
    auto &w = open<CreateTableController>();
    chooseShop(w);
    setTableName(w, "order lines");
    addColumns(w, 5);
    QTableView *view = grid(w);
    const QStringList names = { "day", "kind", "note", "born", "qty" };
    // Names every row first; the types and lengths are then set row by row.
    for (int r = 0; r < 5; ++r)
        typeIntoCell(view, r, ColumnList::Name, names.at(r));
    pickInCell(view, 0, ColumnList::DataType, 13); // DATE, whose length is not written
    typeIntoCell(view, 0, ColumnList::Length, "8");
    pickInCell(view, 1, ColumnList::DataType, 25); // ENUM
    typeIntoCell(view, 1, ColumnList::Length, "'a','b'");
    pickInCell(view, 1, ColumnList::Null, 1);
    pickInCell(view, 2, ColumnList::DataType, 20); // VARCHAR with a quote in its default
    typeIntoCell(view, 2, ColumnList::Length, "30");
    typeIntoCell(view, 2, ColumnList::Default, "it's");
    pickInCell(view, 3, ColumnList::DataType, 18); // YEAR4
    pickInCell(view, 4, ColumnList::DataType, 12); // DECIMAL
    typeIntoCell(view, 4, ColumnList::Length, "10,2");
    typeIntoCell(view, 4, ColumnList::Default, "0.50");
    click(w, "createTableDoCreateButton");
    EXPECT_EQ(status(w), "Status: Idle.");
    // The 8 typed as the length of day is gone. Nullable columns without a default are listed with
    // DEFAULT NULL, while kind, being NOT NULL, has none. The quote in the default of note comes
    // back doubled, which is the server's way of writing it.
    EXPECT_EQ(tableDefinition(Shop, "order lines"),
              "CREATE TABLE `order lines` (\n"
              "  `day` date DEFAULT NULL,\n"
              "  `kind` enum('a','b') NOT NULL,\n"
              "  `note` varchar(30) DEFAULT 'it''s',\n"
              "  `born` year(4) DEFAULT NULL,\n"
              "  `qty` decimal(10,2) DEFAULT 0.50\n"
              ")");
}

TEST_F(TableDesigner, NullTimestampStaysNullWhereTheServerDefaultsTimestamps)
{
    // The statement of a design (id INTEGER key, ts TIMESTAMP NULL without default), run where
    // explicit_defaults_for_timestamp is off (older servers' default), which makes a timestamp
    // left unqualified NOT NULL with an automatic update.
    const auto statement = veldry::manager::create::createTableStatement(
        Shop, "stamps", { { "id", 6, {}, 1, 1, {} }, { "ts", 15, {}, 0, 0, {} } }, true);
    ASSERT_TRUE(statement);
    // The session variable set below holds for this connection alone, so the statement has to run
    // on it too and not through a window.
    auto c = sandbox->connectRoot();
    ASSERT_TRUE(c->query("set session explicit_defaults_for_timestamp = 0"))
        << c->errorText().toStdString();
    ASSERT_TRUE(c->query(statement->toUtf8()) && c->errorNumber() == 0)
        << c->errorText().toStdString();
    // Read over another connection, which sees the new table at once. Without the word null in the
    // statement, ts would be listed as NOT NULL here.
    EXPECT_EQ(tableDefinition(Shop, "stamps"),
              "CREATE TABLE `stamps` (\n"
              "  `id` int(11) NOT NULL,\n"
              "  `ts` timestamp NULL DEFAULT NULL,\n"
              "  PRIMARY KEY (`id`)\n"
              ")");
}

TEST_F(TableDesigner, TwoDigitYearIsWhatTheServerMakesOfIt)
{
    auto &w = open<CreateTableController>();
    chooseShop(w);
    setTableName(w, "years");
    addColumns(w, 1);
    // The row keeps its default name, which is why the definition is searched for newColumn.
    pickInCell(grid(w), 0, ColumnList::DataType, 17); // YEAR2
    click(w, "createTableDoCreateButton");
    // This server still knows the two-digit year; one that does not says so in the status line.
    if (status(w) == "Status: Idle.")
        EXPECT_TRUE(tableDefinition(Shop, "years").contains("`newColumn` year(2)"));
    else
        EXPECT_TRUE(status(w).startsWith("ERROR: ")) << status(w).toStdString();
}

TEST_F(TableDesigner, BasicModeOffersSevenTypesAndIndexTwoIsInteger)
{
    // Set before the window opens, so that its grid offers the basic list from the start.
    ManagerContext::preferences().setText(keys::ExpertMode, "NO");
    auto &w = open<CreateTableController>();
    chooseShop(w);
    setTableName(w, "basic");
    addColumns(w, 1);
    QTableView *view = grid(w);
    EXPECT_EQ(
        cellPopUpItems(view, 0, ColumnList::DataType),
        QStringList({ "CHAR", "VARCHAR", "INTEGER", "DECIMAL", "TEXT", "DATE", "TIMESTAMP" }));
    // The new row again holds type index 0, which reads CHAR in this list and TINYINT in the
    // expert one.
    EXPECT_EQ(view->model()->index(0, ColumnList::DataType).data().toString(), "CHAR");
    pickInCell(view, 0, ColumnList::DataType, 2);
    click(w, "createTableDoCreateButton");
    EXPECT_EQ(status(w), "Status: Idle.");
    // Index 2 must be INTEGER here; in the expert list it is a different type.
    EXPECT_EQ(tableDefinition(Shop, "basic"),
              "CREATE TABLE `basic` (\n  `newColumn` int(11) DEFAULT NULL\n)");
}

TEST_F(TableDesigner, ChangedTypeListUnderTheWindowIsNotReadAsAnotherType)
{
    auto &w = open<CreateTableController>();
    chooseShop(w);
    setTableName(w, "switched");
    addColumns(w, 1);
    pickInCell(grid(w), 0, ColumnList::DataType, 3); // SMALLINT UNSIGNED, DECIMAL in the basic list
    // The grid was filled with the expert list, so its stored 3 would now read as DECIMAL. The
    // window has to notice the change and stop instead of creating a column of the wrong type.
    ManagerContext::preferences().setText(keys::ExpertMode, "NO");
    click(w, "createTableDoCreateButton");
    // Just the end of the message is fixed; its beginning may be reworded.
    EXPECT_TRUE(status(w).endsWith("Stopping Creation.")) << status(w).toStdString();
    EXPECT_TRUE(tableDefinition(Shop, "switched").startsWith("<no table"));
}

TEST_F(TableDesigner, NoDatabaseChosenSendsNothing)
{
    // Three ways to have no database: no server chosen, a server without a database, and a server
    // taken back after a database was chosen.
    auto &w = open<CreateTableController>();
    setTableName(w, "never");
    addColumns(w, 1);
    click(w, "createTableDoCreateButton");
    EXPECT_EQ(status(w), "No database selected. Stopping Creation.");
    pick(w, "dbServerSelection", "Sandbox");
    QComboBox *databases = control<QComboBox>(w, "createTableDBSelection");
    // The placeholder differs once a server is chosen: "Choose Database..." instead of "Select
    // Database".
    EXPECT_EQ(databases->currentText(), "Choose Database...");
    click(w, "createTableDoCreateButton");
    EXPECT_EQ(status(w), "No database selected. Stopping Creation.");
    // Back to the placeholder server: no database list either.
    pick(w, "createTableDBSelection", Shop);
    pick(w, "dbServerSelection", "Choose Database Server...");
    // Going back to the placeholder server must also drop the database chosen before, or Create
    // would still have a target.
    EXPECT_EQ(items(databases), QStringList({ "Select Database" }));
    click(w, "createTableDoCreateButton");
    EXPECT_EQ(status(w), "No database selected. Stopping Creation.");
    // Covers all three attempts at once, as they used the same table name.
    EXPECT_TRUE(tableDefinition(Shop, "never").startsWith("<no table"));
}

TEST_F(TableDesigner, DatabaseListOfAServerAndRefusedLogin)
{
    auto &w = open<CreateTableController>();
    QComboBox *databases = control<QComboBox>(w, "createTableDBSelection");
    pick(w, "dbServerSelection", "Wrong password");
    EXPECT_EQ(status(w), "Login failed. Check preferences.");
    // A refused login leaves the list with its placeholder and no names.
    EXPECT_EQ(items(databases), QStringList({ "Choose Database..." }));

    pick(w, "dbServerSelection", "Sandbox");
    EXPECT_EQ(status(w),
              "Accessing Server " + sandbox->host + ":" + sandbox->port + " with user root");
    const QStringList listed = items(databases);
    // The placeholder, the test's own database and mysql make at least three.
    ASSERT_GE(listed.size(), 3);
    EXPECT_EQ(listed.first(), "Choose Database...");
    EXPECT_TRUE(listed.contains(Shop));
    EXPECT_TRUE(listed.contains("mysql"));

    // Refresh puts both lists back to where they started.
    click(w, "refreshButton");
    // Item 0 is the placeholder, so a refresh also takes back the choice of server.
    EXPECT_EQ(control<QComboBox>(w, "dbServerSelection")->currentIndex(), 0);
    EXPECT_EQ(items(databases), QStringList({ "Select Database" }));
}

TEST_F(TableDesigner, DeletingRowsRenumbersAndKeepsWhatIsBeingTyped)
{
    auto &w = open<CreateTableController>();
    addColumns(w, 3);
    QTableView *view = grid(w);
    typeIntoCell(view, 0, ColumnList::Name, "a");
    typeIntoCell(view, 1, ColumnList::Name, "b");
    typeIntoCell(view, 2, ColumnList::Name, "c");
    // A type other than the default lets the test see that the whole row moves up, not just its
    // name.
    pickInCell(view, 2, ColumnList::DataType, 22);
    // Nothing selected: nothing happens.
    view->clearSelection();
    QMetaObject::invokeMethod(&w, "createTableDeleteColumn");
    EXPECT_EQ(w.columnList().rowCount(), 3);

    // The middle row is being edited when Delete Column comes (the focus stays in the cell):
    // what is typed goes with its row, not into the row that moves up.
    view->selectRow(1);
    // Leaves "typed" in an open editor on the row that is about to go.
    typeIntoCell(view, 1, ColumnList::Name, "typed", true);
    QMetaObject::invokeMethod(&w, "createTableDeleteColumn");
    // Lets queued editor events arrive, so that a late store into the row that moved up would show
    // in the checks below.
    QCoreApplication::processEvents();
    // A reference to the window's own list, so the later checks see each deletion without fetching
    // it again.
    const ColumnList &list = w.columnList();
    ASSERT_EQ(list.rowCount(), 2);
    EXPECT_EQ(list.map(ColumnList::Name).keys(), QStringList({ "0", "1" }));
    EXPECT_EQ(list.value(0, ColumnList::Name), "a");
    EXPECT_EQ(list.value(1, ColumnList::Name), "c");
    EXPECT_EQ(list.value(1, ColumnList::DataType), 22);
    // The grid's model must shrink together with the list behind it.
    EXPECT_EQ(view->model()->rowCount(), 2);

    // Clicking a cell selects its row.
    const QModelIndex first = view->model()->index(0, ColumnList::Length);
    // Item views take mouse events on their viewport, and visualRect is given in its coordinates.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(first).center());
    click(w, "createTableDeleteColumnButton");
    ASSERT_EQ(list.rowCount(), 1);
    // Row 0 was "a"; with it gone, "c" is all that remains.
    EXPECT_EQ(list.value(0, ColumnList::Name), "c");
    EXPECT_TRUE(control<QPushButton>(w, "createTableDoCreateButton")->isEnabled());
    view->selectRow(0);
    click(w, "createTableDeleteColumnButton");
    EXPECT_EQ(list.rowCount(), 0);
    // Deleting the last row disables Create again, as in a new window.
    EXPECT_FALSE(control<QPushButton>(w, "createTableDoCreateButton")->isEnabled());
}

TEST_F(TableDesigner, TwoWindowsKeepSeparateLists)
{
    // Both references stay valid: the fixture holds the windows by pointer, so adding the second
    // does not move the first.
    auto &one = open<CreateTableController>();
    auto &two = open<CreateTableController>();
    addColumns(one, 2);
    typeIntoCell(grid(one), 1, ColumnList::Name, "only here");
    addColumns(two, 1);
    EXPECT_EQ(one.columnList().rowCount(), 2);
    EXPECT_EQ(two.columnList().rowCount(), 1);
    // The second window starts with a fresh row and shows nothing typed in the first.
    EXPECT_EQ(two.columnList().value(0, ColumnList::Name), "newColumn");
    EXPECT_EQ(grid(two)->model()->rowCount(), 1);
}

TEST_F(TableDesigner, ToolsOpenThroughTheRegistry)
{
    // Must come before the first open, which finds a tool by its registered name.
    create::registerTools();
    for (const char *name :
         { "CreateTableController", "CreateDBController", "CreateUserController" }) {
        QObject *tool = ToolRegistry::open(QString::fromLatin1(name));
        ASSERT_TRUE(tool) << name;
        // Qt reports the class name with its namespaces, so just the end is compared.
        EXPECT_TRUE(QString::fromLatin1(tool->metaObject()->className()).endsWith(name));
        EXPECT_TRUE(tool->findChild<QComboBox *>("dbServerSelection")) << name;
        // These tools are not kept by the fixture, so the test deletes them itself.
        delete tool;
    }
}

using CreateDatabase = veldry::test::CreateWindows;

TEST_F(CreateDatabase, NameWithABlankAndTheFailures)
{
    // Holds blanks and backquotes, so it works only if the window quotes it correctly.
    const QString name = QStringLiteral("veldry create `db`");
    // Inside a quoted name a backquote is doubled, so the three at the end are one doubled
    // backquote and the closing one.
    sandbox->exec({ "drop database if exists `veldry create ``db```" });
    auto &w = open<CreateDBController>();
    QLineEdit *field = control<QLineEdit>(w, "createDBName");
    EXPECT_EQ(field->text(), "newDatabase");
    field->setText(name);
    click(w, "createDBDoCreateButton");
    // No server is chosen yet, and the window stops before it connects anywhere.
    EXPECT_EQ(status(w), "No database selected. Aborting.");
    pick(w, "dbServerSelection", "Sandbox");
    click(w, "createDBDoCreateButton");
    EXPECT_EQ(status(w), "Status: Idle.");
    // Here the name is a string value, so its backquotes stand single.
    EXPECT_EQ(sandbox->scalar("select schema_name from information_schema.schemata where "
                              "schema_name = 'veldry create `db`'"),
              name);
    // The name stays in the field, so the next click asks for the same database and meets the
    // server's refusal.
    EXPECT_EQ(field->text(), name);
    click(w, "createDBDoCreateButton");
    EXPECT_EQ(status(w), "ERROR: Can't create database 'veldry create `db`'; database exists.");
    pick(w, "dbServerSelection", "Wrong password");
    click(w, "createDBDoCreateButton");
    EXPECT_EQ(status(w), "Login failed. Check preferences.");
    // The fixture does not know this database, so the test drops it itself.
    sandbox->exec({ "drop database `veldry create ``db```" });
}

} // namespace

namespace {

using veldry::test::SilentKeyring;
using veldry::test::SilentListener;

using Waiting = veldry::test::CreateWindows;

// Opens one window with a keyring that does not answer. The fixture argument is unnamed because
// the body has no use for it; a failed ASSERT leaves just this function, so the caller still tries
// the next window.
template<typename C> void expectKeyringWaitIsShownAndStopped(Waiting &)
{
    auto keyring = std::make_unique<SilentKeyring>();
    // Ownership moves to the manager context on the next line; this pointer stays good as long as
    // that keyring is installed.
    SilentKeyring *silent = keyring.get();
    ManagerContext::setCredentials(std::move(keyring));
    // Lives on the stack, so the window is gone before the next call replaces the keyring.
    C window;
    ASSERT_TRUE(window.initWithServer("localhost"));
    // One read for a list of two entries: once stopped, the window does not go on to wait for the
    // second password.
    EXPECT_EQ(silent->reads, 1);
    EXPECT_TRUE(silent->stopShown);
    EXPECT_EQ(silent->textDuringWait, "Waiting for the keyring...");
    EXPECT_LT(silent->waitedMs, 2000);
    // The word template is needed because the type of window depends on C.
    auto *stop = window.template findChild<QPushButton *>("stopButton");
    ASSERT_TRUE(stop);
    // isHidden looks at the button's own flag, so the answer does not depend on the window being
    // on the screen.
    EXPECT_TRUE(stop->isHidden());
    // The entries are there, only without their passwords.
    auto *servers = window.template findChild<QComboBox *>("dbServerSelection");
    ASSERT_TRUE(servers);
    // The placeholder and the two entries.
    EXPECT_EQ(servers->count(), 3);
}

TEST_F(Waiting, KeyringThatNeverAnswersIsShownAndStoppedInEveryWindow)
{
    expectKeyringWaitIsShownAndStopped<CreateTableController>(*this);
    expectKeyringWaitIsShownAndStopped<CreateDBController>(*this);
    expectKeyringWaitIsShownAndStopped<veldry::manager::create::CreateUserController>(*this);
}

// A server entry whose peer accepts the connection and never answers: only Stop ends the wait.
TEST_F(Waiting, StopEndsAWaitForAServerThatDoesNotAnswer)
{
    SilentListener silent;
    // Port 0 would mean that the listener did not start.
    ASSERT_NE(silent.port(), 0u);
    auto &store = ManagerContext::preferences();
    // Each preference is a map from entry number to value. The map is read, extended with entry
    // "2" and written back, so that entries 0 and 1 survive; a key without a map starts with an
    // empty one.
    auto add = [&store](const char *key, const QString &value) {
        auto map = store.map(key).value_or(veldry::prefs::TextMap {});
        map.insert("2", value);
        store.setMap(key, map);
    };
    add(keys::LoginServerList, "127.0.0.1");
    add(keys::LoginUserList, "root");
    add(keys::LoginDisplayNameList, "Silent");
    add(keys::LoginPortList, QString::number(silent.port()));
    // The entry has to be complete and written before a window opens and reads the list.
    ASSERT_TRUE(store.flush());

    // Arms a timer and returns at once. The click can arrive only while the window handles events
    // during its wait, so a wait that blocked the event loop would not be stopped. With the window
    // as context, the timer is dropped if the window goes first.
    auto pressStopSoon = [](QWidget &w) {
        QTimer::singleShot(200, &w, [&w] {
            auto *stop = w.findChild<QPushButton *>("stopButton");
            ASSERT_TRUE(stop && !stop->isHidden());
            QTest::mouseClick(stop, Qt::LeftButton);
        });
    };
    auto &designer = open<CreateTableController>();
    // Has to come before the pick, which does not return until the wait is over.
    pressStopSoon(designer);
    pick(designer, "dbServerSelection", "Silent");
    EXPECT_EQ(status(designer), "Stopped.");
    EXPECT_EQ(items(control<QComboBox>(designer, "createTableDBSelection")),
              QStringList({ "Choose Database..." }));

    auto &user = open<veldry::manager::create::CreateUserController>();
    // No timer is armed for this choice: in the user window the wait to be stopped begins with
    // Create.
    pick(user, "dbServerSelection", "Silent");
    control<QLineEdit>(user, "createUserName")->setText("veldry_never");
    control<QLineEdit>(user, "createUserDB")->setText("*.*");
    // A remote host makes Create do two grants, the remote one first and then the local one.
    control<QLineEdit>(user, "accessRemote")->setText("%");
    QElapsedTimer clock;
    clock.start();
    // One Stop for the whole click. A second wait for the local grant would have nobody to end it.
    pressStopSoon(user);
    click(user, "createUserDoCreateButton");
    // Stopped during the remote grant: the local one is not tried (it would wait again).
    EXPECT_EQ(status(user), "Stopped.");
    // Stop comes after 200 ms; the rest is room for a slow machine.
    EXPECT_LT(clock.elapsed(), 3000);
    // The progress display must be at rest again after a stopped wait, not just after a finished
    // one.
    EXPECT_FALSE(control<QWidget>(user, "statusProgress")->property("running").toBool());
}

} // namespace
