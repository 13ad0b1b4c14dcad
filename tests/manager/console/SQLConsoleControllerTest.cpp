/*
 * Drives a whole SQL console window against a live sandbox server and compares two things: the
 * text the window shows, and the rows, routines and sessions the server holds afterwards. The
 * fixture prepares a scratch home, preferences and credentials; a typical test then creates its
 * own database, opens the console, sets fields found by object name, runs a script through the
 * "sqlRun" slot and looks at what that run added to the output. The slot returns when the run is
 * over but keeps the event loop turning meanwhile, so stops, kills and closes are scheduled with
 * timers before the run starts.
 */
#include "console/SQLConsoleController.h"
#include "console/ConsoleTools.h"
#include "ui/ResultTextView.h"
#include "console/ScriptSession.h"
#include "shell/ManagerContext.h"
#include "shell/PreferenceKeys.h"
#include "db/ServerList.h"
#include "shell/ToolRegistry.h"
#include "support/Sandbox.h"
#include "support/SilentKeyring.h"
#include "support/SilentListener.h"
#include "ui/Spinner.h"

#include <QCoreApplication>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace veldry::manager;
using veldry::ui::ResultTextView;
using veldry::manager::console::SQLConsoleController;

namespace {

// A scratch home whose preferences hold two server entries: "0" reaches the sandbox as root,
// "1" is the same server with a wrong password.
class Console : public testing::Test
{
protected:
    // Skipping here keeps the test body from running, but TearDown() still runs, so it has to cope
    // with a fixture that has neither a home nor a console.
    void SetUp() override
    {
        sandbox = veldry::test::Sandbox::fromEnvironment();
        if (!sandbox)
            GTEST_SKIP() << "no sandbox server (run through scripts/test.sh)";
        home = std::make_unique<veldry::test::ScratchHome>();
        // The order matters: the shared store is dropped once the scratch home stands, so that the
        // one preferences() gives below belongs to this test and not to the one before.
        veldry::prefs::PreferencesStore::resetShared();
        auto creds = std::make_unique<veldry::keyring::MemoryCredentialStore>();
        // The credentials are filed under the same keys, "0" and "1", as the entries in the
        // preference maps below. That shared key is what joins a password to its server.
        creds->write("0", sandbox->password);
        creds->write("1", "wrong-password");
        ManagerContext::setCredentials(std::move(creds));
        auto &store = ManagerContext::preferences();
        ServerList::registerDefaults(store);
        // The four maps run in parallel: one key stands for the same entry in each, so an entry
        // added to one has to be added to the others too.
        store.setMap(keys::LoginServerList, { { "0", sandbox->host }, { "1", sandbox->host } });
        store.setMap(keys::LoginUserList, { { "0", "root" }, { "1", "root" } });
        store.setMap(keys::LoginDisplayNameList, { { "0", "Sandbox" }, { "1", "Wrong password" } });
        store.setMap(keys::LoginPortList, { { "0", sandbox->port }, { "1", sandbox->port } });
        // No password list is left in the preferences, so a password that shows up in the window
        // can have come from the credential store.
        store.remove(keys::LoginPassList);
        ASSERT_TRUE(store.flush());
    }
    void TearDown() override
    {
        // The window goes first, while the credentials and the preferences it was opened with are
        // still in place. On a skipped test the pointer is null and the reset does nothing.
        console.reset();
        ManagerContext::setCredentials(nullptr);
        veldry::prefs::PreferencesStore::resetShared();
    }

    // Builds a window and fills it from the preferences as they are at this moment, so a test that
    // wants other preferences must store them before the call. On a second call the new window is
    // constructed before the assignment destroys the old one; tests that need the old one gone
    // earlier reset `console` themselves.
    SQLConsoleController &open()
    {
        console = std::make_unique<SQLConsoleController>();
        // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and so
        // cannot stand in a function that returns something.
        EXPECT_TRUE(console->initWithServer("localhost"));
        return *console;
    }
    // Finds a control of the open console by type and object name. A missing name, or one that
    // belongs to a control of another type, is recorded as a failure with the name in it and gives
    // null, so the log tells which control was meant. The object names are thereby part of what
    // these tests hold fixed.
    template<typename T> T *control(const char *name)
    {
        T *c = console->findChild<T *>(name);
        EXPECT_TRUE(c) << name;
        return c;
    }
    QString field(const char *name) { return control<QLineEdit>(name)->text(); }
    QString output()
    {
        // Read through the property rather than toPlainText(), so what a user of the meta-object
        // sees is what is tested. It is the whole text since the window opened or was last
        // cleared, not that of one run.
        return control<ResultTextView>("sqlResult")->property("plainText").toString();
    }
    QString status() { return control<QLabel>("statusText")->text(); }
    // Puts the script into the editor, runs it and returns what this run added: the text before is
    // measured and cut off the front. The check that the new text still starts with the old one is
    // what makes the cut valid, and it shows on each call that runs append.
    QString run(const QString &script)
    {
        control<QPlainTextEdit>("sqlQuery")->setPlainText(script);
        const QString before = output();
        // The slot is called by name on the same thread, so this line returns when the run has
        // ended; timers set by the test fire inside it.
        EXPECT_TRUE(QMetaObject::invokeMethod(console.get(), "sqlRun"));
        const QString after = output();
        EXPECT_TRUE(after.startsWith(before));
        return after.mid(before.size());
    }
    // Runs the script as the editor holds it.
    QString runAsShown()
    {
        // For text that was pasted, typed or loaded from a file. run(script) would put it back
        // with setPlainText(), and the difference between the original characters and the editor's
        // version of them would be lost before the run.
        const QString before = output();
        EXPECT_TRUE(QMetaObject::invokeMethod(console.get(), "sqlRun"));
        return output().mid(before.size());
    }
    QString run() { return runAsShown(); }
    // Points the fields at an account of this test's own, so its connections can be counted.
    void useAccount(const QString &user)
    {
        // The password is derived from the name, so the account and the two fields agree without
        // passing it around. A failing ASSERT leaves this helper but not the test that called it;
        // the failure is recorded all the same.
        ASSERT_TRUE(sandbox->createAccount(user, "pw-" + user));
        control<QLineEdit>("settingUser")->setText(user);
        control<QLineEdit>("settingPassword")->setText("pw-" + user);
    }
    // A second console opens while the first is open, stores `name` with `code` and closes.
    void storeQueryInAnotherConsole(const QString &name, const QString &code)
    {
        // control() looks in `console`, so this second window is searched with its own
        // findChild(). It is closed before the pointer goes out of scope, which is the step the
        // callers depend on: closing is what they expect to put the list into the preferences.
        auto other = std::make_unique<SQLConsoleController>();
        ASSERT_TRUE(other->initWithServer("localhost"));
        other->findChild<QPlainTextEdit *>("sqlQuery")->setPlainText(code);
        other->findChild<QLineEdit *>("drawerNewQueryName")->setText(name);
        ASSERT_TRUE(QMetaObject::invokeMethod(other.get(), "drawerAddQuery"));
        other->close();
    }
    // The status text after an ordinary run as root. Tests that use an account of their own
    // replace "root" in it or do not compare the status.
    QString accessing() const
    {
        return "Accessing Server " + sandbox->host + ":" + sandbox->port + " with user root";
    }

