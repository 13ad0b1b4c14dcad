// Connections through the sandbox OpenSSH server to the sandbox database server: the tunnel, its
// sharing and re-making, the unknown host key, the failure reasons and the end of ssh with the
// program.
#include "db/ConnectionOptions.h"
#include "db/SshHostKeys.h"
#include "db/SshTunnels.h"
#include "db/TunnelRoute.h"
#include "mysql/Connection.h"
#include "support/Sandbox.h"
#include "support/SshSandbox.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

using namespace veldry;
using namespace veldry::test;
using manager::ServerEntry;
using manager::db::SshHostKeys;
using manager::db::SshTunnels;
using manager::db::TunnelRoute;

namespace {

// Runs the wait on a worker, as the windows do, while this thread sees ssh's end.
TunnelRoute::Waited waitFor(const TunnelRoute &route)
{
    QFuture<TunnelRoute::Waited> f = QtConcurrent::run([route] { return route.wait(); });
    while (!f.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return f.result();
}

bool processGone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) == "Z"; // a zombie no one reaped has ended
}

bool waitGone(qint64 pid, int ms = 5000)
{
    QDeadlineTimer deadline(ms);
    while (!processGone(pid) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return processGone(pid);
}

class SshTunnelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_sandbox = Sandbox::fromEnvironment();
        m_ssh = SshSandbox::fromEnvironment();
        if (!m_sandbox)
            GTEST_SKIP() << "no sandbox server (run through scripts/test.sh)";
        if (!m_ssh)
            GTEST_SKIP() << "no sandbox OpenSSH server (see scripts/sandbox-sshd.sh's message)";
        ASSERT_TRUE(m_dir.isValid());
        config(true);
    }
    void TearDown() override { SshTunnels::instance().endAll(); }

    QString config(bool knownHost, const QString &identity = {})
    {
        const QString path = m_ssh->writeConfig(m_dir.path(), knownHost, identity);
        SshTunnels::instance().setConfigFile(path);
        return path;
    }
    ServerEntry entry() const
    {
        ServerEntry e{m_sandbox->host, "root", m_sandbox->password, "Through SSH", m_sandbox->port};
        e.ssh = m_ssh->destination();
        return e;
    }
    // Connects through the route as a tool does; the server's idea of where we came from.
    QString connectAndAsk(const ServerEntry &e, QString *reason = nullptr)
    {
        mysql::ConnectParams params = manager::db::connectParams(e, {});
        const TunnelRoute route = TunnelRoute::open(e, params);
        const TunnelRoute::Waited waited = waitFor(route);
        if (!waited.up) {
            if (reason)
                *reason = waited.reason;
            return {};
        }
        mysql::Connection c;
        if (!c.connect(params) || !c.query("select concat(user(), ' ', @@port)")) {
            if (reason)
                *reason = QString::fromUtf8(c.errorText());
            return {};
        }
        auto result = c.storeResult();
        mysql::StoredResult::Row row;
        if (!result || !result->fetch(row))
            return {};
        return QString::fromUtf8(row.value(0).toByteArray());
    }

    std::optional<Sandbox> m_sandbox;
    std::optional<SshSandbox> m_ssh;
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(SshTunnelTest, ConnectsThroughOnePrivateSocketSharedAndRemadeWhenDropped)
{
    ServerEntry e = entry();
    mysql::ConnectParams params = manager::db::connectParams(e, {});
    const TunnelRoute route = TunnelRoute::open(e, params);
    ASSERT_TRUE(route.refusal().isEmpty()) << route.refusal().toStdString();
    EXPECT_EQ(params.host, "localhost");
    EXPECT_EQ(params.port, 0u);
    // The local end: a socket in a folder of the runtime folder that only the user may enter.
    const QFileInfo socket(QFile::decodeName(params.unixSocket));
    EXPECT_TRUE(socket.absolutePath().startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR")))
        << socket.absolutePath().toStdString();
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(socket.absolutePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_TRUE(waitFor(route).up);
    ASSERT_EQ(::stat(params.unixSocket.constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0077, 0u);

    // The server sees the connection arrive from the SSH server's side, at its own port.
    EXPECT_EQ(connectAndAsk(e), "root@localhost " + m_sandbox->port);
    const QList<qint64> first = SshTunnels::instance().processIds();
    ASSERT_EQ(first.size(), 1);
    EXPECT_FALSE(connectAndAsk(e).isEmpty());
    EXPECT_EQ(SshTunnels::instance().processIds(), first) << "a second connection shares it";

    ::kill(pid_t(first.first()), SIGKILL);
    ASSERT_TRUE(waitGone(first.first()));
    QString reason;
    EXPECT_EQ(connectAndAsk(e, &reason), "root@localhost " + m_sandbox->port)
        << reason.toStdString();
    const QList<qint64> again = SshTunnels::instance().processIds();
    ASSERT_EQ(again.size(), 1);
    EXPECT_NE(again.first(), first.first());
}

TEST_F(SshTunnelTest, UnknownHostKeyIsShownAndAddedOnlyWhenAsked)
{
    const QString knownHosts = m_dir.filePath("known_hosts");
    config(false);
    QString reason;
    ServerEntry e = entry();
    mysql::ConnectParams params = manager::db::connectParams(e, {});
    const TunnelRoute::Waited waited = waitFor(TunnelRoute::open(e, params));
    ASSERT_FALSE(waited.up);
    ASSERT_TRUE(waited.unknownKey) << waited.reason.toStdString();
    EXPECT_TRUE(waited.reason.contains("host key")) << waited.reason.toStdString();
    // The fingerprint shown is the server's own key's.
    QProcess keygen;
    keygen.start("/usr/bin/ssh-keygen", {"-l", "-f", m_ssh->hostKey});
    ASSERT_TRUE(keygen.waitForFinished());
    const QString expected = QString::fromLatin1(keygen.readAllStandardOutput()).section(' ', 1, 1);
    ASSERT_TRUE(expected.startsWith("SHA256:"));
    EXPECT_TRUE(waited.unknownKey->fingerprints.contains(expected))
        << waited.unknownKey->fingerprints.toStdString();
    EXPECT_TRUE(SshHostKeys::questionText(*waited.unknownKey).contains(expected));
    EXPECT_EQ(waited.unknownKey->knownHostsFile, knownHosts);
    // Reading it wrote nothing of the user's, and a second try still fails.
    EXPECT_FALSE(QFile::exists(knownHosts));
    EXPECT_TRUE(connectAndAsk(e, &reason).isEmpty());

    QString error;
    ASSERT_TRUE(SshHostKeys::add(*waited.unknownKey, &error)) << error.toStdString();
    QFile file(knownHosts);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains(m_ssh->knownHostsLine().split(' ').at(2).trimmed()));
    EXPECT_EQ(file.permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    EXPECT_FALSE(connectAndAsk(e, &reason).isEmpty()) << reason.toStdString();
}

// ssh -G prints a known_hosts path with a blank unquoted: the key goes into that file, not into
// the file its first word names (which may be another file of the user's).
TEST_F(SshTunnelTest, AnUnknownHostKeyGoesToAKnownHostsFileWhoseNameHoldsABlank)
{
    const QString knownHosts = m_dir.filePath("my known_hosts");
    const QString firstWord = m_dir.filePath("my");
    {
        QFile other(firstWord);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("the user's own file\n");
    }
    QString path = config(false);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    file.close();
    text.replace(QFile::encodeName(m_dir.filePath("known_hosts")),
                 '"' + QFile::encodeName(knownHosts) + '"');
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();

    ServerEntry e = entry();
    mysql::ConnectParams params = manager::db::connectParams(e, {});
    const TunnelRoute::Waited waited = waitFor(TunnelRoute::open(e, params));
    ASSERT_TRUE(waited.unknownKey) << waited.reason.toStdString();
    EXPECT_EQ(waited.unknownKey->knownHostsFile.toStdString(), knownHosts.toStdString());
    QString error;
    ASSERT_TRUE(SshHostKeys::add(*waited.unknownKey, &error)) << error.toStdString();
    QFile other(firstWord);
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll().toStdString(), "the user's own file\n");
    QString reason;
    EXPECT_FALSE(connectAndAsk(e, &reason).isEmpty()) << reason.toStdString();
}

// A configuration that keeps no known hosts ("none", /dev/null) has no file a key could be added
// to: no question is asked whose "Add Key" would write a file named "none" or nothing at all.
TEST_F(SshTunnelTest, NoHostKeyQuestionWhenTheConfigurationKeepsNoKnownHosts)
{
    for (const QByteArray &none : {QByteArray("none"), QByteArray("/dev/null")}) {
        QString path = config(false);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray text = file.readAll();
        file.close();
        text.replace(QFile::encodeName(m_dir.filePath("known_hosts")), none);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();

        ServerEntry e = entry();
        mysql::ConnectParams params = manager::db::connectParams(e, {});
        const TunnelRoute::Waited waited = waitFor(TunnelRoute::open(e, params));
        EXPECT_FALSE(waited.up) << none.constData();
        EXPECT_FALSE(waited.unknownKey) << none.constData() << ": the question would add to "
                                        << waited.unknownKey->knownHostsFile.toStdString();
        EXPECT_TRUE(waited.reason.contains("host key", Qt::CaseInsensitive))
            << waited.reason.toStdString();
        SshTunnels::instance().endAll();
    }
}

TEST_F(SshTunnelTest, FailuresTellSshsOwnReason)
{
    // A key the server does not know.
    const QString stranger = m_dir.filePath("stranger");
    ASSERT_EQ(QProcess::execute("/usr/bin/ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-f", stranger}), 0);
    config(true, stranger);
    QString reason;
    EXPECT_TRUE(connectAndAsk(entry(), &reason).isEmpty());
    EXPECT_TRUE(reason.startsWith("SSH: ")) << reason.toStdString();
    EXPECT_TRUE(reason.contains("Permission denied")) << reason.toStdString();

    // A changed host key is refused, never offered for adding.
    config(true);
    QFile kh(m_dir.filePath("known_hosts"));
    ASSERT_TRUE(kh.open(QIODevice::WriteOnly | QIODevice::Truncate));
    kh.write("[127.0.0.1]:" + m_ssh->port.toUtf8()
             + " ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOMqqnkVzrm0SdG6UOoqKLsabgH5C9okWi0dh2l9GKJl\n");
    kh.close();
    ServerEntry e = entry();
    mysql::ConnectParams params = manager::db::connectParams(e, {});
    const TunnelRoute::Waited changed = waitFor(TunnelRoute::open(e, params));
    EXPECT_FALSE(changed.up);
    EXPECT_FALSE(changed.unknownKey);
    EXPECT_TRUE(changed.reason.contains("verification failed")) << changed.reason.toStdString();

    // The far end refuses: the tunnel is up, the library's reason comes with ssh's.
    config(true);
    e.port = QString::number(1); // nothing listens there
    params = manager::db::connectParams(e, {});
    const TunnelRoute route = TunnelRoute::open(e, params);
    ASSERT_TRUE(waitFor(route).up);
    mysql::Connection c;
    EXPECT_FALSE(c.connect(params));
    QDeadlineTimer deadline(3000);
    while (route.recentMessage().isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(route.recentMessage().contains("open failed")) << route.recentMessage().toStdString();
}

TEST_F(SshTunnelTest, ADestinationThatLooksLikeAnOptionStartsNothing)
{
    const QString marker = m_dir.filePath("ran");
    for (const QString &typed : {"-oProxyCommand=touch " + marker, "x@h;touch " + marker,
                                 "-F" + marker}) {
        ServerEntry e = entry();
        e.ssh = typed;
        mysql::ConnectParams params = manager::db::connectParams(e, {});
        const TunnelRoute route = TunnelRoute::open(e, params);
        EXPECT_FALSE(route.refusal().isEmpty()) << typed.toStdString();
        EXPECT_FALSE(waitFor(route).up);
        EXPECT_TRUE(SshTunnels::instance().processIds().isEmpty());
        EXPECT_TRUE(params.unixSocket.isEmpty());
    }
    EXPECT_FALSE(QFile::exists(marker));
}

TEST_F(SshTunnelTest, NoSshOutlivesTheProgramThatMadeIt)
{
    qint64 crashed = 0;
    for (const char *ending : {"exit", "crash"}) {
        QProcess child;
        child.start(SSH_TUNNEL_CHILD, {SshTunnels::instance().configFile(), m_ssh->destination(),
                                       m_sandbox->host, m_sandbox->port, ending});
        ASSERT_TRUE(child.waitForStarted());
        crashed = child.processId();
        ASSERT_TRUE(child.waitForFinished(20000)) << ending;
        const QByteArray out = child.readAllStandardOutput().trimmed();
        ASSERT_FALSE(out.isEmpty()) << ending << ": " << child.readAllStandardError().constData();
        const qint64 pid = out.toLongLong();
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(waitGone(pid)) << ending << ": ssh " << pid << " still runs";
        if (!processGone(pid))
            ::kill(pid_t(pid), SIGKILL);
    }
    // The crashed program's socket folder is removed by the next program that makes one; a
    // folder of a program that still runs stays.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QStringList left
        = QDir(runtime).entryList({QStringLiteral("veldry-ssh-%1.*").arg(crashed)}, QDir::Dirs);
    EXPECT_EQ(left.size(), 1) << "the crash left its folder";
    const QString running = runtime + QStringLiteral("/veldry-ssh-%1.abcdef").arg(::getppid());
    ASSERT_TRUE(QDir().mkpath(running));
    ServerEntry e = entry();
    mysql::ConnectParams params = manager::db::connectParams(e, {});
    ASSERT_TRUE(waitFor(TunnelRoute::open(e, params)).up);
    for (const QString &folder : left)
        EXPECT_FALSE(QDir(runtime + u'/' + folder).exists()) << folder.toStdString();
    EXPECT_TRUE(QDir(running).exists());
    QDir(running).removeRecursively();
}

TEST_F(SshTunnelTest, SshTakesNoneOfTheProgramsOpenConnectionsAlong)
{
    // A connection the program holds while it starts the tunnel: once the program closes it, the
    // server must see it go, not kept open by a copy of its descriptor in ssh.
    const QString user = QStringLiteral("ssh_fd%1").arg(::getpid());
    ASSERT_TRUE(m_sandbox->createAccount(user, "pw"));
    {
        mysql::ConnectParams p = m_sandbox->rootParams();
        p.user = user.toUtf8();
        p.password = "pw";
        mysql::Connection held;
        ASSERT_TRUE(held.connect(p)) << held.errorText().constData();
        ServerEntry e = entry();
        mysql::ConnectParams params = manager::db::connectParams(e, {});
        ASSERT_TRUE(waitFor(TunnelRoute::open(e, params)).up);
    }
    EXPECT_EQ(m_sandbox->openConnectionsOf(user), 0);
    m_sandbox->exec({"drop user '" + user + "'@'%'"});
}
