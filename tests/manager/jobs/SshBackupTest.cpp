// The backup window and its script for an entry reached only through SSH: the dump comes through
// the tunnel and restores to the same tables; the script makes its own tunnel and closes it on
// every way out.
#include "JobsTestSupport.h"

#include "db/ServerList.h"
#include "db/SshTunnels.h"
#include "jobs/DBBackupController.h"
#include "keyring/CredentialStore.h"
#include "prefs/SystemPaths.h"
#include "shell/ManagerContext.h"
#include "shell/PreferenceKeys.h"
#include "support/SshSandbox.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace veldry;
using namespace veldry::manager;
using manager::jobs::DBBackupController;

namespace {

// The ssh control masters (-M) running now: the script's tunnel is one while it runs.
QStringList masters()
{
    // The equals signs leave out the headings, so each line is a process: field 0 is the pid, 1
    // the state, 2 the program and the rest its arguments.
    QProcess ps;
    ps.start("/bin/ps", {"-eo", "pid=,stat=,args="});
    ps.waitForFinished();
    QStringList found;
    for (const QString &line : QString::fromLocal8Bit(ps.readAllStandardOutput()).split('\n')) {
        const QStringList f = line.simplified().split(' ');
        // At least four fields are asked for because -M has to follow the program. Zombies (state
        // Z) have already ended and only wait to be reaped, so they don't count as open tunnels.
        if (f.size() > 3 && !f.at(1).startsWith('Z') && f.at(2) == "/usr/bin/ssh"
            && f.contains("-M"))
            found << line.simplified();
    }
    return found;
}

// Each test gets its own database, filled straight on the sandbox server, and one saved server
// entry that carries an SSH destination. The expected rows are read before the window exists,
// without the tunnel, so a fault in the tunnel can't colour them.
class SshBackup : public testing::Test
{
protected:
    void SetUp() override
    {
        // googletest calls TearDown() after a skip as well, so members that a skipped SetUp() left
        // empty must be harmless there.
        sandbox = test::Sandbox::fromEnvironment();
        ssh = test::SshSandbox::fromEnvironment();
        if (!sandbox)
            GTEST_SKIP() << "no sandbox server (run through scripts/test.sh)";
        if (!ssh)
            GTEST_SKIP() << "no sandbox OpenSSH server (see scripts/sandbox-sshd.sh's message)";
        home = std::make_unique<test::ManagerHome>();
        // The process id keeps test programs that run at the same time on one server out of each
        // other's database.
        db = QStringLiteral("ssh_bk%1").arg(::getpid());
        // The rows hold what a careless dump would damage: a zero byte and 0xff in binary data, a
        // non-ASCII letter, quotes, a null, and empty values.
        ASSERT_TRUE(sandbox->exec(
            {"drop database if exists `" + db + "`", "create database `" + db + "`",
             "create table `" + db + "`.t (id int primary key, name varchar(40), b varbinary(8))",
             "insert into `" + db + "`.t values (1, 'alpha', x'00ff27'), (2, 'bêta \\'q\\'', "
             "null), (3, '', x'')"}));
        ASSERT_TRUE(sandbox->exec({"checksum table `" + db + "`.t"}));
        checksum = sandbox->scalar("select count(*), group_concat(hex(name), hex(b) order by id) "
                                   "from `" + db + "`.t");
        // Credentials are held in memory for the test, so that saving the entry's password doesn't
        // go to the user's own keyring.
        auto creds = std::make_unique<keyring::MemoryCredentialStore>();
        ManagerContext::setCredentials(std::move(creds));
        ServerEntry tunnelled{sandbox->host, "root", sandbox->password, "Through SSH",
                              sandbox->port};
        tunnelled.ssh = ssh->destination();
        auto &store = ManagerContext::preferences();
        ServerList::registerDefaults(store);
        ServerList servers;
        servers.add(tunnelled);
        ASSERT_TRUE(servers.save(store, ManagerContext::credentials()).ok());
        home->setPreference(QLatin1String(prefs::SystemPath::Mysqldump), "/usr/bin/mysqldump");
        // The tunnels object is shared by the whole process; TearDown() takes this setting back
        // before the folder with the file goes.
        db::SshTunnels::instance().setConfigFile(
            ssh->writeConfig(home->path() + "/ssh", true));
    }
    void TearDown() override
    {
        // The window goes first, as it may still be using the tunnel, and the scratch home last,
        // as it holds the ssh configuration.
        window.reset();
        db::SshTunnels::instance().endAll();
        db::SshTunnels::instance().setConfigFile({});
        if (sandbox && !db.isEmpty())
            sandbox->exec({"drop database if exists `" + db + "`"});
        home.reset();
    }