    // Members are destroyed in reverse order, so a console still open goes before the scratch
    // home, and the home before the sandbox.
    std::optional<veldry::test::Sandbox> sandbox;
    std::unique_ptr<veldry::test::ScratchHome> home;
    std::unique_ptr<SQLConsoleController> console;
};

TEST_F(Console, SetUpFillsTheFieldsFromEntryZero)
{
    // Stored before open(), since the window takes the row limit from the preferences when it is
    // set up.
    ManagerContext::preferences().setText(keys::ResultRows, "7");
    open();
    EXPECT_TRUE(QByteArray(console->metaObject()->className()).endsWith("::SQLConsoleController"));
    EXPECT_EQ(console->windowTitle(), "SQL Console - Sandbox");
    EXPECT_EQ(field("settingHost"), sandbox->host);
    EXPECT_EQ(field("settingUser"), "root");
    EXPECT_EQ(field("settingPassword"), sandbox->password);
    EXPECT_EQ(control<QLineEdit>("settingPassword")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(field("settingPort"), sandbox->port);
    EXPECT_EQ(field("settingDatabase"), "");
    EXPECT_EQ(field("settingRows"), "7");
    auto *popUp = control<QComboBox>("serverSelectionPopUp");
    // The first item is the pop-up's title, so entry "0" stands at index 1, entry "1" at index 2,
    // and two entries make three items.
    ASSERT_EQ(popUp->count(), 3);
    EXPECT_EQ(popUp->itemText(1), "Sandbox");
    EXPECT_EQ(popUp->itemText(2), "Wrong password");
    EXPECT_TRUE(console->isDrawerOpen());
    // Kept for the window's layout but not shown; nothing reads them.
    for (const char *unused : { "settingContinueOnError", "settingLogSwitch", "settingLogFile",
                                "settingWidthAlpha", "settingWidthNumeric" }) {
        auto *widget = control<QWidget>(unused);
        ASSERT_TRUE(widget);
        EXPECT_FALSE(widget->isVisible()) << unused;
    }
    // The slot has to stay known to the meta-object under this exact signature although toggling
    // the switch changes nothing in the output.
    EXPECT_GE(console->metaObject()->indexOfSlot("settingLogChanged()"), 0);
    auto *logSwitch = control<QCheckBox>("settingLogSwitch");
    const QString before = output();
    logSwitch->toggle();
    EXPECT_EQ(output(), before);
    // disconnect() tells whether the switch was bound to the action.
    EXPECT_TRUE(QObject::disconnect(logSwitch, &QCheckBox::toggled, console.get(),
                                    &SQLConsoleController::settingLogChanged));

    auto *stop = control<QPushButton>("stopButton");
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->text(), "Stop");
    EXPECT_FALSE(stop->isVisible()); // shown only while a run waits
    // The button shares its parent with the spinner, so both stand in the same place of the window
    // while a run waits.
    EXPECT_EQ(stop->parentWidget(), control<QWidget>("statusProgress")->parentWidget());
}

TEST_F(Console, NoEntryZeroLeavesTheFieldsEmpty)
{
    auto &store = ManagerContext::preferences();
    for (const char *key : { keys::LoginServerList, keys::LoginUserList, keys::LoginDisplayNameList,
                             keys::LoginPortList })
        store.setMap(key, {});
    // Empty maps are stored, not removed keys. With no entry "0" the title ends after its dash,
    // and the pop-up is left with its title item alone.
    store.flush();
    open();
    EXPECT_EQ(field("settingHost"), "");
    EXPECT_EQ(field("settingUser"), "");
    EXPECT_EQ(console->windowTitle(), "SQL Console - ");
    EXPECT_EQ(control<QComboBox>("serverSelectionPopUp")->count(), 1);
}

TEST_F(Console, ChoosingAServerFillsTheFieldsButNotTheDatabase)
{
    open();
    auto *popUp = control<QComboBox>("serverSelectionPopUp");
    control<QLineEdit>("settingDatabase")->setText("kept");
    popUp->setCurrentIndex(2);
    // Setting the index in code emits no activated() signal as a user's choice does, so the slot
    // is invoked by name after each change of index.
    QMetaObject::invokeMethod(console.get(), "serverSelectionChanged");
    EXPECT_EQ(console->windowTitle(), "SQL Console - Wrong password");
    EXPECT_EQ(field("settingPassword"), "wrong-password");
    // An entry holds host, user, name, port and password but no database, so choosing one leaves
    // what was typed there.
    EXPECT_EQ(field("settingDatabase"), "kept");

    // The title item does nothing.
    control<QLineEdit>("settingHost")->setText("typed");
    popUp->setCurrentIndex(0);
    QMetaObject::invokeMethod(console.get(), "serverSelectionChanged");
    EXPECT_EQ(field("settingHost"), "typed");
    EXPECT_EQ(console->windowTitle(), "SQL Console - Wrong password");

    // A list changed by another window rebuilds the pop-up from the fresh list.
    auto &store = ManagerContext::preferences();
    // Written to the same shared store, as another window of this process would do. The choice
    // that follows is at index 1, entry "0", so it must show "Renamed" and "h0"; three entries and
    // the title make four items.
    store.setMap(keys::LoginDisplayNameList,
                 { { "0", "Renamed" }, { "1", "Wrong password" }, { "2", "Third" } });
    store.setMap(keys::LoginServerList, { { "0", "h0" }, { "1", "h1" }, { "2", "h2" } });
    store.flush();
    // The index kept after the rebuild is the one chosen, so filling the pop-up again must not
    // move the choice back to the title.
    popUp->setCurrentIndex(1);
    QMetaObject::invokeMethod(console.get(), "serverSelectionChanged");
    EXPECT_EQ(field("settingHost"), "h0");
    EXPECT_EQ(console->windowTitle(), "SQL Console - Renamed");
    ASSERT_EQ(popUp->count(), 4);
    EXPECT_EQ(popUp->itemText(3), "Third");
    EXPECT_EQ(popUp->currentIndex(), 1);
}

TEST_F(Console, RunsAScriptWithUseInsertsSelectsAndErrors)
{
    // The databases are dropped first because an earlier run that ended halfway may have left them
    // on the shared server; most tests here leave theirs behind as well.
    ASSERT_TRUE(sandbox->exec({ "drop database if exists con_run", "create database con_run",
                                "create table con_run.item (id int not null, name varchar(20), "
                                "note text)" }));
    open();
    // The script mixes what a splitter can get wrong: a comment line before the first statement, a
    // line feed inside a statement, a doubled quote with a semicolon after it inside one literal,
    // a failing statement in the middle, and a last statement without a terminator.
    const QString out = run("# load data\n"
                            "USE con_run;\n"
                            "insert into item values (1, 'Pen', NULL), (12, NULL, "
                            "'a long remark that is longer than thirty chars');\n"
                            "insert into item (id, name) values (2, 'it''s; fine');\n"
                            "select id, name, note from item where id <> 2;\n"
                            "select * from missing_table;\n"
                            "delete from item where id = 2");
    // A statement is echoed with its line feeds as blanks and without its terminator. The last one
    // has none, and its echo ends in a blank before the line feed. The error for the missing table
    // does not end the run: the delete after it still reports its row. Values of the text column
    // stand without padding, unlike those of the varchar one.
    EXPECT_EQ(out.toStdString(),
              "USE con_run\nRESULT: 0 Rows affected.\n\n"
              "insert into item values (1, 'Pen', NULL), (12, NULL, 'a long remark that is "
              "longer than thirty chars')\nRESULT: 2 Rows affected.\n\n"
              "insert into item (id, name) values (2, 'it''s; fine')\nRESULT: 1 Rows affected.\n\n"
              "select id, name, note from item where id <> 2\n\n"
              "| id | name | note                          |\n"
              "|  1 | Pen  |NULL|\n"
              "| 12 | NULL |a long remark that is longer than thirty chars|\n"
              "Number of Results: 2\n\n"
              "select * from missing_table\n"
              "ERROR: Query failed (Table 'con_run.missing_table' doesn't exist)\n\n"
              "delete from item where id = 2 \nRESULT: 1 Rows affected.\n\n");
    EXPECT_EQ(field("settingDatabase"), "con_run");
    EXPECT_EQ(status(), accessing());
    EXPECT_FALSE(control<veldry::ui::Spinner>("statusProgress")->isRunning());
    // group_concat over no rows is NULL, which arrives here as an empty string: row 2 is gone, so
    // the statement after the failed one did reach the server.
    EXPECT_EQ(sandbox->scalar("select group_concat(name) from con_run.item where id = 2"), "");
}

TEST_F(Console, UseRuleTakesTheFirstWordAndAFailedUseChangesNothing)
{
    ASSERT_TRUE(
        sandbox->exec({ "drop database if exists con_use", "create database con_use",
                        "create table con_use.t (v int)", "insert into con_use.t values (5)" }));
    open();
    // A "use" the server refuses must not reach the database field, or the next run would try to
    // connect to a database that does not exist.
    run("use no_such_db;");
    EXPECT_EQ(field("settingDatabase"), "");
    const QString out = run("use `con_use`;\nselect v from t;");
    EXPECT_EQ(field("settingDatabase"), "con_use");
    // The column v may be NULL, so it is at least as wide as that word: "| v    |" here, against
    // "| n |" where a count cannot be NULL. Numbers stand to the right. The name in the field has
    // lost the back quotes it had in the script.
    EXPECT_TRUE(out.endsWith("select v from t\n\n| v    |\n|    5 |\nNumber of Results: 1\n\n"))
        << out.toStdString();
    // The database carries into later runs.
    EXPECT_TRUE(run("select database()").contains("| con_use    |\n"));
}

TEST_F(Console, WrongPasswordReportsEveryStatement)
{
    open();
    auto *popUp = control<QComboBox>("serverSelectionPopUp");
    popUp->setCurrentIndex(2);
    QMetaObject::invokeMethod(console.get(), "serverSelectionChanged");
    // Entries are separated by an empty line, so the split gives one piece per statement. Each has
    // three lines: the echo, the console's own error and the server's message. A failed connection
    // thus does not end the run; the second statement tries for itself.
    const QStringList entries = run("select 1; select 2;").split("\n\n", Qt::SkipEmptyParts);
    ASSERT_EQ(entries.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const QStringList lines = entries[i].split('\n');
        ASSERT_EQ(lines.size(), 3) << entries[i].toStdString();
        EXPECT_EQ(lines[0], QString("select %1").arg(i + 1));
        EXPECT_EQ(lines[1], "ERROR: Couldn't connect to engine!");
        EXPECT_TRUE(lines[2].startsWith("Access denied for user 'root'")) << lines[2].toStdString();
    }
    // The status names the server and the user the run was meant for, also when no connection came
    // about.
    EXPECT_EQ(status(), accessing());
}

TEST_F(Console, EmptyPortAndDatabaseUseTheLibraryDefaults)
{
    open();
    // "localhost" goes through the library's default socket, which leads to the sandbox.
    control<QLineEdit>("settingHost")->setText("localhost");
    control<QLineEdit>("settingPort")->setText("");
    const QString out = run("select database() as db");
    // With no database chosen, database() is NULL. The script has no terminator, so the echo has a
    // blank at its end.
    EXPECT_EQ(out.toStdString(),
              "select database() as db \n\n| db   |\n| NULL |\nNumber of Results: 1\n\n");
    // The empty port leaves its place after the colon empty; the port the library picks is not
    // filled in.
    EXPECT_EQ(status(), "Accessing Server localhost: with user root");
}

TEST_F(Console, APortThatNamesNoPortIsRefusedBeforeConnecting)
{
    ASSERT_TRUE(sandbox->exec({ "drop database if exists con_port", "create database con_port",
                                "create table con_port.t (v int)" }));
    open();
    control<QLineEdit>("settingDatabase")->setText("con_port");
    // 99999 would wrap to 34463, -1 to 65535: another port than the one typed.
    for (const char *port : { "99999", "-1", "65536" }) {
        // 65536 would wrap to 0, which the client library takes as a request for its default port,
        // so that value too would reach a server nobody typed.
        control<QLineEdit>("settingPort")->setText(port);
        EXPECT_EQ(run("insert into t values (1)"), "") << port;
        EXPECT_EQ(status(), QString("Invalid port: %1.").arg(port));
        // The single-statement call makes the same check. Its refusal is an empty string, as it
        // has no connection or outcome to report; the reason stands in the status.
        EXPECT_EQ(console->sqlExecuteCommand("insert into t values (2)"), "") << port;
    }
    // Two inserts for each of three ports were tried; none of the six may have arrived.
    EXPECT_EQ(sandbox->scalar("select count(*) from con_port.t"), "0");
    // Trailing text after the digits keeps the usual conversion.
    control<QLineEdit>("settingPort")->setText(sandbox->port + "x");
    EXPECT_TRUE(run("insert into t values (3)").endsWith("RESULT: 1 Rows affected.\n\n"));
}

TEST_F(Console, RowLimitShowsTwentyOfTwentyFiveAndCountsAll)
{
    // seq_1_to_25 is a table of MariaDB's sequence engine that yields the numbers 1 to 25 without
    // being created.
    ASSERT_TRUE(sandbox->exec({ "drop database if exists con_rows", "create database con_rows",
                                "create table con_rows.t (n int not null)",
                                "insert into con_rows.t select seq from con_rows.seq_1_to_25" }));
    open();
    control<QLineEdit>("settingDatabase")->setText("con_rows");
    const QStringList lines = run("select n from t order by n;").split('\n');
    // echo, empty line, header, 20 rows, notice, count, empty line, and the final empty piece
    ASSERT_EQ(lines.size(), 2 + 1 + 20 + 1 + 1 + 2);
    // The pieces are 0 echo, 1 empty, 2 header, 3 to 22 the rows 1 to 20, 23 the notice, 24 the
    // count, then two empty ones from the closing line feeds: 27 in all. The limit cuts what is
    // shown, not what is counted. The column is two wide, for its longest number.
    EXPECT_EQ(lines[2], "| n  |");
    EXPECT_EQ(lines[22], "| 20 |");
    EXPECT_EQ(lines[23], "Max display rows exceeded.");
    EXPECT_EQ(lines[24], "Number of Results: 25");
}

TEST_F(Console, RunsAppendWithOrWithoutLiveDisplayAndClearLeavesOneLine)
{
    open();
    auto *live = control<QCheckBox>("settingDisplayWhileExec");
    live->setChecked(true);
    const QString first = run("select 1 as one; select 2 as two");
    live->setChecked(false);
    const QString second = run("select 1 as one; select 2 as two");
    // The live setting decides when the text appears, not what it says: the same script gives the
    // same text both ways, and the second run stands after the first.
    EXPECT_EQ(first, second);
    EXPECT_EQ(output(), first + second);

    // An empty or comment-only script runs nothing and keeps the text.
    const QString kept = output();
    EXPECT_EQ(run("# nothing\n-- here\n"), "");
    EXPECT_EQ(output(), kept);
    // No statement was reached, so nothing has replaced the text the run puts in the status at its
    // start.
    EXPECT_EQ(status(), "Running script statements...");

    QMetaObject::invokeMethod(console.get(), "sqlClear");
    EXPECT_EQ(output(), "Content cleared.\n");
}

TEST_F(Console, ClosingDuringARunStopsAfterTheCurrentStatementThenCloses)
{
    open();
    ASSERT_TRUE(console->isVisible());
    // 50 ms fall well inside the half second of the sleep, so the close arrives while a statement
    // is running. The console is the timer's context: were it destroyed first, the lambda would
    // not be called.
    QTimer::singleShot(50, console.get(), [this] { console->close(); });
    const QString out = run("select sleep(0.5) as s; select 'second'; select 'third'");
    EXPECT_TRUE(out.startsWith("select sleep(0.5) as s\n")) << out.toStdString();
    // The statements after the one in progress are not even echoed. What comes after the first
    // echo is left open here; that the window is gone once the run has returned is not.
    EXPECT_FALSE(out.contains("second")) << out.toStdString();
    EXPECT_FALSE(console->isVisible());
}

TEST_F(Console, CommentsAndLiteralsReachTheServerAsTheUserWroteThem)
{
    ASSERT_TRUE(sandbox->exec({ "drop database if exists con_lex", "create database con_lex",
                                "create table con_lex.victim (id int primary key)",
                                "insert into con_lex.victim values (1), (2), (3)",
                                "create table con_lex.doc (body text)" }));
    open();
    control<QLineEdit>("settingDatabase")->setText("con_lex");
    // Should the comment swallow the line feed that ends it, the WHERE would go with it and all
    // three rows would be deleted. The remaining "1,2" below rules that out.
    const QString out = run("DELETE FROM victim   -- remove the old row\n"
                            "WHERE id = 3;\n"
                            "select 'one';  -- don't panic\n"
                            "insert into doc values ('line1\n-- line2\n# line3\nline4');\n"
                            "select 'ab\\0cd' as v;");
    // Three blanks stood before the comment and the line feed after it is echoed as one more, so
    // four blanks remain between "victim" and "WHERE".
    EXPECT_TRUE(out.startsWith("DELETE FROM victim    WHERE id = 3\nRESULT: 1 Rows affected.\n\n"))
        << out.toStdString();
    EXPECT_EQ(sandbox->scalar("select group_concat(id order by id) from con_lex.victim"), "1,2");
    // The apostrophe in the comment opened nothing: the statements after it ran.
    EXPECT_TRUE(out.contains("select 'one'\n\n| one |\n| one |\nNumber of Results: 1\n\n"));
    // Inside a literal "--" and "#" are text: the stored value still has all four of its lines.
    EXPECT_EQ(sandbox->scalar("select body from con_lex.doc"), "line1\n-- line2\n# line3\nline4");
    // A value with a zero byte is shown whole.
    EXPECT_TRUE(out.endsWith("select 'ab\\0cd' as v\n\n| v      |\n| ab\\0cd |\n"
                             "Number of Results: 1\n\n"))
        << out.toStdString();
}

TEST_F(Console, ARunIsOneSession)
{
    ASSERT_TRUE(sandbox->exec({ "drop database if exists con_ses", "create database con_ses",
                                "create table con_ses.t (v int)",
                                "insert into con_ses.t values (1), (2), (3)" }));
    open();
    useAccount("con_session");
    // The script depends on one connection from start to end. On separate ones the DELETE would
    // commit at once and the final count would be 0, @x would be NULL, and the temporary table
    // would be unknown to the insert.
    const QString out = run("use con_ses;\n"
                            "START TRANSACTION;\n"
                            "DELETE FROM t;\n"
                            "ROLLBACK;\n"
                            "SET @x = 42;\n"
                            "SELECT @x;\n"
                            "create temporary table tmp (w int);\n"
                            "insert into tmp values (7);\n"
                            "select w from tmp;\n"
                            "select count(*) as n from t;");
    EXPECT_TRUE(out.contains("DELETE FROM t\nRESULT: 3 Rows affected.\n\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("SELECT @x\n\n| @x   |\n|   42 |\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("select w from tmp\n\n| w    |\n|    7 |\n")) << out.toStdString();
    EXPECT_TRUE(out.endsWith("| n |\n| 3 |\nNumber of Results: 1\n\n")) << out.toStdString();
    EXPECT_EQ(sandbox->scalar("select count(*) from con_ses.t"), "3");
    EXPECT_EQ(field("settingDatabase"), "con_ses");
    // Closed when the run ended; the next run is a new session in the database of the "use".
    EXPECT_EQ(sandbox->openConnectionsOf("con_session"), 0);
    // The user variable is gone with its session, while the database is there again: it lives in
    // the window's field, not in the session.
    const QString next = run("select @x as x, database() as db");
    EXPECT_TRUE(next.contains("| NULL | con_ses |\n")) << next.toStdString();
}

TEST_F(Console, AStatementWhoseConnectionDroppedSaysSoAndTheNextConnectsAgain)
{
    ASSERT_TRUE(sandbox->exec({ "drop database if exists con_drop", "create database con_drop" }));
    open();
    useAccount("con_dropper");
    // The server ends the session from outside while its statement runs.
    QTimer::singleShot(300, console.get(), [this] {
        // Runs inside the console's own event loop while the statement sleeps, over the sandbox's
        // connection. The session is picked by account and by the text it is executing, so
        // sessions of other tests are left alone.
        const QString id = sandbox->scalar("select id from information_schema.processlist where "
                                           "user = 'con_dropper' and info like 'select sleep%'");
        EXPECT_FALSE(id.isEmpty());
        sandbox->exec({ "kill connection " + id });
    });
    const QString out
        = run("use con_drop;\nselect sleep(5);\nselect database() as db, @@time_zone as tz;");
    // The USE, the lost statement and the final select give at least one piece each; the last
    // gives two, as an empty line follows its echo.
    const QStringList entries = out.split("\n\n", Qt::SkipEmptyParts);
    ASSERT_GE(entries.size(), 3) << out.toStdString();
    EXPECT_TRUE(out.contains("select sleep(5)\nERROR: Query failed (")) << out.toStdString();
    // A new session, still in the database the "use" chose.
    EXPECT_TRUE(out.endsWith("| db       | tz     |\n| con_drop | SYSTEM |\nNumber of Results: 1\n\n"))
        << out.toStdString();
}

TEST_F(Console, DelimiterCreatesAProcedureAndEveryResultOfACallIsShown)
{
    ASSERT_TRUE(sandbox->exec({ "drop database if exists con_proc", "create database con_proc",
                                "create table con_proc.t (v int)",
                                "insert into con_proc.t values (5), (6)" }));
    open();
    control<QLineEdit>("settingDatabase")->setText("con_proc");
    // Between the two DELIMITER lines the semicolons belong to the procedure body; splitting at
    // them would send pieces of it as statements of their own. The DELIMITER lines themselves are
    // neither sent nor echoed.
    const QString out = run("DELIMITER //\n"
                            "CREATE PROCEDURE two_sets()\n"
                            "BEGIN\n"
                            "  SELECT count(*) AS n FROM t;\n"
                            "  SELECT v FROM t ORDER BY v;\n"
                            "END //\n"
                            "DELIMITER ;\n"
                            "CALL two_sets();\n"
                            "select 'after' as a;");
    // A CALL returns a table for each SELECT in the body and then a status of its own, so two
    // tables are followed by "RESULT: 0 Rows affected." under a single echo. The blank after END
    // is the one that stood before "//".
    EXPECT_EQ(out.toStdString(),
              "CREATE PROCEDURE two_sets() BEGIN   SELECT count(*) AS n FROM t;   SELECT v FROM t "
              "ORDER BY v; END \nRESULT: 0 Rows affected.\n\n"
              "CALL two_sets()\n\n"
              "| n |\n| 2 |\nNumber of Results: 1\n\n"
              "| v    |\n|    5 |\n|    6 |\nNumber of Results: 2\n\n"
              "RESULT: 0 Rows affected.\n\n"
              "select 'after' as a\n\n| a     |\n| after |\nNumber of Results: 1\n\n");
    EXPECT_EQ(sandbox->scalar("select count(*) from information_schema.routines where "
                              "routine_schema = 'con_proc' and routine_name = 'two_sets'"),
              "1");

    // A procedure that fails after its first result: that result, the error, and the session
    // still answers the next statement.
    const QString failed = run("DELIMITER $$\n"
                               "CREATE PROCEDURE half() BEGIN SELECT 1 AS one; SELECT * FROM "
                               "missing; END$$\n"
                               "DELIMITER ;\n"
                               "CALL half();\n"
                               "select 'next' as a;");
    // The error takes the place of whatever results were still to come. The next statement answers
    // normally, which needs the connection read to the end of the CALL first; unread results would
    // make the client library refuse it.
    EXPECT_TRUE(
        failed.endsWith("CALL half()\n\n| one |\n|   1 |\nNumber of Results: 1\n\n"
                        "ERROR: Query failed (Table 'con_proc.missing' doesn't exist)\n\n"
                        "select 'next' as a\n\n| a    |\n| next |\nNumber of Results: 1\n\n"))
        << failed.toStdString();
}

// Under another delimiter, "a; b//" is one text that runs both statements, as in the
// command-line client: every result in turn, each formatted as a lone one's, and an error stops
// the text there; the session stays in step for what follows. sqlExecuteCommand still runs one
// statement only.
TEST_F(Console, SeveralStatementsInOneTextRunInTurnAsTheClientRunsThem)
{
    ASSERT_TRUE(sandbox->exec({ "drop database if exists con_multi", "create database con_multi",
                                "create table con_multi.t (v int)" }));
    open();
    control<QLineEdit>("settingDatabase")->setText("con_multi");
    const QString out = run("delimiter //\n"
                            "insert into t values (1); insert into t values (2)//\n"
                            "insert into t values (3); select count(*) as n from t//\n"
                            "select 'x' as a; select * from missing; insert into t values (4)//\n"
                            "delimiter ;\n"
                            "select count(*) as n from t;");
    // The echo comes once per text, then one outcome per statement. A table that comes first is
    // set off by an empty line after the echo; a "RESULT" line follows the echo directly. The
    // third text fails at its second statement, so its insert of 4 is not run and the last count
    // is 3, not 4.
    EXPECT_EQ(out.toStdString(),
              "insert into t values (1); insert into t values (2)\n"
              "RESULT: 1 Rows affected.\n\nRESULT: 1 Rows affected.\n\n"
              "insert into t values (3); select count(*) as n from t\n"
              "RESULT: 1 Rows affected.\n\n| n |\n| 3 |\nNumber of Results: 1\n\n"
              "select 'x' as a; select * from missing; insert into t values (4)\n\n"
              "| a |\n| x |\nNumber of Results: 1\n\n"
              "ERROR: Query failed (Table 'con_multi.missing' doesn't exist)\n\n"
              "select count(*) as n from t\n\n| n |\n| 3 |\nNumber of Results: 1\n\n");
    EXPECT_EQ(status(), accessing());

    // A "use" first in such a text: the database field gets the name without its ";".
    control<QLineEdit>("settingDatabase")->setText("");
    // "con_multi;" must lose its semicolon: under "//" that character does not end the text, so it
    // is part of what follows the word "use".
    EXPECT_TRUE(run("delimiter //\nuse con_multi; create table u (v int)//")
                    .endsWith("RESULT: 0 Rows affected.\n\n"));
    EXPECT_EQ(field("settingDatabase"), "con_multi");

    // The whole string goes out as one statement, so the server rejects it at the first semicolon
    // and neither value is stored. The first 80 characters are 51 for the echo with its line feed
    // and 29 for the start of the error; the rest is the server's wording.
    EXPECT_EQ(console->sqlExecuteCommand("insert into t values (5); insert into t values (6)")
                  .left(80)
                  .toStdString(),
              "insert into t values (5); insert into t values (6)\n"
              "ERROR: Query failed (You have");
    // 1, 2 and 3 come from the script; 4 stood after an error, 5 and 6 in the refused call.
    EXPECT_EQ(sandbox->scalar("select group_concat(v order by v) from con_multi.t"), "1,2,3");
    sandbox->exec({ "drop database con_multi" });
}

TEST_F(Console, StopKillsTheRunningStatementAndEndsTheRun)
{
    ASSERT_TRUE(sandbox->exec({ "drop database if exists con_stop", "create database con_stop",
                                "create table con_stop.t (v int)" }));
    open();
    useAccount("con_stopper");
    control<QLineEdit>("settingDatabase")->setText("con_stop");
    auto *stop = control<QPushButton>("stopButton");
    QElapsedTimer sinceClick;
    bool shownDuringRun = false;
    // Captures by reference, which holds because run() below does not return before the run is
    // over, so the locals outlive the lambda. 400 ms leave time for the insert and fall well
    // inside the sleep.
    QTimer::singleShot(400, console.get(), [&] {
        shownDuringRun = stop->isVisible();
        sinceClick.start();
        QTest::mouseClick(stop, Qt::LeftButton);
    });
    QElapsedTimer whole;
    whole.start();
    const QString out = run("insert into t values (1);\nselect sleep(30);\n"
                            "insert into t values (2);");
    // -1 marks a click that never happened, so a timer that failed to fire is told apart from a
    // fast return.
    const qint64 back = sinceClick.isValid() ? sinceClick.elapsed() : -1;
    EXPECT_TRUE(shownDuringRun);
    ASSERT_GE(back, 0) << "the timer never clicked";
    EXPECT_LT(back, 500) << "control came back " << back << " ms after Stop";
    std::printf("Stop: control back %lld ms after the click (run %lld ms)\n",
                static_cast<long long>(back), static_cast<long long>(whole.elapsed()));
    // The first insert is committed on its own and keeps its result. The stopped statement gets
    // the stop notice in place of an error, and the second insert is not echoed at all.
    EXPECT_EQ(out.toStdString(),
              "insert into t values (1)\nRESULT: 1 Rows affected.\n\n"
              "select sleep(30)\n"
              "STOPPED: The statement was stopped; nothing after it was run.\n\n");
    EXPECT_EQ(status(), "Stopped.");
    EXPECT_FALSE(stop->isVisible());
    EXPECT_FALSE(control<veldry::ui::Spinner>("statusProgress")->isRunning());
    EXPECT_EQ(sandbox->scalar("select group_concat(v) from con_stop.t"), "1");
    // The statement was killed on the server and the session closed.
    EXPECT_EQ(sandbox->openConnectionsOf("con_stopper"), 0);

    // Escape in the window does the same, also with the output held to the end; the window takes
    // input again afterwards.
    control<QCheckBox>("settingDisplayWhileExec")->setChecked(false);
    // The key goes to the editor, not to the window itself, so Escape has to work while the focus
    // is in a child.
    QTimer::singleShot(300, console.get(), [this] {
        QTest::keyClick(control<QPlainTextEdit>("sqlQuery"), Qt::Key_Escape);
    });
    const QString again = run("select sleep(30);\ninsert into t values (3);");
    EXPECT_EQ(
        again.toStdString(),
        "select sleep(30)\nSTOPPED: The statement was stopped; nothing after it was run.\n\n");
    EXPECT_EQ(sandbox->scalar("select group_concat(v) from con_stop.t"), "1");
    // A run after two stops must connect and answer as usual; the single row also shows that
    // neither of the later inserts was run.
    const QString after = run("select count(*) as n from t;");
    EXPECT_TRUE(after.contains("| n |\n| 1 |\n")) << after.toStdString();
    EXPECT_EQ(status(), accessing().replace("root", "con_stopper"));
}

TEST_F(Console, AServerThatNeverAnswersTimesOutOrIsStopped)
{
    // A listener that accepts connections (the kernel does, from its backlog) and never greets.
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(silent, 0);
    // Closes the listener on each way out of the test, also when one of the assertions below
    // returns early.
    const auto closeSilent = qScopeGuard([silent] { ::close(silent); });
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr *>(&address), length), 0);
    ASSERT_EQ(::listen(silent, 8), 0);
    // The address was bound with port 0, so the kernel picked a free one; getsockname() writes the
    // real number back into the same structure for the port field below.
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr *>(&address), &length), 0);
    open();
    // The numeric address forces TCP. "localhost" would lead the client library to its socket file
    // and past this listener.
    control<QLineEdit>("settingHost")->setText("127.0.0.1");
    control<QLineEdit>("settingPort")->setText(QString::number(ntohs(address.sin_port)));

    // The limit is a default for the whole process, so it is lowered for this one run and set
    // again right after it, before any check can fail.
    veldry::mysql::setDefaultConnectTimeout(1);
    QElapsedTimer clock;
    clock.start();
    const QString timedOut = run("select 1");
    const qint64 waited = clock.elapsed();
    veldry::mysql::setDefaultConnectTimeout(10);
    EXPECT_TRUE(timedOut.startsWith("select 1 \nERROR: Couldn't connect to engine!\n"))
        << timedOut.toStdString();
    // The lower bound shows that the console did wait for its one second instead of being refused
    // at once; the upper one leaves room for a slow machine but not for the ten-second limit.
    EXPECT_GE(waited, 900);
    EXPECT_LT(waited, 3000);

    QElapsedTimer sinceClick;
    QTimer::singleShot(300, console.get(), [&] {
        sinceClick.start();
        QTest::mouseClick(control<QPushButton>("stopButton"), Qt::LeftButton);
    });
    // With the ten-second limit back in force, an end within 500 ms of the click must come from
    // Stop and not from the timeout. The first statement is reported as not run, since it never
    // had a connection; the second is not echoed.
    const QString stopped = run("select 1;\nselect 2;");
    ASSERT_TRUE(sinceClick.isValid());
    EXPECT_LT(sinceClick.elapsed(), 500);
    EXPECT_EQ(stopped.toStdString(),
              "select 1\n" + veldry::manager::console::ScriptSession::notRunText().toStdString());
    EXPECT_EQ(status(), "Stopped.");
}

