// The authorization reference through the real pkexec and polkit: run as root, the tests make the
// reference go through pkexec anyway, on the machine's system bus or a private one (PolkitBus).
#include "auth/Authorization.h"
#include "support/PolkitBus.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <pwd.h>
#include <unistd.h>

using veldry::auth::Authorization;
using veldry::auth::AuthorizationBackend;
using veldry::auth::PolkitBackend;
using veldry::auth::ToolOutput;
using veldry::test::PolkitBus;

namespace {

const QString kHelper = QStringLiteral(VELDRY_TEST_HELPER_PATH);
const QString kPolicy = QStringLiteral(VELDRY_TEST_POLICY_FILE);
constexpr auto kChildVariable = "VELDRY_TEST_CHILD";

bool processExists(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString tagValue(const QByteArray &xml, const QString &pattern)
{
    return QRegularExpression(pattern).match(QString::fromUtf8(xml)).captured(1);
}

TEST(PolkitActionTest, TheShippedActionIsTheOneTheCodeNamesForTheInstalledHelper)
{
    const QByteArray policy = readAll(kPolicy);
    ASSERT_FALSE(policy.isEmpty()) << kPolicy.toStdString();
    EXPECT_EQ(tagValue(policy, QStringLiteral("<action id=\"([^\"]*)\"")),
              PolkitBackend::actionId());
    EXPECT_EQ(tagValue(policy,
                       QStringLiteral("<annotate key=\"org.freedesktop.policykit.exec.path\">"
                                      "([^<]*)</annotate>")),
              AuthorizationBackend::installedHelperPath());
    // No kept authorisation: after free, the next acquire must ask again.
    EXPECT_FALSE(policy.contains("_keep")) << policy.constData();
    EXPECT_EQ(policy.count("<allow_active>auth_admin</allow_active>"), 1);
}

class PkexecTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_bus = PolkitBus::start(kHelper, kPolicy, s_whyNot); }
    static void TearDownTestSuite() { s_bus.reset(); }

    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << s_whyNot.toStdString();
        ASSERT_TRUE(s_bus) << s_whyNot.toStdString();
        AuthorizationBackend::setInstance(
            std::make_unique<PolkitBackend>(PolkitBackend::AsRoot::AskPolkit));
    }
    void TearDown() override { AuthorizationBackend::setInstance(nullptr); }

    // The helper runs as root, and pkexec started it: pkexec execs the program in its own process
    // and leaves PKEXEC_UID in its environment.
    static void expectHelperStartedByPkexec(qint64 pid)
    {
        const auto view = veldry::test::ProcessView::of(pid);
        EXPECT_EQ(view.program, QFileInfo(kHelper).canonicalFilePath());
        EXPECT_EQ(view.uids, (QList<uint> { 0, 0, 0, 0 }));
        EXPECT_TRUE(view.environment.contains("PKEXEC_UID=0"))
            << view.environment.join(' ').constData();
    }

    static inline std::unique_ptr<PolkitBus> s_bus;
    static inline QString s_whyNot;
};

TEST_F(PkexecTest, AcquireStartsTheHelperAsRootAndFreeEndsIt)
{
    Authorization auth;
    ASSERT_EQ(auth.acquireRight(), Authorization::Success);
    const qint64 first = auth.helperPid();
    expectHelperStartedByPkexec(first);

    ToolOutput out;
    ASSERT_EQ(auth.execute(QStringLiteral("/usr/bin/id"), { QStringLiteral("-u") }, out),
              Authorization::Success);
    EXPECT_EQ(out.text, QByteArray("0\n"));
    EXPECT_EQ(out.exitStatus, 0);
    testing::internal::CaptureStdout();
    veldry::auth::printToolOutput(out.text);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Ret: 0\n\nNo Return Text.\n");

    auth.free();
    EXPECT_FALSE(auth.hasRight());
    EXPECT_FALSE(processExists(first));
    EXPECT_EQ(auth.execute(QStringLiteral("/usr/bin/id"), {}, out), Authorization::Refused);

    ASSERT_EQ(auth.acquireRight(), Authorization::Success);
    EXPECT_NE(auth.helperPid(), first);
    expectHelperStartedByPkexec(auth.helperPid());
    ASSERT_EQ(auth.execute(QStringLiteral("/usr/bin/id"), { QStringLiteral("-u") }, out),
              Authorization::Success);
    EXPECT_EQ(out.text, QByteArray("0\n"));
}