    template<typename T> T *control(const char *name)
    {
        T *c = window->findChild<T *>(QLatin1String(name));
        EXPECT_TRUE(c) << name;
        return c;
    }
    void open()
    {
        window = std::make_unique<DBBackupController>();
        ASSERT_TRUE(window->initWithServer(QStringLiteral("localhost")));
        auto *servers = control<QComboBox>("dbServerSelection");
        // setCurrentIndex() doesn't send activated(), which Qt keeps for choices made by the user,
        // so the signal is sent by hand. Index 1 is the one saved entry.
        servers->setCurrentIndex(1);
        emit servers->activated(1);
        auto *databases = control<QComboBox>("dbDatabaseSelection");
        const int index = databases->findText(db);
        // findText() gives -1 when the name isn't listed, and row 0 is not accepted as a database
        // either.
        ASSERT_GT(index, 0) << "the database list came through the tunnel: "
                            << control<QLabel>("statusText")->text().toStdString();
        databases->setCurrentIndex(index);
        emit databases->activated(index);
    }
    // Drops the database, loads the dump with the command-line client, and tells whether the
    // rows came back byte for byte.
    bool restoresIdentically(const QString &dump)
    {
        // With the database dropped, rows found later can only come from the dump. The client is
        // given no database name, so the dump itself has to create the database and switch to it.
        if (!sandbox->exec({"drop database `" + db + "`"}))
            return false;
        QProcess client;
        client.setStandardInputFile(dump);
        client.start("/usr/bin/mariadb", {"--no-defaults", "-h", sandbox->host, "-P",
                                          sandbox->port, "-uroot", "-p" + sandbox->password});
        client.waitForFinished(60000);
        if (client.exitCode() != 0) {
            // The ASSERT macros return without a value and can't be used in a function returning
            // bool, so the failure is recorded and false returned.
            ADD_FAILURE() << client.readAllStandardError().constData();
            return false;
        }
        return sandbox->scalar("select count(*), group_concat(hex(name), hex(b) order by id) "
                               "from `" + db + "`.t")
               == checksum;
    }
    QString scriptTemp() const { return home->path() + "/script-tmp"; }
    int runScript(const QString &script)
    {
        QProcess sh;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // This variable names the default socket of the client programs. Without it the script has
        // to reach the server by what is written in it.
        env.remove(QStringLiteral("MYSQL_UNIX_PORT"));
        QDir().mkpath(scriptTemp());
        env.insert(QStringLiteral("TMPDIR"), scriptTemp()); // where mktemp makes its folder
        sh.setProcessEnvironment(env);
        sh.start("/bin/sh", {script});
        sh.waitForFinished(60000);
        // Kept in the fixture so that a test can print or search the messages of the latest run;
        // the next run replaces them.
        scriptErrors = sh.readAllStandardError();
        return sh.exitCode();
    }

    std::optional<test::Sandbox> sandbox;
    std::optional<test::SshSandbox> ssh;
    std::unique_ptr<test::ManagerHome> home;
    std::unique_ptr<DBBackupController> window;
    QString db;
    QString checksum;
    QByteArray scriptErrors;
};

} // namespace

TEST_F(SshBackup, TheWindowsDumpComesThroughTheTunnelAndRestoresIdentically)
{
    open();
    const QString dump = home->path() + "/through-ssh.sql";
    control<QLineEdit>("dbSaveFilename")->setText(dump);
    // The click is delivered and handled before mouseClick() returns, so the status checked next
    // is that of the finished backup.
    QTest::mouseClick(control<QPushButton>("backUpButton"), Qt::LeftButton);
    EXPECT_EQ(control<QLabel>("statusText")->text(), "Backup successfully created.");
    EXPECT_TRUE(restoresIdentically(dump));
}

TEST_F(SshBackup, TheScriptMakesItsOwnTunnelAndClosesItOnEveryWayOut)
{
    open();
    const QString dump = home->path() + "/scripted.sql";
    control<QLineEdit>("dbSaveFilename")->setText(dump);
    const QString script = home->path() + "/backup.sh";
    window->createScriptAt(script);
    ASSERT_TRUE(QFile::exists(script)) << control<QLabel>("statusText")->text().toStdString();
    // The program's own tunnel is gone when the script runs (cron runs it with no program).
    db::SshTunnels::instance().endAll();
    // Other masters may be running on the machine, so the later checks compare with this list
    // instead of asking for an empty one. The lines include the pid, so a leftover master can't
    // pass for an earlier one.
    const QStringList before = masters();

    EXPECT_EQ(runScript(script), 0) << scriptErrors.constData();
    EXPECT_EQ(masters(), before) << "the script's tunnel was closed";
    // Besides checking the dump this puts the database back, which the drop below needs in order
    // to succeed.
    EXPECT_TRUE(restoresIdentically(dump));

    // A dump that fails (the database is gone) ends the script with its status, the tunnel
    // closed all the same.
    ASSERT_TRUE(sandbox->exec({"drop database `" + db + "`"}));
    EXPECT_NE(runScript(script), 0);
    // The message must name the missing database, which shows that the dump failed and not the
    // making of the tunnel.
    EXPECT_TRUE(scriptErrors.contains(db.toUtf8())) << scriptErrors.constData();
    EXPECT_EQ(masters(), before);
    // The private folders of the control socket went with it.
    EXPECT_TRUE(QDir(scriptTemp()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}