TEST_F(Console, SavedQueriesThatCannotBeWrittenAtCloseAreReported)
{
    open();
    control<QPlainTextEdit>("sqlQuery")->setPlainText("select 'kept'");
    control<QLineEdit>("drawerNewQueryName")->setText("kept");
    QMetaObject::invokeMethod(console.get(), "drawerAddQuery");
    // Root may write anywhere, but not a file where a folder stands.
    const QString path = ManagerContext::preferences().filePath();
    // A folder takes the place of the preferences file, so writing that file fails whatever the
    // rights of the user. The store was opened before, so the failure first shows when the console
    // closes.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkpath(path));
    console->close();
    QMessageBox *alert = nullptr;
    // The alert is looked for among all top-level widgets rather than under the console, which has
    // just been closed. It has to be visible by then, without a turn of the event loop.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == "consoleSaveAlert" && w->isVisible())
            alert = qobject_cast<QMessageBox *>(w);
    }
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), "The saved queries could not be saved.");
    EXPECT_TRUE(alert->informativeText().contains(path));
    alert->close();
    // Removes the folder so that the path is free again for whatever writes the preferences after
    // this test.
    QDir(path).removeRecursively();
}

TEST_F(Console, ExecuteCommandReturnsTheEchoAndTheOutcome)
{
    ASSERT_TRUE(sandbox->exec({ "drop database if exists con_exec", "create database con_exec",
                                "create table con_exec.t (v int)" }));
    open();
    control<QLineEdit>("settingDatabase")->setText("con_exec");
    QString out;
    // Called through the meta-object once, which checks that the method is invokable by this name
    // with a string in and a string out; the second call is a direct one.
    QMetaObject::invokeMethod(console.get(), "sqlExecuteCommand", Q_RETURN_ARG(QString, out),
                              Q_ARG(QString, "insert into t values (1), (2), (3)"));
    EXPECT_EQ(out, "insert into t values (1), (2), (3)\nRESULT: 3 Rows affected.\n\n");
    out = console->sqlExecuteCommand("select * from t where v > 5");
    // A query without rows still shows its header line and a count of 0, so it differs from a
    // statement that returns no table.
    EXPECT_EQ(out, "select * from t where v > 5\n\n| v    |\nNumber of Results: 0\n\n");
}

