// The navigator for a server entry reached only through SSH (the sandbox OpenSSH server in front
// of the sandbox database server): browsing, a dropped tunnel, and the unknown host key question.
#include "db/ServerList.h"
#include "db/SshTunnels.h"
#include "keyring/CredentialStore.h"
#include "mysql/MysqlTypes.h"
#include "navigator/DataViewController.h"
#include "prefs/PreferencesStore.h"
#include "shell/ManagerContext.h"
#include "shell/PreferenceKeys.h"
#include "support/Sandbox.h"
#include "support/SshSandbox.h"

#include <QAbstractItemView>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace veldry;
using namespace veldry::test;
using manager::ManagerContext;
using manager::ServerEntry;
using manager::db::SshTunnels;

namespace {

// Each test runs against its own database and a saved list of two entries, and drives the
// navigator by selecting rows in its lists. SetUp saves the list and sets the ssh configuration
// before open() builds the navigator, so a test that wants another list or configuration changes
// it before calling open(). The tunnels and preferences are shared by the whole process, which is
// why TearDown ends and resets them.
class SshNavigator : public ::testing::Test
{
protected:
    // GTEST_SKIP returns from here and the test body is not run, but GoogleTest still calls
    // TearDown, which therefore has to cope with members that were never set.
    void SetUp() override
    {
        m_sandbox = Sandbox::fromEnvironment();
        m_ssh = SshSandbox::fromEnvironment();
        if (!m_sandbox)
            GTEST_SKIP() << "no sandbox server (run through scripts/test.sh)";
        if (!m_ssh)
            GTEST_SKIP() << "no sandbox OpenSSH server (see scripts/sandbox-sshd.sh's message)";
        m_home = std::make_unique<ScratchHome>();
        // The process id keeps two test processes on one server apart: process 4242 works in
        // ssh_nav4242. The drop that comes first removes what an earlier run with the same id may
        // have left.
        m_db = QStringLiteral("ssh_nav%1").arg(::getpid());
        ASSERT_TRUE(m_sandbox->exec({"drop database if exists " + m_db, "create database " + m_db,
                                     "create table " + m_db + ".people (id int primary key, "
                                     "name varchar(20))",
                                     "insert into " + m_db + ".people values (1,'ann'),(2,'bo')"}));
        prefs::PreferencesStore::resetShared();
        ManagerContext::setCredentials(std::make_unique<keyring::MemoryCredentialStore>());
        auto &store = ManagerContext::preferences();
        manager::ServerList::registerDefaults(store);
        manager::ServerList servers;
        ServerEntry plain{m_sandbox->host, "root", m_sandbox->password, "Through SSH",
                          m_sandbox->port};
        // Set before the TLS entry is copied from this one, so both go through the same SSH
        // destination.
        plain.ssh = m_ssh->destination();
        servers.add(plain);
        // An account that takes nothing but TLS, the certificate checked against the CA, also
        // through the tunnel.
        ServerEntry tls = plain;
        // The copy keeps host, port, password and SSH destination; name, user and the TLS fields
        // are what differ. It is added second, so it is row 1 of the server list.
        tls.displayName = "TLS through SSH";
        tls.user = m_sandbox->tlsUser;
        tls.tls = "verify-ca";
        tls.tlsCa = m_sandbox->tlsFile("ca.pem");
        servers.add(tls);
        ASSERT_TRUE(servers.save(store, ManagerContext::credentials()).ok());
        m_config = m_home->path() + "/ssh";
        // With true the tunnel comes up unasked. The host key test writes the same folder again
        // with false to get the question.
        SshTunnels::instance().setConfigFile(m_ssh->writeConfig(m_config, true));
    }
    // The navigator goes first, before the tunnels it uses are ended. The scratch home goes last,
    // because the ssh configuration lies inside it.
    void TearDown() override
    {
        delete m_nav.data();
        SshTunnels::instance().endAll();
        SshTunnels::instance().setConfigFile({});
        if (m_sandbox)
            m_sandbox->exec({"drop database if exists " + m_db});
        prefs::PreferencesStore::resetShared();
        m_home.reset();
    }