TEST_F(PkexecTest, AUserWithoutTheRightIsRefusedForTheHelpersOwnAction)
{
    QString whyNot;
    if (!veldry::test::othersCanRunThisExecutable(whyNot))
        GTEST_SKIP() << whyNot.toStdString();
    QByteArray output;
    QProcessEnvironment env;
    env.insert(QLatin1String(kChildVariable), QStringLiteral("1"));
    const int code = veldry::test::runTestsAs(veldry::test::kUserWithoutRight,
                                              QStringLiteral("PkexecAsNobodyTest.*"), env, output);
    EXPECT_EQ(code, 0) << output.constData();
    EXPECT_TRUE(veldry::test::passed(output, QStringLiteral("PkexecAsNobodyTest.IsRefused")))
        << output.constData();

    // pkexec picked the action by the helper's path, and it is the one the code names. (The
    // machine's own polkit has neither the test's action nor its logging rule.)
    if (s_bus->isPrivate()) {
        const QByteArray asked = QByteArray(PolkitBus::kLogPrefix)
            + PolkitBackend::actionId().toUtf8() + " for nobody";
        EXPECT_TRUE(s_bus->polkitLog().contains(asked)) << s_bus->polkitLog().constData();
    }
}

// Run by the test above as nobody, with no authentication agent and no terminal: the program's
// own backend goes through pkexec and nobody answers the question.
TEST(PkexecAsNobodyTest, IsRefused)
{
    if (!qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP() << "run as nobody by PkexecTest";
    ASSERT_NE(geteuid(), 0u);
    Authorization auth;
    EXPECT_EQ(auth.acquireRight(), Authorization::Refused);
    EXPECT_FALSE(auth.hasRight());
    EXPECT_EQ(auth.helperPid(), 0);
    EXPECT_EQ(auth.execute(QStringLiteral("/usr/bin/id"), {}), Authorization::Refused);
}

TEST_F(PkexecTest, AUserPolkitGrantsGetsARootHelperAndIsAskedAgainForTheNext)
{
    if (!s_bus->isPrivate())
        GTEST_SKIP() << "the machine's own polkit grants no test user the helper's action";
    QString whyNot;
    if (!veldry::test::othersCanRunThisExecutable(whyNot))
        GTEST_SKIP() << whyNot.toStdString();
    QByteArray output;
    QProcessEnvironment env;
    env.insert(QLatin1String(kChildVariable), QStringLiteral("1"));
    EXPECT_EQ(veldry::test::runTestsAs(veldry::test::kGrantedUser,
                                       QStringLiteral("PkexecAsGrantedUserTest.*"), env, output),
              0)
        << output.constData();
    EXPECT_TRUE(veldry::test::passed(
        output, QStringLiteral("PkexecAsGrantedUserTest.GetsARootHelperForEachAcquire")))
        << output.constData();
    // No kept authorisation: polkit was asked once for each helper.
    const struct passwd *user = ::getpwuid(veldry::test::kGrantedUser);
    ASSERT_NE(user, nullptr);
    const QByteArray asked = QByteArray(PolkitBus::kLogPrefix) + PolkitBackend::actionId().toUtf8()
        + " for " + user->pw_name + "\n";
    EXPECT_EQ(s_bus->polkitLog().count(asked), 2) << s_bus->polkitLog().constData();
}

// Run by the test above as the user the private bus's rule grants the action to, as if that user
// had given an administrator's password: the program's own way, an unprivileged program asking
// pkexec for a root helper.
TEST(PkexecAsGrantedUserTest, GetsARootHelperForEachAcquire)
{
    if (!qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP() << "run as a granted user by PkexecTest";
    ASSERT_NE(geteuid(), 0u);
    Authorization auth;
    ASSERT_EQ(auth.acquireRight(), Authorization::Success);
    const qint64 first = auth.helperPid();
    EXPECT_EQ(veldry::test::ProcessView::of(first).uids, (QList<uint> { 0, 0, 0, 0 }));
    ToolOutput out;
    ASSERT_EQ(auth.execute(QStringLiteral("/usr/bin/id"), { QStringLiteral("-u") }, out),
              Authorization::Success);
    EXPECT_EQ(out.text, QByteArray("0\n"));
    auth.free();
    EXPECT_FALSE(processExists(first));
    ASSERT_EQ(auth.acquireRight(), Authorization::Success);
    EXPECT_NE(auth.helperPid(), first);
    ASSERT_EQ(auth.execute(QStringLiteral("/usr/bin/id"), { QStringLiteral("-u") }, out),
              Authorization::Success);
    EXPECT_EQ(out.text, QByteArray("0\n"));
}

TEST_F(PkexecTest, PolkitReadsTheActionForTheHelperUnderTest)
{
    if (!s_bus->isPrivate())
        GTEST_SKIP() << "the machine's own polkit: nothing was installed";
    QProcess pkaction;
    pkaction.start(
        QStringLiteral("/usr/bin/pkaction"),
        { QStringLiteral("--verbose"), QStringLiteral("--action-id"), PolkitBackend::actionId() });
    ASSERT_TRUE(pkaction.waitForFinished(10000));
    const QByteArray text = pkaction.readAllStandardOutput();
    EXPECT_TRUE(text.contains("org.freedesktop.policykit.exec.path -> " + kHelper.toUtf8() + "\n"))
        << text.constData();
    EXPECT_TRUE(text.contains("implicit active:   auth_admin\n")) << text.constData();
}

// What the fixture leaves once a run is over, however it ended.
class PolkitBusCleanupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root: the fixture starts a system bus and polkitd";
    }

    static bool nothingLeft(const QString &actionFile, const QList<qint64> &pids, int waitMs)
    {
        for (int waited = 0;; waited += 50) {
            bool clean = !PolkitBus::journalExists() && !QFileInfo::exists(actionFile)
                && !QFileInfo::exists(QLatin1String(PolkitBus::kRulesFile))
                && !QFileInfo::exists(QLatin1String(PolkitBus::kSocket));
            for (qint64 pid : pids) // a zombie no one has reaped yet counts as gone
                clean = clean && veldry::test::ProcessView::of(pid).program.isEmpty();
            if (clean || waited >= waitMs)
                return clean;
            QThread::msleep(50);
        }
    }
};

