/*
 * Drives a real DBBackupController window through its child widgets and checks the status text,
 * the dump files, the generated shell scripts and the arguments a dump tool receives. The fixture
 * gives each test a fresh database and account on a sandbox server, a home folder and five login
 * entries. A test opens the window, picks a server, then a database, because picking a server
 * refills the database list, and then sets the dump file and clicks. The click returns once the
 * backup has ended, so checks can follow it directly; tests that must act during a dump arm a
 * timer first.
 */
#include "JobsTestSupport.h"

#include "jobs/DBBackupController.h"
#include "keyring/CredentialStore.h"
#include "prefs/SystemPaths.h"
#include "shell/ManagerContext.h"
#include "db/MySQLAdmin.h"
#include "shell/PreferenceKeys.h"
#include "db/ServerList.h"
#include "ui/Spinner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace veldry;
using namespace veldry::manager;
using manager::jobs::DBBackupController;

namespace {

// Each of the three characters breaks an unquoted shell word in its own way: the blank splits it,
// the quote opens a string and the semicolon starts a new command. The quote would also end the
// SQL string in SetUp, which is why the password is escaped there.
const QString SpecialPassword = QStringLiteral("p w'x;y");

// Entries: "0" the sandbox as root over TCP, "1" a wrong password, "2" localhost as root without
// a port (the socket), "3" an account whose password holds a blank, a quote and a semicolon, "4"
// localhost with the port 3306 of the built-in entry (the socket all the same: no sandbox listens
// there).
class BackupWindow : public testing::Test
{
protected:
    // The skip and the ASSERT lines return from this method only. Google Test then leaves out the
    // test body but still runs TearDown, which therefore has to cope with a fixture that is only
    // partly built.
    void SetUp() override
    {
        sandbox = test::Sandbox::fromEnvironment();
        if (!sandbox)
            GTEST_SKIP() << "no sandbox server (run through scripts/test.sh)";
        home = std::make_unique<test::ManagerHome>();
        // The process id keeps test processes that share the server apart: process 4711 works with
        // the account jobs_pw4711 and the database jobs_bk4711. The "drop if exists" statements
        // below clear what an earlier process with the same id may have left.
        special = QStringLiteral("jobs_pw%1").arg(::getpid());
        db = QStringLiteral("jobs_bk%1").arg(::getpid());
        ASSERT_TRUE(sandbox->exec({ "drop user if exists '" + special + "'@'%'",
                                    "create user '" + special + "'@'%' identified by '"
                                        + MySQLAdmin::dbEscapeString(SpecialPassword) + "'",
                                    "grant all on *.* to '" + special + "'@'%'" }));
        // The two rows are what the tests look for later. 'alpha' or 'beta' in a dump proves that
        // table data was written, and the tab-separated test compares the table's text file with
        // exactly these rows, so a change here has to be made there too.
        ASSERT_TRUE(
            sandbox->exec({ "drop database if exists `" + db + "`", "create database `" + db + "`",
                            "create table `" + db + "`.t (id int primary key, name varchar(40))",
                            "insert into `" + db + "`.t values (1, 'alpha'), (2, 'beta')" }));
        // The keys "0" to "4" tie an entry together: the same key selects its password here and
        // its host, user, display name and port in the four maps below. A new entry needs its key
        // in each of them, and it also lengthens the list that ServerAndDatabaseLists expects.
        auto creds = std::make_unique<keyring::MemoryCredentialStore>();
        creds->write("0", sandbox->password);
        creds->write("1", "wrong-password");
        creds->write("2", sandbox->password);
        creds->write("3", SpecialPassword);
        creds->write("4", sandbox->password);
        ManagerContext::setCredentials(std::move(creds));
        auto &store = ManagerContext::preferences();
        ServerList::registerDefaults(store);
        store.setMap(keys::LoginServerList,
                     { { "0", sandbox->host },
                       { "1", sandbox->host },
                       { "2", "localhost" },
                       { "3", sandbox->host },
                       { "4", "localhost" } });
        store.setMap(keys::LoginUserList,
                     { { "0", "root" },
                       { "1", "root" },
                       { "2", "root" },
                       { "3", special },
                       { "4", "root" } });
        store.setMap(keys::LoginDisplayNameList,
                     { { "0", "Sandbox" },
                       { "1", "Wrong password" },
                       { "2", "Local socket" },
                       { "3", "Special" },
                       { "4", "Built-in localhost" } });
        store.setMap(keys::LoginPortList,
                     { { "0", sandbox->port },
                       { "1", sandbox->port },
                       { "2", "" },
                       { "3", sandbox->port },
                       { "4", "3306" } });
        // With this list removed, the credential store filled above is the one place in this
        // set-up that holds the passwords. The flush after it writes the entries out before a
        // window is opened.
        store.remove(keys::LoginPassList);
        ASSERT_TRUE(store.flush());
        useTool(QStringLiteral("/usr/bin/mysqldump"));
    }
    // The window goes first, while the home folder and the server objects it worked with still
    // exist, and the home folder goes last. After a skipped SetUp the sandbox is empty and nothing
    // is dropped. "if exists" is needed because some tests drop a database themselves.
    void TearDown() override
    {
        window.reset();
        if (sandbox && !db.isEmpty()) {
            sandbox->exec({ "drop database if exists `" + db + "`",
                            "drop user if exists '" + special + "'@'%'" });
            for (const QString &extra : extraDatabases)
                sandbox->exec({ "drop database if exists `" + extra + "`" });
        }
        home.reset();
    }

