// The backup window and its script for entries that use TLS: an X509 account's dump over a
// checked connection restores to the same rows; an entry that asks for TLS of a server that does
// not encrypt gets no dump.
#include "JobsTestSupport.h"

#include "db/ServerList.h"
#include "jobs/DBBackupController.h"
#include "keyring/CredentialStore.h"
#include "prefs/SystemPaths.h"
#include "shell/ManagerContext.h"
#include "support/Sandbox.h"

#include <QComboBox>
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

// Entries: "0" the X509 account with its certificate, the CA checked and the name verified;
// "1" the same account over the server's socket; "2" root asking for TLS of the server that has
// none.
class TlsBackup : public testing::Test
{
protected:
    // Sets up one account and one database on the sandbox server and saves three entries that
    // differ in how they connect. The order in which they are added is the number the tests pass
    // to chooseServer().
    void SetUp() override
    {
        sandbox = test::Sandbox::fromEnvironment();
        if (!sandbox)
            GTEST_SKIP() << "no sandbox server (run through scripts/test.sh)";
        // Without the certificate folder the X509 entries can't be built, so the tests are skipped
        // and not failed.
        if (sandbox->tlsDir.isEmpty())
            GTEST_SKIP() << "the sandbox server has no TLS";
        home = std::make_unique<test::ManagerHome>();
        db = QStringLiteral("tls_bk%1").arg(::getpid());
        ASSERT_TRUE(sandbox->exec(
            { "drop database if exists `" + db + "`", "create database `" + db + "`",
              "create table `" + db + "`.t (id int primary key, name varchar(40), b varbinary(8))",
              "insert into `" + db + "`.t values (1, 'alpha', x'00ff27'), (2, 'b\\'q', null)" }));
        // Read before any dump is made; restore() compares with this text.
        rows = contents();
        ManagerContext::setCredentials(std::make_unique<keyring::MemoryCredentialStore>());
        ServerEntry x509 { sandbox->host, sandbox->x509User, sandbox->password, "X509",
                           sandbox->port };
        // This mode also checks that the server's certificate was made out to the host in use,
        // beyond being signed by the CA.
        x509.tls = "verify-identity";
        x509.tlsCa = sandbox->tlsFile("ca.pem");
        x509.tlsCert = sandbox->tlsFile("client-cert.pem");
        x509.tlsKey = sandbox->tlsFile("client-key.pem");
        // A copy, so the account, certificate and TLS mode stay the same and only the route
        // changes. The port is cleared because a socket has none.
        ServerEntry overSocket = x509;
        overSocket.host = "localhost";
        overSocket.port.clear();
        overSocket.socket = sandbox->socket;
        // The same host, but the port of the second server, which runs without TLS. The port may
        // be empty; the test that uses this entry checks that first.
        ServerEntry plain { sandbox->host, "root", sandbox->password, "No TLS there",
                            sandbox->plainPort };
        plain.tls = "required";
        auto &store = ManagerContext::preferences();
        ServerList::registerDefaults(store);
        ServerList servers;
        for (const ServerEntry &e : { x509, overSocket, plain })
            servers.add(e);
        ASSERT_TRUE(servers.save(store, ManagerContext::credentials()).ok());
        home->setPreference(QLatin1String(prefs::SystemPath::Mysqldump), "/usr/bin/mysqldump");
    }
    void TearDown() override
    {
        // The window is closed before the database is dropped and the home removed, since it may
        // still be using both. The tests on sandbox and db cover a SetUp() that was skipped early.
        window.reset();
        if (sandbox && !db.isEmpty())
            sandbox->exec({ "drop database if exists `" + db + "`" });
        home.reset();
    }