TEST_F(PolkitBusCleanupTest, AKilledRunLeavesNoBusPolkitdOrInstalledFile)
{
    if (QFileInfo::exists(QLatin1String(PolkitBus::kSocket)))
        GTEST_SKIP() << "the machine has its own system bus: the fixture installs nothing";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELDRY_TEST_KILL_WITH_BUS"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                { QStringLiteral("--gtest_filter=PolkitBusChildTest.*") });
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << "SIGKILL ends the child";
    const QByteArray output = child.readAllStandardOutput();
    const auto fields = output.mid(output.indexOf("bus ")).split(' ');
    ASSERT_GE(fields.size(), 4) << output.constData();
    const QList<qint64> pids { fields[1].toLongLong(), fields[2].toLongLong() };
    const QString actionFile = QString::fromUtf8(fields[3].trimmed());
    EXPECT_TRUE(actionFile.startsWith(QLatin1String(PolkitBus::kActionsFolder)));
    EXPECT_TRUE(nothingLeft(actionFile, pids, 10000))
        << "left: journal " << PolkitBus::journalExists() << ", socket "
        << QFileInfo::exists(QLatin1String(PolkitBus::kSocket));
}

// Run by the test above: starts the bus, says what it started, and dies without cleaning up.
TEST(PolkitBusChildTest, StartsTheBusAndIsKilled)
{
    if (!qEnvironmentVariableIsSet("VELDRY_TEST_KILL_WITH_BUS"))
        GTEST_SKIP() << "run by PolkitBusCleanupTest";
    QString whyNot;
    auto bus = PolkitBus::start(kHelper, kPolicy, whyNot);
    ASSERT_TRUE(bus && bus->isPrivate()) << whyNot.toStdString();
    std::printf("bus %d %d %s\n", bus->busPid(), bus->polkitPid(),
                bus->actionFile().toLocal8Bit().constData());
    std::fflush(stdout);
    ::raise(SIGKILL);
}

TEST_F(PolkitBusCleanupTest, ARunWhoseWatchdogDiedIsCleanedAtTheNextStart)
{
    if (QFileInfo::exists(QLatin1String(PolkitBus::kSocket)))
        GTEST_SKIP() << "the machine has its own system bus: the fixture installs nothing";
    // What a run killed together with its watchdog leaves: a journal, a file and a process.
    const QString leftFile = QStringLiteral("/run/veldry-test-left-behind");
    QFile(leftFile).open(QIODevice::WriteOnly);
    QProcess sleeper;
    sleeper.start(QStringLiteral("/usr/bin/sleep"), { QStringLiteral("600") });
    ASSERT_TRUE(sleeper.waitForStarted());
    QFile journal(QLatin1String(PolkitBus::kJournal));
    ASSERT_TRUE(journal.open(QIODevice::WriteOnly | QIODevice::NewOnly));
    journal.write("file " + leftFile.toUtf8() + "\npid " + QByteArray::number(sleeper.processId())
                  + " /usr/bin/sleep\n");
    journal.close();

    QString whyNot;
    auto bus = PolkitBus::start(kHelper, kPolicy, whyNot);
    ASSERT_TRUE(bus) << whyNot.toStdString();
    EXPECT_FALSE(QFileInfo::exists(leftFile));
    EXPECT_TRUE(sleeper.waitForFinished(5000)) << "the recorded process was ended";
    const QString actionFile = bus->actionFile();
    const QList<qint64> pids { bus->busPid(), bus->polkitPid() };
    bus.reset();
    EXPECT_TRUE(nothingLeft(actionFile, pids, 0)) << "the fixture's own end cleans at once";
}

} // namespace