    // An ASSERT in a helper returns from the helper and not from the test, so a failure here is
    // recorded while the caller runs on.
    void open()
    {
        m_nav = new manager::navigator::DataViewController;
        ASSERT_TRUE(m_nav->initWithServer(QStringLiteral("localhost")));
    }
    // The name is the Qt object name of a view inside the navigator. It has to exist, since the
    // callers go straight on to the view's model.
    QAbstractItemView *list(const char *name) const
    {
        auto *view = m_nav->findChild<QAbstractItemView *>(QString::fromLatin1(name));
        EXPECT_TRUE(view) << name;
        return view;
    }
    // Texts of the first column from top to bottom, so a position in this list is also the row
    // number; select() relies on that.
    QStringList values(const char *name) const
    {
        QStringList v;
        const QAbstractItemModel *model = list(name)->model();
        for (int r = 0; r < model->rowCount(); ++r)
            v << model->index(r, 0).data().toString();
        return v;
    }
    // Clearing first makes choosing the same row again a real change of selection. Row -1 gives an
    // invalid index, so nothing is selected afterwards; the tests use that to deselect before they
    // try a row again.
    void selectRow(const char *name, int row)
    {
        QAbstractItemView *view = list(name);
        view->selectionModel()->clear();
        view->selectionModel()->select(view->model()->index(row, 0),
                                       QItemSelectionModel::ClearAndSelect
                                           | QItemSelectionModel::Rows);
    }
    // A missing value is recorded as a failure together with the status text, which often tells
    // why the list is short. Callers wrap the call in ASSERT_TRUE to stop there. Of equal values
    // the first is taken.
    bool select(const char *name, const QString &value)
    {
        const int row = int(values(name).indexOf(value));
        if (row < 0) {
            ADD_FAILURE() << name << " has no " << value.toStdString() << "; status: "
                          << status().toStdString();
            return false;
        }
        selectRow(name, row);
        return true;
    }
    QString status() const { return m_nav->findChild<QLabel *>("statusText")->text(); }
    // Both numbers count from 0, so cell(0, 1) is the name in the first row of people, "ann".
    QString cell(int row, int column) const
    {
        return list("resultsList")->model()->index(row, column).data().toString();
    }
    // Takes the row in the server list: 0 for the plain entry, 1 for the TLS one. Nothing waits
    // between the steps, so each list must be filled by the time the selection before it returns.
    void browse(int server)
    {
        selectRow("serverList", server);
        ASSERT_TRUE(select("databaseList", m_db));
        ASSERT_TRUE(select("tableList", "people"));
        EXPECT_EQ(cell(0, 1), "ann");
        EXPECT_EQ(cell(1, 1), "bo");
    }

    std::optional<Sandbox> m_sandbox;
    std::optional<SshSandbox> m_ssh;
    std::unique_ptr<ScratchHome> m_home;
    QString m_db, m_config;
    // Empties itself when the navigator is destroyed and is null when open() was never called;
    // deleting null in TearDown does nothing.
    QPointer<manager::navigator::DataViewController> m_nav;
};

} // namespace

TEST_F(SshNavigator, BrowsesThroughOneSharedTunnelThatIsRemadeWhenDropped)
{
    open();
    browse(0);
    // Either text will do: the status may still name the tunnel or may have gone back to idle by
    // now.
    EXPECT_TRUE(status().contains("through SSH " + m_ssh->destination())
                || status() == "Status: Idle.")
        << status().toStdString();
    // A table's selection is several connections in a row; they all took the one tunnel.
    const QList<qint64> ssh = SshTunnels::instance().processIds();
    // Has to stop the test on failure, because the process id taken from this list is about to be
    // killed.
    ASSERT_EQ(ssh.size(), 1);

    // The tunnel drops (the ssh client killed): the next selection makes it again.
    ::kill(pid_t(ssh.first()), SIGKILL);
    // Runs the event loop for a moment so that the death of the ssh process can be noticed before
    // the next selection.
    QTest::qWait(200);
    // Without deselecting first, "people" would still be the selected table when it is chosen
    // again.
    selectRow("tableList", -1);
    ASSERT_TRUE(select("tableList", "people"));
    EXPECT_EQ(cell(1, 1), "bo") << status().toStdString();
    const QList<qint64> again = SshTunnels::instance().processIds();
    // Still one, so the killed process has left the list, and the differing id below shows that
    // the tunnel is a new process.
    ASSERT_EQ(again.size(), 1);
    EXPECT_NE(again.first(), ssh.first());
}

TEST_F(SshNavigator, BrowsesATlsOnlyAccountThroughTheTunnel)
{
    // SetUp saves the TLS entry even when the sandbox has no such account, so the check is made
    // here and the other tests still run.
    if (m_sandbox->tlsUser.isEmpty())
        GTEST_SKIP() << "the sandbox server has no TLS account";
    open();
    browse(1);
}