TEST_F(Console, DrawerStoresRemovesAndBringsScriptsBack)
{
    open();
    auto *name = control<QLineEdit>("drawerNewQueryName");
    auto *script = control<QPlainTextEdit>("sqlQuery");
    auto *list = control<QTableView>("drawerQueryTable");

    // With an empty name nothing is stored, although there is a script to store.
    script->setPlainText("select 'never'");
    name->setText("");
    QMetaObject::invokeMethod(console.get(), "drawerAddQuery");
    EXPECT_EQ(list->model()->rowCount(), 0);

    const char *texts[] = { "select 'a'", "select 'b'", "select 'c'" };
    // Two queries share a name on purpose: they are told apart by their place in the list, so the
    // second does not replace the first.
    const char *names[] = { "same", "same", "other" };
    for (int i = 0; i < 3; ++i) {
        script->setPlainText(texts[i]);
        name->setText(names[i]);
        QMetaObject::invokeMethod(console.get(), "drawerAddQuery");
        EXPECT_EQ(name->text(), "");
    }
    ASSERT_EQ(list->model()->rowCount(), 3);
    EXPECT_EQ(list->model()->index(1, 0).data().toString(), "same");
    // The order makes each step a change of selection, which is what brings the script into the
    // editor. It ends on row 2, the row the first removal below acts on.
    for (int row : { 1, 0, 2 }) {
        list->selectRow(row);
        EXPECT_EQ(script->toPlainText(), texts[row]);
    }

    QMetaObject::invokeMethod(console.get(), "drawerRemoveQuery"); // row 2 selected
    list->selectRow(0);
    QMetaObject::invokeMethod(console.get(), "drawerRemoveQuery");
    EXPECT_FALSE(list->selectionModel()->hasSelection());
    // After rows 2 and 0 are gone, the middle query is left and has moved from key "1" to "0".
    // Both maps are numbered anew together; if one kept its old key, name and script would no
    // longer belong to each other.
    EXPECT_EQ(console->savedQueries().queryDictionary(),
              (veldry::prefs::TextMap { { "0", "same" } }));
    EXPECT_EQ(console->savedQueries().codeDictionary(),
              (veldry::prefs::TextMap { { "0", "select 'b'" } }));
    QMetaObject::invokeMethod(console.get(), "drawerRemoveQuery"); // no selection: nothing
    EXPECT_EQ(list->model()->rowCount(), 1);

    QMetaObject::invokeMethod(console.get(), "sqlPanel");
    EXPECT_FALSE(console->isDrawerOpen());
    QMetaObject::invokeMethod(console.get(), "sqlPanel");
    EXPECT_TRUE(console->isDrawerOpen());
}

// Two consoles: one stores a query and closes; the other, left as it was, closes later. The
// stored query stays.
TEST_F(Console, AConsoleLeftAsItWasDoesNotWriteOverAnothersQueries)
{
    open();
    // The first console read its list before this query existed. Writing that list at its close
    // would wipe out the new entry, so a list that was not changed must not be written.
    storeQueryInAnotherConsole("important", "select 'important'");
    console->close(); // untouched, closed last
    // Dropping the shared store makes the next access read the file, so the check sees what was
    // saved and not what is still in memory.
    veldry::prefs::PreferencesStore::resetShared();
    EXPECT_EQ(ManagerContext::preferences().map(keys::SQLQuery).value_or(veldry::prefs::TextMap {}),
              (veldry::prefs::TextMap { { "0", "important" } }));
}

TEST_F(Console, MapsWrittenAtCloseAreTheNextWindowsList)
{
    auto &store = ManagerContext::preferences();
    // Names and scripts are two maps joined by their keys, so "0" in one belongs to "0" in the
    // other.
    store.setMap(keys::SQLQuery, { { "0", "zero" }, { "1", "one" }, { "2", "two" } });
    store.setMap(keys::SQLCode, { { "0", "select 0" }, { "1", "select 1" }, { "2", "select 2" } });
    store.flush();

    open();
    console->close(); // unchanged: the stored lists stay as they are
    veldry::prefs::PreferencesStore::resetShared();
    EXPECT_EQ(ManagerContext::preferences().map(keys::SQLQuery)->size(), 3);

    open();
    auto *list = control<QTableView>("drawerQueryTable");
    ASSERT_EQ(list->model()->rowCount(), 3);
    // Removing the first entry moves the other two down, "1" to "0" and "2" to "1", which the next
    // window must find in both maps.
    list->selectRow(0);
    QMetaObject::invokeMethod(console.get(), "drawerRemoveQuery");
    console->close();
    // Closing also stores the window's frame under its own key, next to the queries.
    EXPECT_TRUE(ManagerContext::preferences().contains(SQLConsoleController::FrameName));

    veldry::prefs::PreferencesStore::resetShared(); // read the file again
    open();
    EXPECT_EQ(console->savedQueries().queryDictionary(),
              (veldry::prefs::TextMap { { "0", "one" }, { "1", "two" } }));
    EXPECT_EQ(console->savedQueries().codeDictionary(),
              (veldry::prefs::TextMap { { "0", "select 1" }, { "1", "select 2" } }));
}