    // Hex keeps binary bytes readable and the order by id makes the text repeatable: row 1 gives
    // 1616C706861:00FF27, which is the id, the name in hex, a colon and the bytes.
    QString contents() const
    {
        return sandbox->scalar("select group_concat(id, hex(name), ':', hex(b) order by id) "
                               "from `" + db + "`.t");
    }
    // A second call replaces the window, so each pass of a loop starts from a fresh one.
    void open()
    {
        window = std::make_unique<DBBackupController>();
        ASSERT_TRUE(window->initWithServer(QStringLiteral("localhost")));
    }
    template<typename T> T *control(const char *name)
    {
        T *c = window->findChild<T *>(QLatin1String(name));
        EXPECT_TRUE(c) << name;
        return c;
    }
    QString status() { return control<QLabel>("statusText")->text(); }
    // Sends activated() itself, because Qt sends it only for a user's choice and not for
    // setCurrentIndex().
    void choose(const char *popUp, int index)
    {
        auto *box = control<QComboBox>(popUp);
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    // Row 0 of the pop-up is no entry, so entry 0 sits at row 1 and entry 2 at row 3.
    void chooseServer(int entry) { choose("dbServerSelection", entry + 1); }
    // Call it after chooseServer(), as the names listed depend on the server chosen. Neither a
    // missing name (-1) nor row 0 passes.
    void chooseDatabase()
    {
        const int index = control<QComboBox>("dbDatabaseSelection")->findText(db);
        ASSERT_GT(index, 0);
        choose("dbDatabaseSelection", index);
    }
    QString path(const QString &name) const { return home->path() + u'/' + name; }
    // Loads a dump with the command-line client, as root over TCP.
    void restore(const QString &dump)
    {
        // Dropped first, so that the rows compared below can have come only from the dump. The
        // client gets no database name, which leaves creating it to the dump.
        ASSERT_TRUE(sandbox->exec({ "drop database `" + db + "`" }));
        QProcess client;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("MYSQL_PWD", sandbox->password);
        client.setProcessEnvironment(env);
        client.setStandardInputFile(dump);
        // Errors and normal output arrive in one stream, so readAll() below shows the reason when
        // the client fails.
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start("/usr/bin/mariadb", { "--no-defaults", "--host=" + sandbox->host,
                                           "--port=" + sandbox->port, "--user=root" });
        ASSERT_TRUE(client.waitForFinished(60000));
        ASSERT_EQ(client.exitCode(), 0) << client.readAll().constData();
        EXPECT_EQ(contents(), rows);
    }

    std::optional<test::Sandbox> sandbox;
    std::unique_ptr<test::ManagerHome> home;
    std::unique_ptr<DBBackupController> window;
    QString db, rows;
};

} // namespace

TEST_F(TlsBackup, AnX509AccountsDumpRestores)
{
    // The restore at the end of the first pass brings the database back, so the second pass finds
    // it again.
    for (const int entry : { 0, 1 }) {
        SCOPED_TRACE(entry);
        open();
        chooseServer(entry);
        chooseDatabase();
        // The entry is part of the name, x509-0.sql and x509-1.sql, so the second pass can't
        // succeed on the first one's file.
        const QString dump = path(QStringLiteral("x509-%1.sql").arg(entry));
        control<QLineEdit>("dbSaveFilename")->setText(dump);
        QTest::mouseClick(control<QPushButton>("backUpButton"), Qt::LeftButton);
        ASSERT_EQ(status(), "Backup successfully created.");
        restore(dump);
    }
}

TEST_F(TlsBackup, TheScriptOfAnX509EntryDumpsWhenRun)
{
    open();
    chooseServer(0);
    chooseDatabase();
    control<QLineEdit>("dbSaveFilename")->setText(path("from-script.sql"));
    // The path is given without a suffix, and the script is then found at nightly.sh.
    window->createScriptAt(path("nightly"));
    ASSERT_EQ(status(), "Backup Script successfully created.");
    const QByteArray script = test::readFile(path("nightly.sh"));
    // The quotes around the path are part of the check, since the shell that runs the script would
    // split an unquoted path at a space.
    EXPECT_TRUE(script.contains(" --ssl --ssl-ca='" + sandbox->tlsFile("ca.pem").toUtf8() + "'"));
    // The space at the end makes sure the option stands alone, with no value attached that could
    // turn it off.
    EXPECT_TRUE(script.contains(" --ssl-verify-server-cert "));
    // The password only in the tool's environment, never among its arguments.
    EXPECT_EQ(script.count(sandbox->password.toUtf8()), 1);
    // Together with the count of one above, this shows that the single place where the password
    // appears is the variable set for the tool.
    EXPECT_TRUE(script.contains("MYSQL_PWD='" + sandbox->password.toUtf8() + "' "));
    QProcess sh;
    // Whatever the script prints goes to the test's own output, where it can be read if the exit
    // status is wrong.
    sh.setProcessChannelMode(QProcess::ForwardedChannels);
    sh.start("/bin/sh", { path("nightly.sh") });
    ASSERT_TRUE(sh.waitForFinished(60000));
    ASSERT_EQ(sh.exitCode(), 0);
    restore(path("from-script.sql"));
}

// The dump tool would carry on unencrypted there: the window's own connection refuses first.
TEST_F(TlsBackup, NoDumpOfAServerThatDoesNotEncrypt)
{
    if (sandbox->plainPort.isEmpty())
        GTEST_SKIP() << "the sandbox's server without TLS did not start";
    open();
    chooseServer(2);
    // No database is chosen here, because the connection is expected to fail before there is a
    // list to choose from.
    control<QLineEdit>("dbSaveFilename")->setText(path("plain.sql"));
    QTest::mouseClick(control<QPushButton>("backUpButton"), Qt::LeftButton);
    EXPECT_EQ(status(), "Login failed. Check preferences.");
    auto *reason = window->findChild<QLabel *>("statusReason");
    ASSERT_NE(reason, nullptr);
    EXPECT_TRUE(reason->text().contains("does not encrypt")) << qPrintable(reason->text());
    // Not even an empty file may be left, since it could be taken for a backup.
    EXPECT_FALSE(QFile::exists(path("plain.sql")));
}