TEST_F(SshNavigator, AnUnknownHostKeyIsAskedAboutAndAddedOnlyOnYes)
{
    // Replaces the configuration written by SetUp, in the same folder, before the navigator exists
    // and makes its first connection.
    SshTunnels::instance().setConfigFile(m_ssh->writeConfig(m_config, false));
    const QString knownHosts = m_config + "/known_hosts";
    open();
    // The selection returns with the question still open: the login has already failed by then,
    // and the answer counts for the next attempt.
    selectRow("serverList", 0);
    EXPECT_EQ(status(), "Login failed. Check preferences.");
    auto *reason = m_nav->findChild<QLabel *>("statusReason");
    ASSERT_TRUE(reason);
    EXPECT_TRUE(reason->text().contains("host key of " + m_ssh->destination()))
        << reason->text().toStdString();
    EXPECT_TRUE(values("databaseList").isEmpty());
    auto *question = m_nav->findChild<QMessageBox *>("sshHostKeyQuestion");
    ASSERT_TRUE(question);
    EXPECT_TRUE(question->isVisible());
    // The question must show the key's fingerprint, which OpenSSH writes with this prefix, so that
    // the user has something to compare.
    EXPECT_TRUE(question->text().contains("SHA256:")) << question->text().toStdString();
    EXPECT_TRUE(question->text().contains(m_ssh->destination()));
    // A picture for the guide when VELDRY_SCREENSHOT_DIR names a folder.
    if (const QString shots = qEnvironmentVariable("VELDRY_SCREENSHOT_DIR"); !shots.isEmpty())
        question->grab().save(shots + "/ssh-host-key-question.png");

    QTest::mouseClick(question->findChild<QPushButton *>("sshHostKeyCancel"), Qt::LeftButton);
    EXPECT_FALSE(QFile::exists(knownHosts));
    // Lets pending events run before the box is looked up again by the same object name; a
    // cancelled box still waiting for its deletion could otherwise be found.
    QTest::qWait(0);
    // Deselecting and selecting again makes a second login attempt. The refusal was not
    // remembered, so the question has to come back.
    selectRow("serverList", -1);
    selectRow("serverList", 0);
    EXPECT_TRUE(values("databaseList").isEmpty());
    question = m_nav->findChild<QMessageBox *>("sshHostKeyQuestion");
    ASSERT_TRUE(question) << "asked again";

    QTest::mouseClick(question->findChild<QPushButton *>("sshHostKeyAdd"), Qt::LeftButton);
    ASSERT_TRUE(QFile::exists(knownHosts));
    // Adding the key does not fill the list by itself in this test; the server is selected once
    // more and now connects without a question.
    selectRow("serverList", -1);
    selectRow("serverList", 0);
    EXPECT_TRUE(values("databaseList").contains(m_db)) << status().toStdString();
}

TEST_F(SshNavigator, StopEndsTheWaitForATunnelThatDoesNotComeUp)
{
    // An "SSH server" whose port takes the connection (the kernel's backlog) and never says a
    // word.
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    // The socket listens but accept() is never called. The client's connection is completed by the
    // kernel, and ssh then waits for a greeting that does not come.
    ASSERT_GE(silent, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port was left at 0, so the kernel picks a free one; getsockname() below reads back
    // which.
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(silent, 8), 0);
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr *>(&address), &length), 0);
    ServerEntry entry{m_sandbox->host, "root", m_sandbox->password, "Silent", m_sandbox->port};
    // The port comes back in network byte order, so ntohs() turns it round before it goes into the
    // destination.
    entry.ssh = "root@127.0.0.1:" + QString::number(ntohs(address.sin_port));
    manager::ServerList servers;
    servers.add(entry);
    // This list holds the silent entry alone, which makes it row 0 once open() has read the list.
    ASSERT_TRUE(servers.save(ManagerContext::preferences(), ManagerContext::credentials()).ok());
    open();
    // The click has to be scheduled beforehand, because selecting the server does not return while
    // the tunnel is awaited. It arrives through the events handled during that wait.
    QTimer::singleShot(400, m_nav.data(), [this] {
        QTest::mouseClick(m_nav->findChild<QPushButton *>("stopButton"), Qt::LeftButton);
    });
    QElapsedTimer clock;
    clock.start();
    selectRow("serverList", 0);
    // The click comes at about 400 ms, which leaves some 1600 ms for the wait to end.
    EXPECT_LT(clock.elapsed(), 2000) << "Stop did not end the wait";
    EXPECT_EQ(status(), "Stopped.");
    EXPECT_TRUE(values("databaseList").isEmpty());

    // Unstopped, the wait gives up after the connection time-out, and that ssh is ended.
    const int timeout = veldry::mysql::defaultConnectTimeout();
    // The time-out is a process-wide default, so it is put back right after the selection, ahead
    // of the checks and of later tests.
    veldry::mysql::setDefaultConnectTimeout(1);
    selectRow("serverList", -1);
    clock.restart();
    selectRow("serverList", 0);
    veldry::mysql::setDefaultConnectTimeout(timeout);
    // One second of time-out plus two of slack for a slow machine.
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_EQ(status(), "Login failed. Check preferences.");
    const QString reason = m_nav->findChild<QLabel *>("statusReason")->text();
    EXPECT_TRUE(reason.contains("did not come up within the connection time-out (1 s)")) << reason.toStdString();
    // The ssh process may end a little after the selection has returned, so its disappearance is
    // polled for up to three seconds.
    EXPECT_TRUE(QTest::qWaitFor([] { return SshTunnels::instance().processIds().isEmpty(); }, 3000));
    ::close(silent);
}