    // This may be called while a window is open. Several tests switch the tool between two backups
    // of the same window and expect the next backup to start the new path.
    void useTool(const QString &path)
    {
        home->setPreference(QLatin1String(prefs::SystemPath::Mysqldump), path);
    }
    // A second call replaces the window by a new one, which is how a test gets a window that knows
    // about login entries changed in the meantime. Although "localhost" is passed, no entry is
    // chosen afterwards, so a test has to call chooseServer before it can back up.
    DBBackupController &open()
    {
        window = std::make_unique<DBBackupController>();
        EXPECT_TRUE(window->initWithServer(QStringLiteral("localhost")));
        return *window;
    }
    // Looks a child widget up by its object name and type. A missing widget is reported with its
    // name, but the null pointer is still returned, because an ASSERT cannot leave a function that
    // returns a value.
    template<typename T> T *control(const char *name)
    {
        T *c = window->findChild<T *>(QLatin1String(name));
        EXPECT_TRUE(c) << name;
        return c;
    }
    QString status() { return control<QLabel>("statusText")->text(); }
    QStringList items(const char *popUp)
    {
        QStringList list;
        auto *box = control<QComboBox>(popUp);
        for (int i = 0; i < box->count(); ++i)
            list.append(box->itemText(i));
        return list;
    }
    // Chooses the pop-up item as the user does: the activated signal of the pop-up.
    void choose(const char *popUp, int index)
    {
        auto *box = control<QComboBox>(popUp);
        box->setCurrentIndex(index);
        // Setting the index from code does not emit activated; Qt keeps that signal for choices
        // made by the user. Without this line the pop-up would show the new item while a slot
        // connected to activated would not run.
        emit box->activated(index);
    }
    // Item 0 of the pop-up is the prompt "Choose Database Server...", so the entries start at item
    // 1: chooseServer(2) selects item 3, "Local socket".
    void chooseServer(int entry) { choose("dbServerSelection", entry + 1); }
    void chooseDatabase(const QString &name)
    {
        const int index = control<QComboBox>("dbDatabaseSelection")->findText(name);
        // findText gives -1 for a name that is not listed, and 0 is "All Databases", so a real
        // database has an index above 0. The ASSERT leaves only this helper; the calling test goes
        // on with the previous choice.
        ASSERT_GT(index, 0) << qPrintable(name);
        choose("dbDatabaseSelection", index);
    }
    void setDumpFile(const QString &path) { control<QLineEdit>("dbSaveFilename")->setText(path); }
    void backUp() { QTest::mouseClick(control<QPushButton>("backUpButton"), Qt::LeftButton); }
    QString path(const QString &name) const { return home->path() + u'/' + name; }
    // Runs a script as a user would, with the environment of the tests (the client library's
    // socket among it).
    // Without the client library's MYSQL_UNIX_PORT, as cron runs it: the script names the socket.
    int runScript(const QString &script, const QString &shell = QStringLiteral("/bin/sh"))
    {
        QProcess sh;
        sh.setProcessChannelMode(QProcess::ForwardedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("MYSQL_UNIX_PORT"));
        sh.setProcessEnvironment(env);
        sh.start(shell, { script });
        sh.waitForFinished(60000);
        return sh.exitCode();
    }
    // The tool's arguments with its result file (the window's temporary file, held open and named
    // by its descriptor) written as the dump file it replaces; fails when it is not such a file.
    QStringList toolArguments(const test::RecordingDumpTool &tool)
    {
        // Call this before the dump file field changes, since the field's present text is put in.
        // With x.sql in the field, "--result-file=/dev/fd/7" becomes "--result-file=" followed by
        // the full path of x.sql. The descriptor number differs from run to run and could not be
        // compared directly.
        QStringList args = tool.arguments();
        for (QString &arg : args) {
            if (!arg.startsWith("--result-file="))
                continue;
            static const QRegularExpression descriptor(
                    QStringLiteral(R"(^--result-file=/dev/fd/\d+$)"));
            EXPECT_TRUE(descriptor.match(arg).hasMatch()) << qPrintable(arg);
            arg = "--result-file=" + control<QLineEdit>("dbSaveFilename")->text();
        }
        return args;
    }
    // The names in a folder, hidden ones included.
    QStringList folderEntries(const QString &folder = {})
    {
        // Hidden entries matter because the temporary files beside a dump file begin with a dot,
        // such as ".swapped.sql." and six more characters. QDir::System adds what is neither a
        // regular file nor a folder, such as a FIFO or a link that points nowhere.
        return QDir(folder.isEmpty() ? home->path() : folder)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    QStringList lines(const QString &file)
    {
        // The split keeps empty parts, so a file that ends with a line break yields one empty
        // string more than it has lines. The test that counts a script's lines relies on this.
        return QString::fromUtf8(test::readFile(file)).split(u'\n');
    }

    std::optional<test::Sandbox> sandbox;
    std::unique_ptr<test::ManagerHome> home;
    std::unique_ptr<DBBackupController> window;
    QString db, special;
    // Databases a test makes beyond the standard one. A test adds the name before it creates the
    // database, so that TearDown also drops it when the test stops halfway.
    QStringList extraDatabases;
};

TEST_F(BackupWindow, ServerAndDatabaseLists)
{
    open();
    EXPECT_EQ(items("dbServerSelection"),
              (QStringList { "Choose Database Server...", "Sandbox", "Wrong password",
                             "Local socket", "Special", "Built-in localhost" }));
    EXPECT_EQ(items("dbDatabaseSelection"), QStringList { "All Databases" });
    EXPECT_EQ(control<QLineEdit>("dbSaveFilename")->text(), "~/Documents/out.sql");

    chooseServer(0);
    // value(0) gives an empty string for an empty list, so a failed login shows up as a failed
    // comparison and not as an access out of range.
    const QStringList databases = items("dbDatabaseSelection");
    EXPECT_EQ(databases.value(0), "All Databases");
    EXPECT_TRUE(databases.contains(db));
    EXPECT_TRUE(databases.contains("mysql"));

    // The list was filled by the server chosen before. A failed login has to empty it down to the
    // first item, or the user could pick a database of the other server.
    chooseServer(1);
    EXPECT_EQ(status(), "Login failed. Check preferences.");
    EXPECT_EQ(items("dbDatabaseSelection"), QStringList { "All Databases" });

    chooseServer(0);
    // The slot is called by its name through the meta-object system, so the compiler does not
    // notice when it is renamed. Refreshing goes back to the prompt and drops the list of
    // databases, although a working server was chosen just before.
    QMetaObject::invokeMethod(window.get(), "refresh");
    EXPECT_EQ(control<QComboBox>("dbServerSelection")->currentIndex(), 0);
    EXPECT_EQ(items("dbDatabaseSelection"), QStringList { "All Databases" });
}

TEST_F(BackupWindow, DumpsOneDatabaseOrAllWithTheRealTool)
{
    open();
    chooseServer(0);
    chooseDatabase(db);
    setDumpFile(path("one.sql"));
    backUp();
    EXPECT_EQ(status(), "Backup successfully created.");
    const QByteArray one = test::readFile(path("one.sql"));
    EXPECT_TRUE(one.contains("CREATE TABLE `t`"));
    EXPECT_TRUE(one.contains("'alpha'"));
    // `global_priv` is a table of MariaDB's own "mysql" database. Its absence shows that only the
    // chosen database was dumped, and its presence in the second dump shows that the system
    // database was included as well.
    EXPECT_FALSE(one.contains("`global_priv`"));

    choose("dbDatabaseSelection", 0);
    setDumpFile(path("all.sql"));
    backUp();
    EXPECT_EQ(status(), "Backup successfully created.");
    const QByteArray all = test::readFile(path("all.sql"));
    EXPECT_TRUE(all.contains("CREATE DATABASE /*!32312 IF NOT EXISTS*/ `" + db.toUtf8() + "`"));
    EXPECT_TRUE(all.contains("`global_priv`"));
    EXPECT_FALSE(control<ui::Spinner>("statusProgress")->isRunning());
}

// The dump file field is left at its default, "~/Documents/out.sql", so this test shows that "~"
// is taken as the home folder of the fixture. The Documents folder is made first because a dump
// needs an existing folder.
TEST_F(BackupWindow, DefaultDumpFileIsInTheHomeFolder)
{
    ASSERT_TRUE(QDir(home->path()).mkpath("Documents"));
    open();
    chooseServer(0);
    chooseDatabase(db);
    backUp();
    EXPECT_EQ(status(), "Backup successfully created.");
    EXPECT_TRUE(test::readFile(path("Documents/out.sql")).contains("'beta'"));
}

TEST_F(BackupWindow, ExistingDumpFileIsReplacedOnlyWhenAllowed)
{
    QFile old(path("out.sql"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old dump\n");
    old.close();
    // The recording tool is used for the refusal because it can tell whether it was started: a
    // status text alone would not show that. The second half needs the real tool, so that the new
    // content can be found in the file.
    test::RecordingDumpTool tool;
    useTool(tool.program());
    open();
    chooseServer(0);
    setDumpFile(path("out.sql"));
    backUp();
    EXPECT_EQ(status(), "Output file already exists. Backup stopped.");
    EXPECT_FALSE(tool.ran());

    useTool(QStringLiteral("/usr/bin/mysqldump"));
    control<QCheckBox>("dbOverwrite")->setChecked(true);
    chooseDatabase(db);
    backUp();
    EXPECT_EQ(status(), "Backup successfully created.");
    EXPECT_TRUE(test::readFile(path("out.sql")).contains("'alpha'"));
}

TEST_F(BackupWindow, ArgumentsReachTheToolAsOneListWithThePasswordOutsideIt)
{
    test::RecordingDumpTool tool;
    useTool(tool.program());
    open();
    chooseServer(0);
    chooseDatabase(db);
    choose("dbOptionContinueOnError",
           control<QComboBox>("dbOptionContinueOnError")->findText("YES"));
    control<QLineEdit>("dbOptionAdditions")->setText("--quick --opt");
    setDumpFile(path("x.sql"));
    backUp();
    EXPECT_EQ(status(), "Backup successfully created.");
    // The whole list is compared, so the order counts too. The typed "--quick --opt" stays one
    // element with its blank inside; the window does not split it into words. The password is
    // missing from the list and is checked separately, because arguments can be seen in the
    // process list.
    EXPECT_EQ(
        toolArguments(tool),
        (QStringList { "--host=" + sandbox->host, "--user=root", "--port=" + sandbox->port,
                       "--force", "--create-options", "--add-drop-table",
                       "--result-file=" + path("x.sql"), "--databases", db, "--quick --opt" }));
    EXPECT_EQ(tool.password(), sandbox->password);

    chooseServer(2); // no port: no port argument, and All Databases again
    // The first backup used the same dump file name, so replacing has to be allowed before the
    // second one. The continue-on-error choice and the additions still stand from before, which is
    // why --force and "--quick --opt" appear again.
    control<QCheckBox>("dbOverwrite")->setChecked(true);
    backUp();
    EXPECT_EQ(toolArguments(tool),
              (QStringList { "--host=localhost", "--user=root", "--protocol=socket",
                             "--socket=" + sandbox->socket, "--force", "--create-options",
                             "--add-drop-table", "--result-file=" + path("x.sql"),
                             "--all-databases", "--quick --opt" }));
}

// A single option is one argument either way, so it takes effect in the real tool: the dump lacks
// its "-- MariaDB dump" header line. The row 'alpha' shows that the dump is otherwise there.
TEST_F(BackupWindow, AdditionsAreOneArgumentOfTheRealTool)
{
    open();
    chooseServer(0);
    chooseDatabase(db);
    control<QLineEdit>("dbOptionAdditions")->setText("--skip-comments");
    setDumpFile(path("bare.sql"));
    backUp();
    EXPECT_EQ(status(), "Backup successfully created.");
    const QByteArray dump = test::readFile(path("bare.sql"));
    EXPECT_TRUE(dump.contains("'alpha'"));
    EXPECT_FALSE(dump.contains("-- MariaDB dump"));
}

TEST_F(BackupWindow, TabSeparatedKindWritesIntoTheDumpFilesFolder)
{
    ASSERT_TRUE(QDir(home->path()).mkpath("csv"));
    open();
    chooseServer(0);
    chooseDatabase(db);
    choose("dbFileTypeSelection",
           control<QComboBox>("dbFileTypeSelection")->findText("CSV (Tab-Separated)"));
    setDumpFile(path("csv/out.sql"));
    backUp();
    EXPECT_EQ(status(), "Backup successfully created.");
    EXPECT_TRUE(test::readFile(path("csv/t.sql")).contains("CREATE TABLE `t`"));
    EXPECT_EQ(test::readFile(path("csv/t.txt")), "1\talpha\n2\tbeta\n");
    // The kind leaves the result file empty; an empty out.sql would pass for a backup.
    EXPECT_EQ(folderEntries(path("csv")), (QStringList { "t.sql", "t.txt" }));
}

TEST_F(BackupWindow, TabSeparatedKindReplacesTheTablesFilesOnlyWhenAllowed)
{
    ASSERT_TRUE(QDir(home->path()).mkpath("tab"));
    // The dump file itself, tab/out.sql, does not exist. What stands in the way is t.sql, the name
    // this kind gives to the definition of table t, so the check for existing files has to cover
    // the tables' files and not only the typed name.
    QFile notes(path("tab/t.sql"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("MY NOTES\n");
    notes.close();
    open();
    chooseServer(0);
    chooseDatabase(db);
    choose("dbFileTypeSelection",
           control<QComboBox>("dbFileTypeSelection")->findText("CSV (Tab-Separated)"));
    setDumpFile(path("tab/out.sql"));
    backUp();
    EXPECT_EQ(status(), "Output file already exists. Backup stopped.");
    EXPECT_EQ(test::readFile(path("tab/t.sql")), "MY NOTES\n");
    // The refusal comes before anything is written: there is no t.txt from a dump that had begun,
    // and no temporary file.
    EXPECT_EQ(folderEntries(path("tab")), QStringList { "t.sql" });

    control<QCheckBox>("dbOverwrite")->setChecked(true);
    backUp();
    EXPECT_EQ(status(), "Backup successfully created.");
    EXPECT_TRUE(test::readFile(path("tab/t.sql")).contains("CREATE TABLE `t`"));
}

TEST_F(BackupWindow, FailuresEndTheWorkingState)
{
    open();
    backUp();
    EXPECT_EQ(status(), "No database selected. Aborting.");

    // The text stays, followed by what the tool said last.
    chooseServer(1);
    setDumpFile(path("wrong.sql"));
    backUp();
    EXPECT_TRUE(status().startsWith("Failure creating Backup. ")) << qPrintable(status());
    EXPECT_TRUE(status().contains("Access denied for user 'root'")) << qPrintable(status());

    chooseServer(0);
    control<QLineEdit>("dbOptionAdditions")->setText("--no-such-option");
    // The dump file is still wrong.sql and replacing is not allowed. This backup therefore reaches
    // the tool, and gets its message about the option, only because the failed one before it left
    // no file behind.
    backUp();
    EXPECT_TRUE(status().startsWith("Failure creating Backup. ")) << qPrintable(status());
    EXPECT_TRUE(status().contains("unknown option '--no-such-option'")) << qPrintable(status());
    // Cleared so that the next failure can come only from the missing program, not from the option
    // again.
    control<QLineEdit>("dbOptionAdditions")->clear();

    useTool(path("no-such-dump-tool"));
    setDumpFile(path("missing.sql"));
    backUp();
    // Only the beginning is compared, because what follows the colon is the reason given for the
    // failed start.
    EXPECT_TRUE(status().startsWith("Failure creating Backup. The dump tool "
                                    + path("no-such-dump-tool") + " could not be started: "))
        << qPrintable(status());
    EXPECT_FALSE(control<ui::Spinner>("statusProgress")->isRunning());
    EXPECT_FALSE(QFile::exists(path("wrong.sql")));
}

TEST_F(BackupWindow, FailedOrStoppedDumpLeavesTheDumpFileAsItWas)
{
    const QByteArray good = "-- the last good backup\n";
    QFile old(path("good.sql"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(good);
    old.close();
    open();
    control<QCheckBox>("dbOverwrite")->setChecked(true);
    setDumpFile(path("good.sql"));
    chooseServer(1); // the real tool, refused by the server after emptying its result file
    backUp();
    EXPECT_TRUE(status().startsWith("Failure creating Backup.")) << qPrintable(status());
    EXPECT_EQ(test::readFile(path("good.sql")), good);

    // A database gone between listing and dumping: the tool fails after it connected.
    const QString gone = QStringLiteral("jobs_gone%1").arg(::getpid());
    extraDatabases.append(gone);
    ASSERT_TRUE(sandbox->exec({ "create database `" + gone + "`" }));
    // The order of these steps is the point. The list is read when the server is chosen, so the
    // database must exist by then, and it is dropped only after it has been selected.
    chooseServer(0);
    chooseDatabase(gone);
    ASSERT_TRUE(sandbox->exec({ "drop database `" + gone + "`" }));
    backUp();
    EXPECT_TRUE(status().startsWith("Failure creating Backup.")) << qPrintable(status());
    EXPECT_EQ(test::readFile(path("good.sql")), good);

    test::RecordingDumpTool tool;
    tool.hang();
    useTool(tool.program());
    // The timer has to be armed before the click, because backUp does not return while the tool
    // hangs. Events are still handled meanwhile, so the timer can press Stop after 300 ms, when
    // the tool has had time to start.
    QTimer::singleShot(
        300, [&] { QTest::mouseClick(control<QPushButton>("stopButton"), Qt::LeftButton); });
    backUp();
    EXPECT_EQ(status(), "Stopped.");
    EXPECT_EQ(test::readFile(path("good.sql")), good);
    // No temporary file is left beside it.
    EXPECT_EQ(folderEntries().filter("good.sql"), QStringList { "good.sql" });
}

TEST_F(BackupWindow, DumpFileIsOwnerOnly)
{
    // The mask is fixed so that the starting point is known: a new file asks for 0666, and 0666
    // without 022 is 0644, readable by others. Under a stricter mask from the environment, an
    // owner-only dump would prove nothing. It is put back at the end because it applies to the
    // whole process.
    const mode_t before = ::umask(022);
    QFile old(path("shared.sql"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old\n");
    old.close();
    ASSERT_EQ(test::fileMode(path("shared.sql")), 0644u);
    open();
    chooseServer(0);
    // The accounts and their password hashes. Only this database: the other tests, which share the
    // server, make and drop databases of their own while an all-databases dump would run.
    chooseDatabase("mysql");
    setDumpFile(path("all.sql"));
    backUp();
    EXPECT_EQ(status(), "Backup successfully created.");
    EXPECT_EQ(test::fileMode(path("all.sql")), 0600u);
    EXPECT_TRUE(test::readFile(path("all.sql")).contains("`global_priv`"));

    // Now a dump file that exists with mode 0644 is replaced. The result has to be 0600 as well,
    // so the mode of the old file is not carried over to the new one.
    control<QCheckBox>("dbOverwrite")->setChecked(true);
    chooseDatabase(db);
    setDumpFile(path("shared.sql"));
    backUp();
    EXPECT_EQ(status(), "Backup successfully created.");
    EXPECT_EQ(test::fileMode(path("shared.sql")), 0600u);
    EXPECT_TRUE(test::readFile(path("shared.sql")).contains("'alpha'"));
    ::umask(before);
}

// The dump goes into a new file beside the dump file first; where none can be made, the status
// says why, and the tool is not started.
TEST_F(BackupWindow, AFolderThatTakesNoNewFileIsNamedAsTheReason)
{
    test::RecordingDumpTool tool;
    useTool(tool.program());
    open();
    chooseServer(0);
    setDumpFile(path("no-such-folder/x.sql"));
    backUp();
    EXPECT_TRUE(
        status().startsWith("Failure creating Backup. The dump file's folder takes no new file: "))
        << qPrintable(status());
    EXPECT_FALSE(tool.ran());
}

TEST_F(BackupWindow, ExistingPathsThatCannotBeReadOrAreNoFiles)
{
    test::RecordingDumpTool tool;
    useTool(tool.program());
    open();
    chooseServer(0);
    // A file of the user's that only they can write, not read: it exists all the same.
    QFile writeOnly(path("wo.sql"));
    // Whether a file exists must not be judged by opening it for reading. With mode 0200 that
    // would fail for an ordinary user, and the file would be taken for a missing one and replaced.
    ASSERT_TRUE(writeOnly.open(QIODevice::WriteOnly));
    writeOnly.write("mine\n");
    writeOnly.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path("wo.sql")).constData(), 0200), 0);
    setDumpFile(path("wo.sql"));
    backUp();
    EXPECT_EQ(status(), "Output file already exists. Backup stopped.");
    EXPECT_FALSE(tool.ran());

    // A FIFO is neither opened (that would wait for a reader) nor replaced, whatever "Replace"
    // says; nor is a folder.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);
    ASSERT_TRUE(QDir(home->path()).mkpath("folder.sql"));
    for (bool replace : { false, true }) {
        control<QCheckBox>("dbOverwrite")->setChecked(replace);
        for (const char *name : { "fifo", "folder.sql" }) {
            setDumpFile(path(name));
            backUp();
            EXPECT_TRUE(status().contains("not a regular file")) << name << qPrintable(status());
        }
    }
    EXPECT_FALSE(tool.ran());
    // isFile is true for a regular file, so this would fail if one of the backups had put a dump
    // in the place of the FIFO.
    EXPECT_FALSE(QFileInfo(path("fifo")).isFile());

    // The script: refused at once as well.
    window->createScriptAt(path("fifo.sh"));
    EXPECT_EQ(status(), "Backup Script successfully created.");
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.sh")).constData(), 0600), 0);
    window->createScriptAt(path("pipe.sh"));
    EXPECT_EQ(status(), "Output file already exists. No backup script created.");
}

TEST_F(BackupWindow, ScriptNameExtendedByTheWindowIsNotReplacedUnasked)
{
    // The window adds ".sh" to a name that lacks it: "notes.txt" becomes "notes.txt.sh", a file
    // nobody was asked about, so it is kept. When "notes.txt.sh" itself is passed, nothing is
    // added and the file is replaced, without the "dbOverwrite" box being ticked.
    QFile old(path("notes.txt.sh"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("#!/bin/sh\necho mine\n");
    old.close();
    open();
    chooseServer(0);
    window->createScriptAt(path("notes.txt")); // the sheet asked about notes.txt only
    EXPECT_EQ(status(), "Output file already exists. No backup script created.");
    EXPECT_EQ(test::readFile(path("notes.txt.sh")), "#!/bin/sh\necho mine\n");
    window->createScriptAt(path("notes.txt.sh")); // named and confirmed in the sheet
    EXPECT_EQ(status(), "Backup Script successfully created.");
}

TEST_F(BackupWindow, LongDumpKeepsTheSpinnerTurningAndStopEndsIt)
{
    test::RecordingDumpTool tool;
    tool.hang();
    useTool(tool.program());
    open();
    chooseServer(0);
    setDumpFile(path("long.sql"));
    auto *spinner = control<ui::Spinner>("statusProgress");
    // Both start with the same value, so the test fails at the comparison if neither timer fires.
    // The samples lie 600 ms apart and differ only if the spinner advanced while backUp was
    // waiting for the tool.
    int stepEarly = -1, stepLate = -1;
    QString during;
    bool stopShown = false;
    QTimer::singleShot(200, [&] {
        stepEarly = spinner->step();
        during = status();
    });
    QTimer::singleShot(800, [&] {
        stepLate = spinner->step();
        auto *stop = control<QPushButton>("stopButton");
        stopShown = stop->isVisible();
        QTest::mouseClick(stop, Qt::LeftButton);
    });
    QElapsedTimer clock;
    clock.start();
    backUp();
    // Stop is pressed after 800 ms. The wide limit leaves room for a slow machine and still
    // catches a Stop that does not end the hanging tool.
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(during, "Creating Database Backup...");
    EXPECT_NE(stepEarly, stepLate);
    EXPECT_TRUE(stopShown);
    EXPECT_EQ(status(), "Stopped.");
    EXPECT_FALSE(spinner->isRunning());
}

TEST_F(BackupWindow, DatabaseNameThatReadsAsAnOptionIsRefused)
{
    // A name such as "-jobs_opt4711" is valid for the server, but among the tool's arguments it
    // would be read as an option. Quoting does not help, since the dash still reaches the tool, so
    // both the backup and the script have to refuse it.
    const QString odd = QStringLiteral("-jobs_opt%1").arg(::getpid());
    extraDatabases.append(odd);
    ASSERT_TRUE(sandbox->exec({ "create database `" + odd + "`" }));
    test::RecordingDumpTool tool;
    useTool(tool.program());
    open();
    chooseServer(0);
    chooseDatabase(odd);
    setDumpFile(path("odd.sql"));
    backUp();
    EXPECT_TRUE(status().contains("begins with \"-\"")) << qPrintable(status());
    EXPECT_FALSE(tool.ran());
    window->createScriptAt(path("odd.sh"));
    EXPECT_FALSE(QFile::exists(path("odd.sh")));
}

TEST_F(BackupWindow, ScriptForLocalhostDumpsWhenRun)
{
    open();
    chooseServer(2);
    chooseDatabase(db);
    setDumpFile(path("from-script.sql"));
    window->createScriptAt(path("nightly"));
    EXPECT_EQ(status(), "Backup Script successfully created.");
    const QString script = path("nightly.sh");
    EXPECT_EQ(test::fileMode(script), 0700u);
    // In the command line, p is the typed path, f the file it resolves to and d its resolved
    // folder. Without a link, f equals d plus the last part of p and the test for links is passed.
    // mktemp -u only proposes a name; the file is created by opening it as descriptor 3 under "set
    // -C", which fails if the name is already taken. The trap removes the file when the script
    // ends early.
    const QStringList text = lines(script);
    ASSERT_EQ(text.size(), 6); // four lines, one command line, nothing after its line break
    EXPECT_EQ(text[0], "#!/bin/sh");
    EXPECT_EQ(text[1], "# MySQL Backup Script for localhost." + db);
    EXPECT_EQ(text[2], "# Created by Veldry Manager");
    EXPECT_EQ(text[3], "");
    // The dump is written into a fresh file beside where the dump file points, and replaces it
    // only when the tool ended well; the tool is told the socket the window's connection uses.
    EXPECT_EQ(text[4],
              "umask 077; p='" + path("from-script.sql")
                  + "'; f=$(readlink -f -- \"$p\") && "
                    "d=$(readlink -f -- \"$(dirname -- \"$p\")\") || { echo \"$p: its folder "
                    "cannot be reached; no backup written\" >&2; exit 1; }; "
                    "[ \"$f\" = \"${d%/}/${p##*/}\" ] || { [ -L \"$p\" ] && "
                    "case $(stat -c %u -- \"$p\") in 0|\"$(id -u)\") ;; *) false ;; esac; } "
                    "|| { echo \"$p: a symbolic link that another user made; not followed, "
                    "no backup written\" >&2; exit 1; }; "
                    "t=$(mktemp -u -- \"${f%/*}/.${f##*/}.XXXXXX\") "
                    "&& set -C && exec 3>\"$t\" && set +C || exit 1; "
                    "trap '[ -z \"$t\" ] || rm -f -- \"$t\"' EXIT; trap 'exit 129' HUP; "
                    "trap 'exit 130' INT; trap 'exit 143' TERM; MYSQL_PWD='"
                  + sandbox->password
                  + "' '/usr/bin/mysqldump' --host='localhost' --user='root' --protocol=socket "
                    "--socket='"
                  + sandbox->socket
                  + "' --create-options --add-drop-table --result-file=/dev/fd/3 --databases '" + db
                  + "' || exit; [ /dev/fd/3 -ef \"$t\" ] || { echo \"$t: replaced while the dump "
                    "ran; no backup written\" >&2; exit 1; }; mv -f -T -- \"$t\" \"$f\" && t=");
    // After the dump, "-ef" checks that the name in t still belongs to the file open as descriptor
    // 3, and only then does mv put it in place of f. The final "t=" empties the variable, so the
    // trap on exit has nothing to remove after a success. A failing tool ends the script earlier,
    // at "|| exit", with the tool's own status.
    EXPECT_EQ(text[5], "");
    ASSERT_EQ(runScript(script), 0);
    EXPECT_TRUE(test::readFile(path("from-script.sql")).contains("'alpha'"));
    EXPECT_EQ(folderEntries().filter("from-script"), QStringList { "from-script.sql" });
}

TEST_F(BackupWindow, AwkwardPasswordAndHostStayOneShellWord)
{
    open();
    chooseServer(3);
    chooseDatabase(db);
    setDumpFile(path("special.sql"));
    window->createScriptAt(path("special.sh"));
    ASSERT_EQ(runScript(path("special.sh")), 0);
    EXPECT_TRUE(test::readFile(path("special.sql")).contains("'beta'"));

    // A host that no server has, but that a shell would split and run: it reaches the tool whole.
    const QString host = "h b'c;touch " + path("owned");
    // Only the host of entry "3" changes, so the awkward password stays in use. Unquoted in the
    // script, this host would split at the blank, and what follows the semicolon would run as a
    // touch command and create the file "owned".
    auto &store = ManagerContext::preferences();
    auto hosts = store.map(keys::LoginServerList).value_or(prefs::TextMap {});
    hosts["3"] = host;
    store.setMap(keys::LoginServerList, hosts);
    store.flush();
    test::RecordingDumpTool tool;
    useTool(tool.program());
    // A new window is opened after the changed list has been stored, so that it works with the new
    // host.
    open();
    chooseServer(3);
    setDumpFile(path("special.sql"));
    window->createScriptAt(path("host.sh"));
    // The recording tool writes no dump, so the script's last step finds nothing to move.
    runScript(path("host.sh"));
    ASSERT_TRUE(tool.ran());
    EXPECT_EQ(tool.arguments().value(0), "--host=" + host);
    EXPECT_EQ(tool.password(), SpecialPassword);
    EXPECT_FALSE(QFile::exists(path("owned")));
}

TEST_F(BackupWindow, DatabaseTitleWithALineBreakRunsNoExtraCommand)
{
    // The first value is the process id and the second the path after "touch". Copied unchanged
    // into the script's comment line, the line break would end the comment, and the rest of the
    // name would run as a command that creates "owned".
    const QString odd = QStringLiteral("jobs_nl%1\ntouch %2").arg(::getpid()).arg(path("owned"));
    extraDatabases.append(odd);
    ASSERT_TRUE(
        sandbox->exec({ "create database `" + odd + "`", "create table `" + odd + "`.u (v int)",
                        "insert into `" + odd + "`.u values (42)" }));
    open();
    chooseServer(0);
    chooseDatabase(odd);
    setDumpFile(path("odd.sql"));
    window->createScriptAt(path("odd.sh"));
    EXPECT_EQ(lines(path("odd.sh")).value(1),
              "# MySQL Backup Script for " + sandbox->host
                  + QStringLiteral(".jobs_nl%1?touch ").arg(::getpid()) + path("owned"));
    // The comment line shows "?" for the line break, but the argument for the tool must keep the
    // real name in quotes. The value 42 in the dump proves that the right database was found.
    ASSERT_EQ(runScript(path("odd.sh")), 0);
    EXPECT_FALSE(QFile::exists(path("owned")));
    EXPECT_TRUE(test::readFile(path("odd.sql")).contains("(42)"));
}

TEST_F(BackupWindow, ExistingReadableScriptIsOwnerOnlyBeforeThePasswordIsWritten)
{
    const QString script = path("old.sh");
    QFile old(script);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("#!/bin/sh\necho old\n");
    old.close();
    ASSERT_TRUE(old.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                   | QFile::ReadOther));
    // The watch is set before the script is written, so the first change is caught. IN_NONBLOCK
    // matters for the loop below: once the queue is empty, read returns -1 instead of waiting, and
    // the loop ends.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(
        inotify_add_watch(watch, QFile::encodeName(script).constData(), IN_ATTRIB | IN_MODIFY), 0);
    open();
    chooseServer(0);
    window->createScriptAt(script);
    EXPECT_EQ(status(), "Backup Script successfully created.");
    // The first change of the file is its mode; its content changes only after that.
    std::vector<uint32_t> events;
    // The kernel fills the buffer with inotify_event records, hence the alignment. A record may be
    // followed by a name of len bytes, so the next one starts at the size of the record plus len;
    // one read can deliver several.
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
        for (char *p = buffer; p < buffer + n;) {
            auto *event = reinterpret_cast<inotify_event *>(p);
            events.push_back(event->mask);
            p += sizeof(inotify_event) + event->len;
        }
    ::close(watch);
    ASSERT_FALSE(events.empty());
    // An IN_MODIFY in front would mean that content was written while the file still had its old
    // mode 0644, when others could read the password.
    EXPECT_TRUE(events.front() & IN_ATTRIB);
    EXPECT_EQ(test::fileMode(script), 0700u);
    EXPECT_TRUE(test::readFile(script).contains("MYSQL_PWD="));
}

TEST_F(BackupWindow, SaveSheetProposesUntitledAndRequiresTheExtension)
{
    open();
    QMetaObject::invokeMethod(window.get(), "dbFormCreateScript");
    EXPECT_FALSE(window->findChild<QFileDialog *>("dbScriptSaveSheet")); // no server chosen

    chooseServer(0);
    // A marker text: if it is still there after the sheet has been cancelled, cancelling has not
    // touched the status.
    control<QLabel>("statusText")->setText("before");
    QMetaObject::invokeMethod(window.get(), "dbFormCreateScript");
    auto *sheet = window->findChild<QFileDialog *>("dbScriptSaveSheet");
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    // Both sides are resolved first, since the same folder can be reached through a symbolic link
    // and the plain paths would then differ.
    EXPECT_EQ(QDir(sheet->directory()).canonicalPath(), QDir(home->path()).canonicalPath());
    // "fileNameEdit" is the name of the input field inside Qt's own file dialog. A dialog of the
    // desktop has no such child, so the test depends on the sheet being drawn by Qt.
    auto *name = sheet->findChild<QLineEdit *>("fileNameEdit");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), "untitled.sh");
    sheet->reject();
    QCoreApplication::processEvents();
    EXPECT_EQ(status(), "before");
    EXPECT_TRUE(QDir(home->path()).entryList({ "*.sh" }).isEmpty());

    QMetaObject::invokeMethod(window.get(), "dbFormCreateScript");
    // The sheet is looked up again because the pointer from the cancelled one need not be valid
    // now. The typed "nightly.txt" already has an extension, but not the required one, so the
    // result is "nightly.txt.sh".
    sheet = window->findChild<QFileDialog *>("dbScriptSaveSheet");
    ASSERT_TRUE(sheet);
    name = sheet->findChild<QLineEdit *>("fileNameEdit");
    name->clear();
    QTest::keyClicks(name, "nightly.txt");
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(status(), "Backup Script successfully created.");
    EXPECT_TRUE(QFile::exists(path("nightly.txt.sh")));
}

// The built-in entry "localhost"/3306 reaches the server the window's own connection reaches,
// through the client library's socket, both at once and from a script run without the
// environment of this program.
TEST_F(BackupWindow, LocalhostWithAPortReachesTheServerOfTheSocket)
{
    open();
    // This entry has the port 3306, but on Unix the client library connects to "localhost" through
    // the socket whatever the port says. A tool that took the port seriously would look for a
    // server where the sandbox does not listen.
    chooseServer(4);
    chooseDatabase(db); // the window's own connection reached the sandbox
    setDumpFile(path("local.sql"));
    backUp();
    EXPECT_EQ(status(), "Backup successfully created.");
    EXPECT_TRUE(test::readFile(path("local.sql")).contains("'alpha'"));

    setDumpFile(path("local-script.sql"));
    window->createScriptAt(path("local.sh"));
    EXPECT_EQ(status(), "Backup Script successfully created.");
    ASSERT_EQ(runScript(path("local.sh")), 0);
    EXPECT_TRUE(test::readFile(path("local-script.sql")).contains("'alpha'"));
}

// "Create databases: YES" for one database: the dump makes and uses the database, so it loads
// into a server that lacks it; with NO it does not.
TEST_F(BackupWindow, OneDatabaseDumpCreatesItsDatabaseWhenAsked)
{
    open();
    chooseServer(0);
    chooseDatabase(db);
    setDumpFile(path("with-db.sql"));
    // The pop-up has not been touched yet, so this also checks that creating the database is the
    // default.
    backUp();
    ASSERT_EQ(status(), "Backup successfully created.");
    const QByteArray dump = test::readFile(path("with-db.sql"));
    EXPECT_TRUE(dump.contains("CREATE DATABASE /*!32312 IF NOT EXISTS*/ `" + db.toUtf8() + "`"));
    EXPECT_TRUE(dump.contains("USE `" + db.toUtf8() + "`;"));

    choose("dbOptionCreateDatabase", control<QComboBox>("dbOptionCreateDatabase")->findText("NO"));
    setDumpFile(path("without-db.sql"));
    backUp();
    ASSERT_EQ(status(), "Backup successfully created.");
    EXPECT_FALSE(test::readFile(path("without-db.sql")).contains("CREATE DATABASE"));

    // Loaded with no database named, as onto a fresh server.
    ASSERT_TRUE(sandbox->exec({ "drop database `" + db + "`" }));
    // The client gets the dump as its input and no database name, so the tables can only load if
    // the dump itself creates and selects the database. "--no-defaults" keeps option files of the
    // machine from supplying a setting that would change the result.
    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MYSQL_PWD", sandbox->password);
    client.setProcessEnvironment(env);
    client.setStandardInputFile(path("with-db.sql"));
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(
        "/usr/bin/mariadb",
        { "--no-defaults", "--host=" + sandbox->host, "--port=" + sandbox->port, "--user=root" });
    ASSERT_TRUE(client.waitForFinished(60000));
    EXPECT_EQ(client.exitCode(), 0) << client.readAll().constData();
    EXPECT_EQ(sandbox->scalar("select name from `" + db + "`.t where id = 2"), "beta");
}

// A dump file that is a symbolic link: Back Up Now and the script both write where it points,
// keep the link, and say so.
TEST_F(BackupWindow, ALinkedDumpFileIsFollowedByTheWindowAndTheScriptAlike)
{
    ASSERT_TRUE(QDir(home->path()).mkpath("disk"));
    const QString real = path("disk/real.sql");
    QFile old(real);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old backup\n");
    old.close();
    ASSERT_TRUE(QFile::link(real, path("link.sql")));
    open();
    chooseServer(0);
    chooseDatabase(db);
    control<QCheckBox>("dbOverwrite")->setChecked(true);
    setDumpFile(path("link.sql"));
    backUp();
    EXPECT_EQ(status(),
              "Backup successfully created. The dump file is a symbolic link: the dump was "
              "written where it points, "
                  + real + ".");
    EXPECT_EQ(QFileInfo(path("link.sql")).symLinkTarget(), real);
    EXPECT_TRUE(test::readFile(real).contains("'alpha'"));

    // The old text is written again so that the 'alpha' found after the script has run comes from
    // the script and not from the backup before it.
    ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
    old.write("old backup\n");
    old.close();
    window->createScriptAt(path("link.sh"));
    EXPECT_EQ(status(),
              "Backup Script successfully created. The dump file is a symbolic link: each run "
              "writes where it points then (now "
                  + real + ").");
    ASSERT_EQ(runScript(path("link.sh")), 0);
    EXPECT_EQ(QFileInfo(path("link.sql")).symLinkTarget(), real);
    EXPECT_TRUE(test::readFile(real).contains("'alpha'"));
    // The temporary file belongs beside the real file, not beside the link, so this is the folder
    // to search for leftovers.
    EXPECT_EQ(folderEntries(path("disk")), QStringList { "real.sql" });
}

// Another user who may remove this user's files in the dump file's folder swaps the fresh
// temporary file for a link while the tool runs: the tool still writes into the file the window
// made, the link's target stays as it was, and the backup fails.
TEST_F(BackupWindow, ATemporaryFileSwappedForALinkIsNeverWrittenThrough)
{
    const QString victim = path("victim.conf");
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("precious\n");
    file.close();
    const QString tool = path("swapping tool");
    // The first loop finds the temporary file by its pattern, a dot, the name and six characters,
    // and puts a link in its place. The second strips "--result-file=" from the argument and
    // writes to what is left, a path under /dev/fd, so the text goes into the file already open.
    // The tool ends with status 0, so the failure must come from the window noticing the swap.
    ASSERT_TRUE(test::writeExecutable(
            tool,
            "#!/bin/sh\nfor x in '" + QFile::encodeName(home->path())
                    + "'/.swapped.sql.??????; do rm -f \"$x\"; ln -s '" + QFile::encodeName(victim)
                    + "' \"$x\"; done\n"
                      "for a; do case $a in --result-file=*) echo dump > \"${a#--result-file=}\";; "
                      "esac; done\n"));
    useTool(tool);
    open();
    chooseServer(0);
    chooseDatabase(db);
    setDumpFile(path("swapped.sql"));
    backUp();
    EXPECT_TRUE(status().startsWith("Failure creating Backup.")) << qPrintable(status());
    EXPECT_EQ(test::readFile(victim), "precious\n");
    EXPECT_FALSE(QFileInfo::exists(path("swapped.sql")));
    // The planted link lies beside the dump file under the temporary name, so it has to be removed
    // as well.
    EXPECT_TRUE(folderEntries().filter("swapped.sql").isEmpty())
        << qPrintable(folderEntries().join(u' '));
}

// In a folder others may write, another user can replace the dump file by a link to any file the
// user (root, for a root cron job) may write: a link is followed only when this user or root made
// it, by the window and by each run of the script.
TEST_F(BackupWindow, ALinkAnotherUserMadeIsNotFollowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a link of another user needs root";
    ASSERT_TRUE(QDir(home->path()).mkpath("victim"));
    const QString precious = path("victim/precious.conf");
    QFile file(precious);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("precious\n");
    file.close();
    open();
    chooseServer(2);
    chooseDatabase(db);
    control<QCheckBox>("dbOverwrite")->setChecked(true);
    setDumpFile(path("shared.sql"));
    window->createScriptAt(path("nightly.sh")); // while the dump file is not there yet
    ASSERT_EQ(status(), "Backup Script successfully created.");
    // The script exists already when the link appears. Its refusal below therefore comes from a
    // check made in each run, not from one made when the script was written.
    ASSERT_TRUE(QFile::link(precious, path("shared.sql")));
    ASSERT_EQ(::lchown(QFile::encodeName(path("shared.sql")).constData(), 12345, 12345), 0);

    backUp();
    EXPECT_EQ(status(),
              "The dump file is a symbolic link that another user made: the dump is not written "
              "where it points. Backup stopped.");
    // Status 1 is the script's own exit after its test of the link's owner; the dump tool has not
    // been started by then.
    EXPECT_EQ(runScript(path("nightly.sh")), 1);
    window->createScriptAt(path("again.sh"));
    EXPECT_EQ(status(),
              "The dump file is a symbolic link that another user made: the backups would not be "
              "written where it points. No backup script created.");
    EXPECT_FALSE(QFile::exists(path("again.sh")));
    // The same for the script's own file.
    setDumpFile(path("own.sql"));
    // The dump file has just been set to an ordinary new name, so that the only link left to
    // refuse is the script's own path. lchown changes the owner of the link itself; chown would
    // follow it and change the target.
    ASSERT_TRUE(QFile::link(precious, path("planted.sh")));
    ASSERT_EQ(::lchown(QFile::encodeName(path("planted.sh")).constData(), 12345, 12345), 0);
    window->createScriptAt(path("planted.sh"));
    EXPECT_EQ(status(),
              "The script's file is a symbolic link that another user made: it is not written "
              "through. No backup script created.");
    // Three traces are excluded: a changed target, a temporary file beside the target and one
    // beside the link.
    EXPECT_EQ(test::readFile(precious), "precious\n");
    EXPECT_EQ(folderEntries(path("victim")), QStringList { "precious.conf" });
    EXPECT_EQ(folderEntries().filter("shared"), QStringList { "shared.sql" });
}

// Typed text with shell syntax reaches the real tool as words: the tool refuses them, the script
// ends with its status and the last good backup stays, with nothing left beside it.
TEST_F(BackupWindow, FurtherArgumentsCannotSwitchTheScriptsGuardOff)
{
    const QByteArray good = "-- the last good backup\n";
    open();
    chooseServer(0);
    chooseDatabase(db);
    setDumpFile(path("guarded.sql"));
    // Put into the command line unquoted, "#" would turn the rest of it into a comment, with the
    // check of the tool's status in it; ";" would cut that check off from the tool; and "$(...)"
    // would run a command.
    for (const char *additions :
         { "--skip-comments # nightly", "--quick; echo done", "$(echo --quick)" }) {
        // The good backup is written afresh in each round, so a round that spoils it does not make
        // the following ones fail as well.
        QFile old(path("guarded.sql"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write(good);
        old.close();
        control<QLineEdit>("dbOptionAdditions")->setText(QString::fromUtf8(additions));
        window->createScriptAt(path("guarded.sh"));
        ASSERT_EQ(status(), "Backup Script successfully created.") << additions;
        // The script names /bin/sh, which is a different shell on different systems, so the
        // quoting is tried with bash as well.
        for (const char *shell : { "/bin/sh", "/bin/bash" }) {
            EXPECT_NE(runScript(path("guarded.sh"), QLatin1String(shell)), 0)
                << additions << " " << shell;
            EXPECT_EQ(test::readFile(path("guarded.sql")), good) << additions << " " << shell;
            EXPECT_EQ(folderEntries().filter("guarded"),
                      (QStringList { "guarded.sh", "guarded.sql" }))
                << additions << " " << shell;
        }
    }
    // Words the tool takes: one dump, the quoted condition one argument.
    control<QLineEdit>("dbOptionAdditions")->setText("--tables t --where=\"id > 1\"");
    window->createScriptAt(path("guarded.sh"));
    // "--tables" ends the effect of "--databases", so the database name is followed by table t.
    // Only the row with id 2 fulfils "id > 1", so 'beta' is dumped and 'alpha' is not. Had the
    // condition been split at its blanks, the tool would have received "id" alone as the
    // condition.
    ASSERT_EQ(runScript(path("guarded.sh"), QStringLiteral("/bin/bash")), 0);
    const QByteArray dump = test::readFile(path("guarded.sql"));
    EXPECT_TRUE(dump.contains("'beta'"));
    EXPECT_FALSE(dump.contains("'alpha'"));
}

TEST_F(BackupWindow, AnOpenQuoteInTheFurtherArgumentsWritesNoScript)
{
    open();
    chooseServer(0);
    // Copied into the script, the open quote would run on into the text after it and swallow the
    // rest of the command line. The typed text is therefore examined before a file is made, and no
    // script is left behind.
    control<QLineEdit>("dbOptionAdditions")->setText("--where='id > 5");
    window->createScriptAt(path("open.sh"));
    EXPECT_EQ(status(),
              "No backup script created: the further arguments open a single quote (') that is "
              "never closed.");
    EXPECT_FALSE(QFile::exists(path("open.sh")));
}

} // namespace