TEST_F(Console, SaveAndLoadScriptFiles)
{
    open();
    QTemporaryDir dir;
    auto *script = control<QPlainTextEdit>("sqlQuery");
    // The accent checks the encoding: the file must hold UTF-8, which the comparison of raw bytes
    // below confirms.
    script->setPlainText("select 'Zoë';\n");
    const QString path = dir.filePath("kept.sql");
    ASSERT_TRUE(console->saveScriptTo(path));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("select 'Zoë';\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              QStringList { "kept.sql" }); // no side file left

    const QString failed = dir.filePath("missing/folder/x.sql");
    // The folder does not exist, so the save returns false and names the path in the status; it
    // does not create the folder.
    EXPECT_FALSE(console->saveScriptTo(failed));
    EXPECT_TRUE(status().startsWith("ERROR: Couldn't save the script to " + failed))
        << status().toStdString();

    // The size is taken before the name is appended, so the files become f0.sql, f1.sql and
    // f2.sql.
    QStringList files;
    for (const char *text : { "select 1;", "select 2;", "select 3;" }) {
        files << dir.filePath(QString("f%1.sql").arg(files.size()));
        QFile f(files.last());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    console->loadScriptsFrom(files);
    // The scripts do not add up in the editor: of several files the last one that could be read is
    // what stays.
    EXPECT_EQ(script->toPlainText(), "select 3;");
    console->loadScriptsFrom({ files[0], dir.filePath("absent.sql") });
    EXPECT_EQ(script->toPlainText(), "select 1;"); // the unreadable last file changed nothing
}

TEST_F(Console, FileSheetsOpenOnTheWindowFromTheHomeFolder)
{
    open();
    QTemporaryDir dir;
    control<QPlainTextEdit>("sqlQuery")->setPlainText("select 42;");
    QMetaObject::invokeMethod(console.get(), "sqlSave");
    auto *save = console->findChild<QFileDialog *>("sqlSaveSheet");
    ASSERT_TRUE(save);
    EXPECT_TRUE(save->isVisible());
    EXPECT_EQ(save->windowModality(), Qt::WindowModal);
    EXPECT_EQ(save->directory().absolutePath(), QDir::homePath());
    EXPECT_EQ(save->defaultSuffix(), "sql");
    // The signal is emitted by hand in place of a user's choice. The path has no suffix, since no
    // dialog has completed it, so the ".sql" of the file found below was added by the console.
    emit save->fileSelected(dir.filePath("named"));
    save->close();
    QFile named(dir.filePath("named.sql"));
    ASSERT_TRUE(named.open(QIODevice::ReadOnly));
    EXPECT_EQ(named.readAll(), QByteArray("select 42;"));
    // A name with another extension gets ".sql" added: the sheet never asked about replacing
    // a file of that longer name.
    {
        QFile precious(dir.filePath("notes.v2.sql"));
        ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
        precious.write("precious");
    }
    QMetaObject::invokeMethod(console.get(), "sqlSave");
    save = console->findChild<QFileDialog *>("sqlSaveSheet");
    ASSERT_TRUE(save);
    // "notes.v2" already has an extension as a dialog sees it, so its default suffix would not
    // apply and the user would have been asked about "notes.v2" at most. The console's longer name
    // hits a file nobody agreed to replace, and the save is refused.
    emit save->fileSelected(dir.filePath("notes.v2"));
    save->close();
    QFile precious(dir.filePath("notes.v2.sql"));
    ASSERT_TRUE(precious.open(QIODevice::ReadOnly));
    EXPECT_EQ(precious.readAll(), QByteArray("precious"));
    EXPECT_EQ(status(), "ERROR: The script was not saved: " + dir.filePath("notes.v2.sql")
                  + " exists already (choose it by that name to replace it).");

    QMetaObject::invokeMethod(console.get(), "sqlLoad");
    auto *load = console->findChild<QFileDialog *>("sqlLoadSheet");
    ASSERT_TRUE(load);
    EXPECT_EQ(load->fileMode(), QFileDialog::ExistingFiles);
    emit load->filesSelected({ named.fileName() });
    load->close();
    // The editor held this text before too; it is the file written by the first save that comes
    // back here.
    EXPECT_EQ(control<QPlainTextEdit>("sqlQuery")->toPlainText(), "select 42;");
}

TEST_F(Console, RegisteredToolOpensAWindowThatDeletesItselfOnClose)
{
    console::registerTools();
    ASSERT_TRUE(ToolRegistry::has("SQLConsoleController"));
    // A QPointer turns null when its object is destroyed, so the test can ask afterwards whether
    // the window is gone.
    QPointer<QObject> tool = ToolRegistry::open("SQLConsoleController");
    ASSERT_TRUE(tool);
    auto *window = qobject_cast<QWidget *>(tool);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->testAttribute(Qt::WA_DeleteOnClose));
    window->close();
    // Deletion on close is only posted. No event loop runs here, so the pending deletions are
    // delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(tool.isNull());
}

} // namespace

using veldry::test::SilentKeyring;

TEST_F(Console, AKeyringThatNeverAnswersShowsItsWaitAndIsStopped)
{
    auto keyring = std::make_unique<SilentKeyring>();
    // Kept as a raw pointer because ownership moves to ManagerContext on the next line. It stays
    // valid until the credentials are replaced, which TearDown() does.
    SilentKeyring *silent = keyring.get();
    ManagerContext::setCredentials(std::move(keyring));
    open();
    // Two entries are configured, so asking for each password in turn would wait twice. One
    // keyring that fails to answer has to settle the matter for the whole list.
    EXPECT_EQ(silent->reads, 1)
        << "one keyring that does not answer costs one wait, not one per entry";
    EXPECT_TRUE(silent->stopShown);
    EXPECT_EQ(silent->textDuringWait, "Waiting for the keyring...");
    EXPECT_GE(silent->waitedMs, 0);
    EXPECT_LT(silent->waitedMs, 2000);
    EXPECT_TRUE(control<QPushButton>("stopButton")->isHidden());
    EXPECT_EQ(field("settingHost"), sandbox->host) << "the list itself is there";
    // The wait costs the password and nothing else: the field stays empty for the user to type
    // into.
    EXPECT_EQ(field("settingPassword"), "");
}

namespace {

using veldry::manager::console::ScriptSession;

TEST_F(Console, ASessionLostInsideATransactionEndsTheRun)
{
    // InnoDB is named because the test depends on rollback: an engine without transactions would
    // keep the first insert whatever the console did.
    ASSERT_TRUE(sandbox->exec({ "drop database if exists con_lost", "create database con_lost",
                                "create table con_lost.t (v int) engine=innodb",
                                "create table con_lost.counter (n int) engine=innodb",
                                "insert into con_lost.counter values (0)" }));
    open();
    useAccount("con_lost_tx");
    control<QLineEdit>("settingDatabase")->setText("con_lost");
    QTimer::singleShot(400, console.get(), [this] {
        const QString id = sandbox->scalar("select id from information_schema.processlist where "
                                           "user = 'con_lost_tx' and info like 'select sleep%'");
        EXPECT_FALSE(id.isEmpty());
        sandbox->exec({ "kill connection " + id });
    });
    // When the session dies, the server rolls back the first insert. Going on with a new session
    // would commit the second one by itself and make the COMMIT look like a success, so 0 rows is
    // the one correct count.
    const QString out = run("START TRANSACTION;\ninsert into t values (1);\nselect sleep(3);\n"
                            "insert into t values (2);\nCOMMIT;\nselect 'after' as a;");
    EXPECT_TRUE(out.contains("select sleep(3)\nERROR: Query failed (")) << out.toStdString();
    EXPECT_TRUE(out.endsWith(QString::fromUtf8(ScriptSession::lostInTransactionText())))
        << out.toStdString();
    EXPECT_FALSE(out.contains("insert into t values (2)")) << out.toStdString();
    EXPECT_EQ(status(), "The session was lost inside a transaction; nothing after it was run.");
    EXPECT_EQ(sandbox->scalar("select count(*) from con_lost.t"), "0")
        << "half of the transaction was committed";

    // The server closes the session after a statement larger than its packet limit: inside a
    // transaction that ends the run too, before the rest commits on a new session.
    ASSERT_TRUE(sandbox->exec({ "set global max_allowed_packet = 1048576" }));
    // The limit is global and shared by other tests, so the guard puts 16 MiB back on any way out.
    // New sessions take the value when they connect, which the run below does after the change.
    const auto restore
        = qScopeGuard([this] { sandbox->exec({ "set global max_allowed_packet = 16777216" }); });
    // 2 MiB of text against a limit of 1 MiB: the statement is too large whatever else it holds.
    const QString big(2 * 1024 * 1024, u'x');
    const QString oversized
        = run("START TRANSACTION;\nupdate counter set n = n + 1;\ninsert into t values (length('"
              + big + "'));\nupdate counter set n = n + 100;\nCOMMIT;");
    // The text contains the echo of the huge statement, so a failure prints its last 300
    // characters and not two megabytes.
    EXPECT_TRUE(oversized.endsWith(QString::fromUtf8(ScriptSession::lostInTransactionText())))
        << oversized.right(300).toStdString();
    EXPECT_FALSE(oversized.contains("n = n + 100")) << oversized.right(300).toStdString();
    // 0 means the first update was rolled back and the last not run; 100 would mean that the rest
    // had gone on in a session of its own.
    EXPECT_EQ(sandbox->scalar("select n from con_lost.counter"), "0");
}

TEST_F(Console, WhatIsRunSavedAndStoredIsWhatTheUserPastedOrLoaded)
{
    ASSERT_TRUE(sandbox->exec({ "drop database if exists con_raw", "create database con_raw",
                                "create table con_raw.t (id int primary key, s text) "
                                "character set utf8mb4" }));
    open();
    control<QLineEdit>("settingDatabase")->setText("con_raw");
    auto *edit = control<QPlainTextEdit>("sqlQuery");
    // Pasted: a no-break space and a line separator inside literals; typed: Shift+Return.
    const QString pasted = QString::fromUtf8("insert into t values (1, 'a\u00a0b');\n"
                                             "insert into t values (2, 'a\u2028b');\n"
                                             "insert into t values (3, 'a");
    // QPlainTextEdit::toPlainText() gives a no-break space as a blank and a line separator as a
    // line feed. A console that ran, stored or saved that text would change the literals without a
    // word, so the text goes in through the clipboard and the keyboard, as a user's would.
    edit->clear();
    edit->setFocus();
    QApplication::clipboard()->setText(pasted);
    edit->paste();
    QTest::keyClick(edit, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(edit, "b');");
    // Without an argument, so the editor is left as it is; setting the text again would undo what
    // was pasted.
    const QString out = run();
    EXPECT_EQ(out.count("RESULT: 1 Rows affected."), 3) << out.toStdString();
    // 61 and 62 are the letters a and b; between them stand C2A0, the no-break space in UTF-8,
    // E280A8, the line separator, and for the typed Shift+Return a plain 0A.
    EXPECT_EQ(sandbox->scalar("select hex(s) from con_raw.t where id = 1"), "61C2A062");
    EXPECT_EQ(sandbox->scalar("select hex(s) from con_raw.t where id = 2"), "61E280A862");
    EXPECT_EQ(sandbox->scalar("select hex(s) from con_raw.t where id = 3"), "610A62");
    // Stored query and saved file are held to the same text as the run: the pasted characters
    // unchanged and the typed break as a line feed.
    const QString written = pasted + "\nb');";
    control<QLineEdit>("drawerNewQueryName")->setText("pasted");
    QMetaObject::invokeMethod(console.get(), "drawerAddQuery");
    EXPECT_EQ(console->savedQueries().code(0), written);
    QTemporaryDir dir;
    ASSERT_TRUE(console->saveScriptTo(dir.filePath("pasted.sql")));
    QFile saved(dir.filePath("pasted.sql"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), written.toUtf8());

    // A loaded file keeps its carriage returns, lone or before a line feed, in what is saved
    // again; what runs is what the command-line client sends: a lone one as it is, none before a
    // line feed.
    const QByteArray file = "insert into t values (4, 'cr\rlf');\r\ninsert into t values (5, "
                            "'a\r\nb');\r\n";
    {
        QFile f(dir.filePath("crlf.sql"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(file);
    }
    console->loadScriptsFrom({ dir.filePath("crlf.sql") });
    const QString loaded = runAsShown();
    EXPECT_EQ(loaded.count("RESULT: 1 Rows affected."), 2) << loaded.toStdString();
    // 63 72 0D 6C 66 is "cr", the lone carriage return, "lf". In row 5 the pair before the b is
    // down to 0A: 61 0A 62.
    EXPECT_EQ(sandbox->scalar("select hex(s) from con_raw.t where id = 4"), "63720D6C66");
    EXPECT_EQ(sandbox->scalar("select hex(s) from con_raw.t where id = 5"), "610A62");
    ASSERT_TRUE(console->saveScriptTo(dir.filePath("again.sql")));
    QFile again(dir.filePath("again.sql"));
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    // The saved bytes equal the loaded ones although the server was sent something slightly
    // different, so the text that runs and the text that is saved are not the same string.
    EXPECT_EQ(again.readAll(), file);
    // Once edited, the script is the editor's text.
    QTest::keyClick(edit, Qt::Key_End, Qt::ControlModifier);
    // Typing makes the editor's text count from here on; were the loaded file still used, this
    // statement would be missing from the run.
    QTest::keyClicks(edit, "select 6 as six;");
    EXPECT_TRUE(runAsShown().endsWith("| six |\n|   6 |\nNumber of Results: 1\n\n"));
}

TEST_F(Console, AScriptEndingInsideAQuoteIsRefusedWhole)
{
    ASSERT_TRUE(sandbox->exec({ "drop database if exists con_quote", "create database con_quote",
                                "create table con_quote.acct (id int primary key, bal int, "
                                "note varchar(20))",
                                "insert into con_quote.acct values (1, 100, ''), (2, 0, '')" }));
    open();
    control<QLineEdit>("settingDatabase")->setText("con_quote");
    const QString text = "The script ends inside a quoted text or name that opens at line 3; "
                         "nothing was run.";
    for (bool live : { true, false }) {
        control<QCheckBox>("settingDisplayWhileExec")->setChecked(live);
        const QString out
            = run("UPDATE acct SET bal = bal - 100 WHERE id = 1;\n"
                  "UPDATE acct SET bal = bal + 100, note = 'it's mine' WHERE id = 2;\n"
                  "SELECT 'done';\n");
        // Even the first update, complete in itself, is held back. Run alone, it would take 100
        // from one account without giving it to the other.
        EXPECT_EQ(out, "ERROR: " + text + "\n\n");
        EXPECT_EQ(status(), "Not run: the script ends inside a quote that opens at line 3.");
        EXPECT_FALSE(control<veldry::ui::Spinner>("statusProgress")->isRunning());
    }
    EXPECT_EQ(sandbox->scalar("select group_concat(bal order by id) from con_quote.acct"), "100,0");
}

TEST_F(Console, StopSaysWhatHappenedToTheStatement)
{
    ASSERT_TRUE(sandbox->exec({ "drop database if exists con_stop2", "create database con_stop2",
                                "create table con_stop2.t (v int)",
                                "insert into con_stop2.t values (1)" }));
    open();
    useAccount("con_single");
    // One connection for the account: the kill cannot get in.
    ASSERT_TRUE(sandbox->exec({ "alter user 'con_single'@'%' with max_user_connections 1" }));
    control<QLineEdit>("settingDatabase")->setText("con_stop2");
    // Presses Stop a given time after the call, so it has to be called right before the run it is
    // to interrupt.
    const auto stopAfter = [this](int ms) {
        QTimer::singleShot(ms, console.get(), [this] {
            QTest::mouseClick(control<QPushButton>("stopButton"), Qt::LeftButton);
        });
    };

    // The socket is dropped while the statement runs: the server may still complete it.
    stopAfter(400);
    // sleep() is evaluated once for the table's single row, so the update takes two seconds. It
    // gives 0 when it ran its full time, which lets the row match, and 1 when interrupted.
    const QString abandoned = run("update t set v = 2 where sleep(2) = 0;\nupdate t set v = 3;");
    EXPECT_EQ(abandoned.toStdString(),
              "update t set v = 2 where sleep(2) = 0\n"
                  + ScriptSession::unconfirmedText().toStdString());
    EXPECT_EQ(status(), "Stopped; the server did not confirm it.");
    // Waits past the end of the two-second update, which the server carries on without a client.
    // The value 2 then shows why the text calls the stop unconfirmed; 3 would mean that the next
    // statement had run.
    QTest::qWait(2500);
    EXPECT_EQ(sandbox->scalar("select group_concat(v) from con_stop2.t"), "2");

    // The statement ends before the stop could cut it: its real result, and nothing after it.
    // Stop is pressed 250 ms before its end, well within the time the kill is waited for.
    QTimer nearTheEnd;
    nearTheEnd.setInterval(10);
    QObject::connect(&nearTheEnd, &QTimer::timeout, console.get(), [&] {
        // Asks the server how long the update has been running instead of counting from the start
        // of the run, so time spent connecting does not shift the click.
        const QString ms = sandbox->scalar("select time_ms from information_schema.processlist "
                                           "where info like 'update t set v = 4 %'");
        if (!ms.isEmpty() && ms.toDouble() >= 250) {
            // Stopped before the click, so that no later tick presses the button again.
            nearTheEnd.stop();
            QTest::mouseClick(control<QPushButton>("stopButton"), Qt::LeftButton);
        }
    });
    nearTheEnd.start();
    const QString finished = run("update t set v = 4 where sleep(0.5) = 0;\nupdate t set v = 5;");
    // The update finished by itself, so it keeps its true result. The statement after it is echoed
    // and marked as not run, so the reader sees where the script ended.
    EXPECT_EQ(finished.toStdString(),
              "update t set v = 4 where sleep(0.5) = 0\nRESULT: 1 Rows affected.\n\n"
              "update t set v = 5\n"
                  + ScriptSession::notRunText().toStdString());
    EXPECT_EQ(sandbox->scalar("select group_concat(v) from con_stop2.t"), "4");
    EXPECT_EQ(status(), "Stopped.");

    // With the kill let in, the server ends the statement.
    ASSERT_TRUE(sandbox->exec({ "alter user 'con_single'@'%' with max_user_connections 0" }));
    stopAfter(400);
    const QString killed = run("update t set v = 6 where sleep(2) = 0;\nupdate t set v = 7;");
    EXPECT_EQ(killed.toStdString(),
              "update t set v = 6 where sleep(2) = 0\n"
                  + ScriptSession::stoppedText().toStdString());
    EXPECT_EQ(status(), "Stopped.");
    // By now the update would have finished had it been left alone; the value is still 4, so the
    // server really ended it.
    QTest::qWait(2000);
    EXPECT_EQ(sandbox->scalar("select group_concat(v) from con_stop2.t"), "4");
}

TEST_F(Console, AServerWithNoBackslashEscapesRunsTheScriptWrittenForIt)
{
    ASSERT_TRUE(sandbox->exec({ "drop database if exists con_nbe", "create database con_nbe",
                                "create table con_nbe.p (id int primary key, v varchar(40))" }));
    open();
    control<QLineEdit>("settingDatabase")->setText("con_nbe");
    // Under this mode a backslash is an ordinary character, so the quote after "table\" closes the
    // literal. Read with escapes, the same quote would be part of the text and the literal would
    // run on into the next line.
    const QString script = "insert into p values (1, 'C:\\new\\table\\');\n"
                           "insert into p values (2, 'it''s');\n"
                           "select @@session.sql_mode like '%NO_BACKSLASH_ESCAPES%' as kept;";
    // The mode is the server's for as short a time as the run takes: other tests share it.
    ASSERT_TRUE(sandbox->exec(
        { "set global sql_mode = concat(@@global.sql_mode, ',NO_BACKSLASH_ESCAPES')" }));
    // Covers the ways out between here and dismiss(). After the run the mode is taken back by a
    // checked call instead, because the last part of the test needs a server without it.
    auto restore = qScopeGuard([this] {
        sandbox->exec(
            { "set global sql_mode = replace(@@global.sql_mode, 'NO_BACKSLASH_ESCAPES', '')" });
    });
    const QString out = run(script);
    restore.dismiss();
    ASSERT_TRUE(sandbox->exec(
        { "set global sql_mode = replace(@@global.sql_mode, 'NO_BACKSLASH_ESCAPES', '')" }));
    EXPECT_TRUE(out.endsWith("| kept |\n|    1 |\nNumber of Results: 1\n\n")) << out.toStdString();
    EXPECT_EQ(sandbox->scalar("select v from con_nbe.p where id = 1"), "C:\\new\\table\\");
    EXPECT_EQ(sandbox->scalar("select v from con_nbe.p where id = 2"), "it's");

    // On a server without the mode the same script ends inside its first literal.
    const QString refused = run(script);
    EXPECT_EQ(refused.toStdString(),
              "ERROR: The script ends inside a quoted text or name that "
              "opens at line 3; nothing was run.\n\n");
}

TEST_F(Console, AColumnNamedDelimiterAndADashDashBeforeANoBreakSpaceAreCode)
{
    ASSERT_TRUE(sandbox->exec({ "drop database if exists con_lex", "create database con_lex" }));
    open();
    control<QLineEdit>("settingDatabase")->setText("con_lex");
    // The word stands at the start of a line twice, but inside a statement that has already begun,
    // so it is a column name. Taken for the client command, it would change the terminator and
    // tear both statements apart.
    const QString out = run("CREATE TABLE t (id int,\ndelimiter varchar(10));\n"
                            "insert into t values (1, 'x');\nselect\ndelimiter\nfrom t;");
    EXPECT_TRUE(out.endsWith("select delimiter from t\n\n| delimiter |\n| x         |\n"
                             "Number of Results: 1\n\n"))
        << out.toStdString();
    // To the server "--" and a no-break space is no comment: the column after it is read.
    const QString dashes = run(QString::fromUtf8("select 1 --\u00a0x\n, 2 as two;"));
    // An "Unknown column" error is the proof wanted: the server read the x as a name. Had the
    // console cut a comment there, "select 1 , 2 as two" would have gone through.
    EXPECT_TRUE(dashes.startsWith(QString::fromUtf8("select 1 --\u00a0x , 2 as two\nERROR: Query "
                                                    "failed (Unknown column")))
        << dashes.toStdString();
}

} // namespace

namespace {

TEST_F(Console, ARunEndingInsideATransactionSaysTheServerRolledItBack)
{
    ASSERT_TRUE(sandbox->exec({ "drop database if exists con_open", "create database con_open",
                                "create table con_open.t (v int) engine=innodb",
                                "insert into con_open.t values (1), (2)" }));
    open();
    control<QLineEdit>("settingDatabase")->setText("con_open");
    // The notice is compared as a whole, so this test follows its wording wherever the session
    // class defines it.
    const QString note = QString::fromUtf8(ScriptSession::closedInTransactionText());
    for (bool live : { true, false }) {
        SCOPED_TRACE(live);
        control<QCheckBox>("settingDisplayWhileExec")->setChecked(live);
        const QString open = run("START TRANSACTION;\ndelete from t;");
        // Both statements report success, and the delete says 2 rows, yet nothing is kept once the
        // run closes its session. The note after the last result tells the user so.
        EXPECT_EQ(open,
                  "START TRANSACTION\nRESULT: 0 Rows affected.\n\n"
                  "delete from t\nRESULT: 2 Rows affected.\n\n"
                      + note);
        // Both rows are back, so the next pass starts from the same table and can expect 2 again.
        EXPECT_EQ(sandbox->scalar("select count(*) from con_open.t"), "2");
    }
    // Stopped inside one: the same.
    QTimer::singleShot(400, console.get(), [this] {
        QTest::mouseClick(control<QPushButton>("stopButton"), Qt::LeftButton);
    });
    const QString stopped = run("START TRANSACTION;\ndelete from t;\nselect sleep(3);\nCOMMIT;");
    // The note comes after the stop notice: the one tells what became of the statement, the other
    // what became of the work before it.
    EXPECT_TRUE(stopped.endsWith("select sleep(3)\n"
                                 + QString::fromUtf8(ScriptSession::stoppedText()) + note))
        << stopped.toStdString();
    EXPECT_EQ(sandbox->scalar("select count(*) from con_open.t"), "2");
    // Committed or never begun: no note.
    EXPECT_FALSE(run("START TRANSACTION;\ninsert into t values (3);\nCOMMIT;").contains("NOTE"));
    // Removes the 3 that the line before committed, which brings the table back to two rows. A
    // delete outside a transaction gets no note, while a lone START TRANSACTION does, since its
    // session closes right after it.
    EXPECT_FALSE(console->sqlExecuteCommand("delete from t where v = 3").contains("NOTE"));
    EXPECT_TRUE(console->sqlExecuteCommand("START TRANSACTION").endsWith(note));
    EXPECT_EQ(sandbox->scalar("select count(*) from con_open.t"), "2");
}

// The script changes the session's NO_BACKSLASH_ESCAPES (by SET sql_mode, as every dump's header
// does); the rest of it must be read the way the server now reads it. Each script below is ONE
// insert as the server reads it at that point; nothing may be deleted.
TEST_F(Console, AScriptThatChangesTheBackslashModeIsReadInTheNewMode)
{
    // One script read in two ways. The two cases change the mode in opposite directions, so a
    // console that sticks to the mode it found at the start fails both.
    struct Case
    {
        bool globalMode; // NO_BACKSLASH_ESCAPES in the server's global sql_mode
        const char *script;
        const char *stored; // the value the insert stores
    };
    // In the first case the mode is switched on: the backslash is plain, the doubled quote is one
    // quote, and the literal runs to the quote after "#". In the second it is switched off, so the
    // backslash escapes the quote after it. In the mode in force before the change, each literal
    // would end early and the DELETE would become a statement.
    const Case cases[] = {
        { false,
          "SET sql_mode = 'NO_BACKSLASH_ESCAPES';\nINSERT INTO t VALUES ('\\''); DELETE FROM t; "
          "#');\n",
          "\\'); DELETE FROM t; #" },
        { true,
          "/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO' */;\n"
          "INSERT INTO `t` VALUES\n('\\';DELETE FROM t;#');\n",
          "';DELETE FROM t;#" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        // The last entry sets the global mode where the case asks for it; "do 0" is a statement
        // without effect that fills the place otherwise.
        ASSERT_TRUE(sandbox->exec(
            { "drop database if exists con_mode", "create database con_mode",
              "create table con_mode.t (v varchar(60))", "insert into con_mode.t values ('keep')",
              c.globalMode
                  ? "set global sql_mode = concat(@@global.sql_mode, ',NO_BACKSLASH_ESCAPES')"
                  : "do 0" }));
        open();
        control<QLineEdit>("settingDatabase")->setText("con_mode");
        const QString out = run(c.script);
        // Taken back before the checks, so that the comparison further down is sent to a server
        // that reads backslashes as escapes. Where the mode was not set, replace() finds nothing
        // to remove.
        sandbox->exec(
            { "set global sql_mode = replace(@@global.sql_mode, 'NO_BACKSLASH_ESCAPES', '')" });
        EXPECT_EQ(sandbox->scalar("select count(*) from con_mode.t where v = 'keep'"), "1")
            << qPrintable(out);
        // Two rows: the one put there at the start and the one insert of the script.
        EXPECT_EQ(sandbox->scalar("select count(*) from con_mode.t"), "2") << qPrintable(out);
        // Turns the expected value into an SQL literal. Backslashes are doubled first; done after
        // the quotes, that step would double the ones just added in front of them.
        EXPECT_EQ(sandbox->scalar("select count(*) from con_mode.t where v = '"
                                  + QString(c.stored).replace("\\", "\\\\").replace("'", "\\'")
                                  + "'"),
                  "1");
        // Each case gets a window of its own, so no mode or field is carried over from the one
        // before.
        console.reset();
    }
}

// init_connect sets NO_BACKSLASH_ESCAPES after the greeting (for accounts without SUPER): the
// console must read the script as that session does.
TEST_F(Console, AModeSetByInitConnectIsTheModeTheScriptIsReadIn)
{
    ASSERT_TRUE(sandbox->exec(
        { "drop database if exists con_ic", "create database con_ic",
          "create table con_ic.t (v varchar(60))", "insert into con_ic.t values ('keep')",
          "drop user if exists 'con_ic'@'%'", "create user 'con_ic'@'%' identified by 'pw-con_ic'",
          "grant all on con_ic.* to 'con_ic'@'%'",
          "set global init_connect = 'SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, "
          "\\',NO_BACKSLASH_ESCAPES\\')'" }));
    open();
    control<QLineEdit>("settingUser")->setText("con_ic");
    control<QLineEdit>("settingPassword")->setText("pw-con_ic");
    control<QLineEdit>("settingDatabase")->setText("con_ic");
    // With the mode on, this is a single insert whose literal ends after "#". A console that goes
    // by the mode known at the greeting would end the literal at the second quote after the
    // backslash, and the DELETE would empty the table.
    const QString out = run("INSERT INTO t VALUES ('\\''); DELETE FROM t; #');\n");
    // init_connect applies to the whole server, so it is emptied as soon as the run is over,
    // before the check.
    sandbox->exec({ "set global init_connect = ''" });
    EXPECT_EQ(sandbox->scalar("select count(*) from con_ic.t where v = 'keep'"), "1")
        << qPrintable(out);
}

// A block comment before DELIMITER: the mariadb client creates the procedure and runs nothing of
// its body.
TEST_F(Console, DelimiterAfterABlockCommentStillStartsTheProcedure)
{
    ASSERT_TRUE(sandbox->exec({ "drop database if exists con_dc", "create database con_dc",
                                "create table con_dc.staging (v int)",
                                "insert into con_dc.staging values (1),(2),(3)" }));
    open();
    control<QLineEdit>("settingDatabase")->setText("con_dc");
    // If the comment kept DELIMITER from being recognised, the semicolons in the body would split
    // it and "DELETE FROM staging" would run on its own. The three rows still there show that it
    // did not.
    const QString out
        = run("/* purge procedure */\nDELIMITER //\nCREATE PROCEDURE purge_staging() BEGIN\n"
              "  SELECT 'purging';\n  DELETE FROM staging;\nEND //\nDELIMITER ;\n");
    EXPECT_EQ(sandbox->scalar("select count(*) from con_dc.staging"), "3") << qPrintable(out);
    EXPECT_EQ(
        sandbox->scalar(
            "select count(*) from information_schema.routines where routine_schema = 'con_dc'"),
        "1");
}

// Where the editor shows a line break, a -- comment ends: a pasted U+2028 and a loaded file's lone
// carriage returns.
TEST_F(Console, ACommentEndsWhereTheEditorBreaksTheLine)
{
    ASSERT_TRUE(sandbox->exec({ "drop database if exists con_lb", "create database con_lb",
                                "create table con_lb.victim (id int primary key)" }));
    open();
    control<QLineEdit>("settingDatabase")->setText("con_lb");
    auto *edit = control<QPlainTextEdit>("sqlQuery");

    sandbox->exec({ "insert into con_lb.victim values (1),(2),(3)" });
    edit->clear();
    edit->setFocus();
    QApplication::clipboard()->setText(
        QString::fromUtf8("DELETE FROM victim   -- remove the old row\u2028WHERE id = 3;\n"));
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QString out = runAsShown();
    // A comment that ran on past the separator would take the WHERE with it and leave no rows at
    // all.
    EXPECT_EQ(sandbox->scalar("select group_concat(id order by id) from con_lb.victim"), "1,2")
        << qPrintable(out);

    // The table is filled anew, so the second half cannot pass on what the first one left.
    sandbox->exec({ "delete from con_lb.victim", "insert into con_lb.victim values (1),(2),(3)" });
    const QString path = home->configHome() + "/lone-cr.sql";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // No line feed at all: to a reader that knows no other line end, the file is one line and
        // the comment reaches to its end.
        f.write("DELETE FROM victim   -- remove the old row\rWHERE id = 3;\r");
    }
    // Called by name, as the file sheet's signal would reach it, and followed by runAsShown() so
    // that the loaded text is not replaced.
    ASSERT_TRUE(QMetaObject::invokeMethod(console.get(), "loadScriptsFrom",
                                          Q_ARG(QStringList, QStringList { path })));
    out = runAsShown();
    EXPECT_EQ(sandbox->scalar("select group_concat(id order by id) from con_lb.victim"), "1,2")
        << qPrintable(out);
}

// The session is lost after SET autocommit = 0 (or after a temporary table was made) but before a
// row was touched: reconnecting runs the rest without what the script had set up.
TEST_F(Console, ASessionLostAfterItsStateWasSetEndsTheRun)
{
    // Each script would change the count if the rest ran in a fresh session: the delete commits at
    // once, or the copy to restore from is gone, or the insert is kept, or @low is NULL and the
    // condition matches each row. Three rows at the end mean that nothing after the loss was run.
    const char *scripts[] = {
        "SET autocommit = 0;\nselect sleep(2);\ndelete from t;\nROLLBACK;\n",
        "CREATE TEMPORARY TABLE keep AS SELECT * FROM t;\nselect sleep(2);\nDELETE FROM t;\n"
        "INSERT INTO t SELECT v FROM keep;\n",
        // A new session has the server's time zone, character set, sql_mode and no variables:
        // the rest of a dump would store other times, other text, other ids.
        "/*!40103 SET TIME_ZONE='+00:00' */;\nselect sleep(2);\ninsert into t values (4);\n",
        "SET @low = 2;\nselect sleep(2);\ndelete from t where v > @low or @low is null;\n",
    };
    for (const char *script : scripts) {
        SCOPED_TRACE(script);
        ASSERT_TRUE(sandbox->exec({ "drop database if exists con_sl", "create database con_sl",
                                    "create table con_sl.t (v int) engine=innodb",
                                    "insert into con_sl.t values (1),(2),(3)" }));
        open();
        control<QLineEdit>("settingDatabase")->setText("con_sl");
        // 700 ms leave time to connect and set the state, and still fall within the two seconds of
        // the sleep.
        QTimer::singleShot(700, console.get(), [this] {
            const QString id = sandbox->scalar(
                "select id from information_schema.processlist where info like 'select sleep(2)%'");
            sandbox->exec({ "kill connection " + id });
        });
        const QString out = run(script);
        EXPECT_EQ(sandbox->scalar("select count(*) from con_sl.t"), "3") << qPrintable(out);
        // Closes this script's window before the next pass drops and creates the database again.
        console.reset();
    }
}

// The same under another delimiter, where one text carries several statements: the ones before
// the lost statement set up the session, and the rest must not run on a new one without it.
TEST_F(Console, ASessionLostMidTextAfterItsStateWasSetEndsTheRun)
{
    // The state is set in the same text as the lost statement, so it has to be learnt from the
    // outcomes inside the text and not from its first words. In the first script the delete of one
    // row is rolled back by the loss, which brings the count back to 3.
    const char *scripts[] = {
        "DELIMITER //\nSTART TRANSACTION; delete from t where v = 1; select sleep(2)//\n"
        "delete from t//\nCOMMIT//\n",
        "DELIMITER //\nSET autocommit = 0; select sleep(2)//\ndelete from t//\nROLLBACK//\n",
        "DELIMITER //\nselect 1; CREATE TEMPORARY TABLE keep AS SELECT * FROM t; select sleep(2)//\n"
        "DELETE FROM t//\nINSERT INTO t SELECT v FROM keep//\n",
        "DELIMITER //\nselect 1; SET @low = 2; select sleep(2)//\n"
        "delete from t where v > @low or @low is null//\n",
        // The text moved the session to another database, which a new session would not be in.
        "DELIMITER //\nuse con_slm_other; select sleep(2)//\ndelete from t//\n",
    };
    for (const char *script : scripts) {
        SCOPED_TRACE(script);
        ASSERT_TRUE(sandbox->exec({ "drop database if exists con_slm", "create database con_slm",
                                    "create table con_slm.t (v int) engine=innodb",
                                    "insert into con_slm.t values (1),(2),(3)",
                                    "create database if not exists con_slm_other",
                                    "create table if not exists con_slm_other.t (v int)" }));
        open();
        control<QLineEdit>("settingDatabase")->setText("con_slm");
        QTimer::singleShot(700, console.get(), [this] {
            // The pattern is open at the front, for whatever precedes the sleep in the text, and
            // closed at the end. That also keeps this query from finding itself, as its own text
            // ends in a quote.
            const QString id = sandbox->scalar("select id from information_schema.processlist "
                                               "where info like '%select sleep(2)'");
            EXPECT_FALSE(id.isEmpty());
            sandbox->exec({ "kill connection " + id });
        });
        const QString out = run(script);
        EXPECT_EQ(sandbox->scalar("select count(*) from con_slm.t"), "3") << qPrintable(out);
        console.reset();
    }
}

// A "use" inside a multi-statement text moves the session too: a statement that runs after a
// lost session runs in that database, not in the one the field held before.
TEST_F(Console, AUseInsideAMultiStatementTextIsWhereTheSessionReconnects)
{
    // The database is chosen last, first, or twice in a text. Nothing but the database was
    // changed, so the run may go on after the loss, and the delete shows in which of two
    // like-named tables it landed.
    const char *scripts[] = {
        "DELIMITER //\nselect 1; use con_usea//\nselect sleep(2)//\ndelete from t//\n",
        "DELIMITER //\nuse con_usea; select 1//\nselect sleep(2)//\ndelete from t//\n",
        "DELIMITER //\nuse con_useb; use con_usea//\nselect sleep(2)//\ndelete from t//\n",
    };
    for (const char *script : scripts) {
        SCOPED_TRACE(script);
        ASSERT_TRUE(sandbox->exec({ "drop database if exists con_usea",
                                    "drop database if exists con_useb", "create database con_usea",
                                    "create database con_useb", "create table con_usea.t (v int)",
                                    "create table con_useb.t (v int)",
                                    "insert into con_usea.t values (1),(2),(3)",
                                    "insert into con_useb.t values (1),(2),(3)" }));
        open();
        // Starts from the other database, so a reconnect that used the field's old value would
        // empty con_useb instead.
        control<QLineEdit>("settingDatabase")->setText("con_useb");
        QTimer::singleShot(700, console.get(), [this] {
            const QString id = sandbox->scalar("select id from information_schema.processlist "
                                               "where info = 'select sleep(2)'");
            EXPECT_FALSE(id.isEmpty());
            sandbox->exec({ "kill connection " + id });
        });
        const QString out = run(script);
        EXPECT_EQ(sandbox->scalar("select count(*) from con_useb.t"), "3") << qPrintable(out);
        EXPECT_EQ(sandbox->scalar("select count(*) from con_usea.t"), "0") << qPrintable(out);
        EXPECT_EQ(field("settingDatabase"), "con_usea");
        console.reset();
    }
    // Found without a statement of the console's own, which would replace what the script's
    // next statement asks of the one before.
    open();
    // row_count() tells how many rows the statement just before it changed. The update changed 3,
    // and any query the console slipped in to ask for the current database would have replaced
    // that number.
    const QString counted = run("DELIMITER //\nuse con_useb; update t set v = v + 1//\n"
                                "select row_count() as n//\n");
    EXPECT_TRUE(counted.endsWith("| n |\n| 3 |\nNumber of Results: 1\n\n")) << qPrintable(counted);
    EXPECT_EQ(field("settingDatabase"), "con_useb");
}

// Two consoles of one Manager each store a query: neither may be lost without a word.
TEST_F(Console, TwoConsolesThatBothStoreAQueryKeepBoth)
{
    open();
    // Stores and closes while the first console still holds the list it read when it opened, which
    // is empty.
    storeQueryInAnotherConsole("important", "select 'important'");
    control<QPlainTextEdit>("sqlQuery")->setPlainText("select 'mine'");
    control<QLineEdit>("drawerNewQueryName")->setText("mine");
    ASSERT_TRUE(QMetaObject::invokeMethod(console.get(), "drawerAddQuery"));
    console->close();
    veldry::prefs::PreferencesStore::resetShared();
    const auto stored
        = ManagerContext::preferences().map(keys::SQLQuery).value_or(veldry::prefs::TextMap {});
    // The query already in the file keeps its place and the new one is added after it, though both
    // windows would have given theirs the key "0".
    EXPECT_EQ(QStringList(stored.values()).join(','), "important,mine");
}

// Stop while connecting: nothing was sent, so the output says the statement was not run.
TEST_F(Console, StopWhileConnectingSaysTheStatementWasNotRun)
{
    veldry::test::SilentListener listener;
    open();
    control<QLineEdit>("settingHost")->setText("127.0.0.1");
    control<QLineEdit>("settingPort")->setText(QString::number(listener.port()));
    QTimer::singleShot(400, console.get(), [this] {
        QTest::mouseClick(control<QPushButton>("stopButton"), Qt::LeftButton);
    });
    // The second statement is not echoed, and the first gets the text for a statement that was
    // never sent, not the one for a statement stopped on the server. For a delete, that difference
    // tells the user that no rows can be missing.
    const QString out = run("delete from nowhere.t;\nselect 2;\n");
    EXPECT_EQ(out, "delete from nowhere.t\n" + QString::fromUtf8(ScriptSession::notRunText()));
}
} // namespace

// The mode a statement sets holds for the statements after it only, as the server reads them:
// cleared again, the rest is read with escapes once more.
TEST_F(Console, EachStatementIsReadInTheModeInForceWhenItIsReached)
{
    open();
    // In the first line the backslash is plain and "a\b" keeps it. In the second the mode is
    // cleared, so the backslash before the quote escapes it. Read in the earlier mode, that
    // literal would end after "it\" and the rest would no longer be a statement.
    const QString out = run("SET @@SQL_MODE='NO_BACKSLASH_ESCAPES'; SELECT 'a\\b' AS v;\n"
                            "SET @@SQL_MODE=''; SELECT 'it\\'s' AS v; SELECT 'after' AS v;");
    EXPECT_EQ(out.count("Number of Results: 1"), 3) << out.toStdString();
    EXPECT_TRUE(out.contains("| a\\b |")) << out.toStdString();
    EXPECT_TRUE(out.contains("| it's |")) << out.toStdString();
    EXPECT_TRUE(out.contains("| after |")) << out.toStdString();
    EXPECT_FALSE(out.contains("ERROR")) << out.toStdString();
}

// A file's bytes reach the server as they are, a sourced file runs in its place (a relative name
// from the folder of the script's file), and a client command the console does not carry out is
// reported and never sent.
// Client commands that decide what the rest acts on: \c throws the statement typed so far away,
// \q ends the script, and \u (which the console does not run) ends the run rather than letting
// the rest act on the tables of another database.
TEST_F(Console, ClientCommandsThatDecideWhatTheRestActsOn)
{
    ASSERT_TRUE(sandbox->exec({ "drop database if exists con_cc", "create database con_cc",
                                "create table con_cc.t (v int)",
                                "insert into con_cc.t values (1),(2),(3)",
                                "drop database if exists con_cc2", "create database con_cc2",
                                "create table con_cc2.t (v int)" }));
    open();
    control<QLineEdit>("settingDatabase")->setText("con_cc");
    // A script and the status it must end on. The table is shared by the cases, so the values 4
    // and 5 they insert are also a record of how far each one came.
    const struct
    {
        const char *script;
        const char *status; // empty: the run ends as usual, on the access text
    } cases[] = {
        { "delete from t \\c\nselect 1;\ndelete from t \\c", "" },
        { "insert into t values (4);\ndelete from t \\q\ndrop table t;", "The script ended at its quit command." },
        { "insert into t values (5);\nquit;\ndrop table t;", "The script ended at its quit command." },
        { "\\u con_cc2\ndrop table t;",
          "Ended at a client command the console does not run; nothing after it was run." },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        // In the first script both deletes are thrown away before a terminator is reached, and the
        // select between them runs. In the second and third, the quit drops the pending text as
        // well as what follows it. In the last, the drop would have hit the table in con_cc.
        const QString out = run(QString::fromUtf8(c.script));
        EXPECT_EQ(status(), *c.status ? QString::fromUtf8(c.status) : accessing())
            << out.toStdString();
        EXPECT_FALSE(out.contains("drop table t\nRESULT") || out.contains("delete from t\nRESULT"))
            << out.toStdString();
    }
    // 1 to 3 were there, 4 and 5 came from the statements before the quit commands; no delete and
    // no drop got through.
    EXPECT_EQ(sandbox->scalar("select group_concat(v order by v) from con_cc.t"), "1,2,3,4,5");
    EXPECT_EQ(sandbox->scalar("select count(*) from information_schema.tables where "
                              "table_schema = 'con_cc2'"),
              "1");
    sandbox->exec({ "drop database con_cc", "drop database con_cc2" });
}

TEST_F(Console, AScriptFileRunsWithItsBytesSourcedFilesAndRefusedCommands)
{
    ASSERT_TRUE(sandbox->exec({ "drop database if exists con_file", "create database con_file" }));
    open();
    control<QLineEdit>("settingDatabase")->setText("con_file");
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("inc"));
    // Writes raw bytes, without a text encoding in between, since some of them are not valid
    // UTF-8. A failing ASSERT leaves the lambda and not the test.
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // The lone bytes are not UTF-8, so they survive only if the script is never turned into text
    // and back with losses. The last statements end in "//", which this file does not declare: the
    // sourced file does.
    const QByteArray main
        = "create table t (id int, b varbinary(10), k varchar(10) character set koi8r);\n"
          "insert into t values (1, _binary'\xe5', _koi8r'\xf0\xd2');\n"
          "source inc/more.sql\n"
          "\\! touch should-not-exist\n"
          "insert into t values (2, '\xe5', 'x')//\n"
          "select 4//\n";
    write("main.sql", main);
    write("inc/more.sql", "insert into t values (3, 'src', 'y');\n\\d //\n");
    console->loadScriptsFrom({ dir.filePath("main.sql") });
    auto *edit = control<QPlainTextEdit>("sqlQuery");
    // A byte that is not valid UTF-8 is held as a private-use character: E5 becomes EFE5. It
    // occurs twice in the file, once in each of the first and last inserts.
    EXPECT_EQ(edit->toPlainText().count(QChar(0xEFE5)), 2); // held, visible in the editor
    const QString out = runAsShown();
    // Rows 1 and 2 hold the byte E5 as it was in the file, and the koi8r value its F0 and D2. Row
    // 3 comes from the sourced file: 737263 is "src" and 79 is "y".
    EXPECT_EQ(sandbox->scalar("select group_concat(id, ':', hex(b), ':', hex(k) order by id) "
                              "from con_file.t"),
              "1:E5:F0D2,2:E5:78,3:737263:79")
        << out.toStdString();
    EXPECT_TRUE(out.contains("\\! touch should-not-exist\nERROR: The client command \\! (system) "
                             "is not run by the console; it was not sent.\n\n"))
        << out.toStdString();
    // The command is neither sent to the server nor carried out on this machine, so the file it
    // names must not appear.
    EXPECT_FALSE(QFile::exists(dir.filePath("should-not-exist")));
    // The terminator the sourced file set holds after it.
    EXPECT_TRUE(out.contains("select 4\n\n| 4 |")) << out.toStdString();
    // Saved again, the file is the same bytes.
    ASSERT_TRUE(console->saveScriptTo(dir.filePath("again.sql")));
    QFile again(dir.filePath("again.sql"));
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), main);

    // Typed over (not from a file), a relative name has no folder to be read from.
    const QString typed = run("source inc/more.sql\nselect 5;");
    EXPECT_TRUE(typed.startsWith("source inc/more.sql\nERROR: A relative file name is read from "
                                 "the folder of the script's file, and this script was not opened "
                                 "from a file: source was not run.\n\n"))
        << typed.toStdString();
    // The refused source does not end the run: the select after it still answers.
    EXPECT_TRUE(typed.contains("| 5 |")) << typed.toStdString();
    // Still three rows, so inc/more.sql was not read a second time from some other folder, such as
    // the one the process runs in.
    EXPECT_EQ(sandbox->scalar("select count(*) from con_file.t"), "3");
}
