// The authorization reference and the privileged helper, run unprivileged: what the callers of
// acquire, execute and free rely on.
#include "AssistantTestSupport.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

using veldry::auth::Authorization;
using veldry::auth::ToolOutput;

namespace {

class AuthorizationTest : public ::testing::Test
{
protected:
    void SetUp() override { veldry::test::useUnprivilegedHelper(); }
    void TearDown() override { veldry::auth::AuthorizationBackend::setInstance(nullptr); }
};

bool processExists(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

TEST_F(AuthorizationTest, ArgumentsArriveIntactAndOutputAndStatusComeBack)
{
    Authorization auth;
    ASSERT_EQ(auth.acquireRight(), Authorization::Success);

    ToolOutput out;
    const QStringList args{QStringLiteral("[%s]\n"), QStringLiteral("two words"),
                           QStringLiteral("it's \"quoted\""), QString(),
                           QStringLiteral("$HOME; ls * `id` | tee"), QStringLiteral("grüße")};
    ASSERT_EQ(auth.execute(QStringLiteral("/usr/bin/printf"), args, out), Authorization::Success);
    EXPECT_EQ(out.text, QByteArray("[two words]\n[it's \"quoted\"]\n[]\n[$HOME; ls * `id` | tee]\n"
                                   "[grüße]\n"));
    EXPECT_EQ(out.exitStatus, 0);

    ASSERT_EQ(auth.execute(QStringLiteral("/bin/sh"),
                           {QStringLiteral("-c"), QStringLiteral("echo partial; exit 7")}, out),
              Authorization::Success);
    EXPECT_EQ(out.text, QByteArray("partial\n"));
    EXPECT_EQ(out.exitStatus, 7);
}

TEST_F(AuthorizationTest, LargeOutputComesBackWhole)
{
    Authorization auth;
    ASSERT_EQ(auth.acquireRight(), Authorization::Success);
    ToolOutput out;
    ASSERT_EQ(auth.execute(QStringLiteral("/usr/bin/seq"), {QStringLiteral("200000")}, out),
              Authorization::Success);
    EXPECT_TRUE(out.text.startsWith("1\n2\n3\n"));
    EXPECT_TRUE(out.text.endsWith("\n199999\n200000\n"));
    EXPECT_EQ(out.text.count('\n'), 200000);
}

TEST_F(AuthorizationTest, ToolsGetAMinimalEnvironmentAndNoInput)
{
    qputenv("VELDRY_SECRET_TEST_VALUE", "must-not-leak");
    Authorization auth;
    ASSERT_EQ(auth.acquireRight(), Authorization::Success);
    ToolOutput out;
    ASSERT_EQ(auth.execute(QStringLiteral("/usr/bin/env"), {}, out), Authorization::Success);
    EXPECT_FALSE(out.text.contains("must-not-leak"));
    EXPECT_TRUE(out.text.contains("PATH=/usr/local/sbin:"));
    // The tool's input is /dev/null, not the helper's conversation.
    ASSERT_EQ(auth.execute(QStringLiteral("/bin/cat"), {}, out), Authorization::Success);
    EXPECT_TRUE(out.text.isEmpty());
    // Nothing but its standard streams is open in the tool (3 is the listing's own).
    ASSERT_EQ(auth.execute(QStringLiteral("/bin/ls"), {QStringLiteral("/proc/self/fd")}, out),
              Authorization::Success);
    EXPECT_EQ(out.text, QByteArray("0\n1\n2\n3\n"));
    qunsetenv("VELDRY_SECRET_TEST_VALUE");
}

TEST_F(AuthorizationTest, BadToolsFailAndTheHelperKeepsServing)
{
    Authorization auth;
    ASSERT_EQ(auth.acquireRight(), Authorization::Success);
    ToolOutput out;
    const struct
    {
        const char *path;
    } bad[] = {{"printf"}, {"usr/bin/printf"}, {"/nonexistent/tool"}, {"/etc/hostname"}, {""}};
    for (const auto &c : bad) {
        EXPECT_EQ(auth.execute(QString::fromLatin1(c.path), {QStringLiteral("x")}, out),
                  Authorization::Failed)
            << c.path;
        EXPECT_EQ(auth.execute(QString::fromLatin1(c.path), {}), Authorization::Failed) << c.path;
    }
    ASSERT_EQ(auth.execute(QStringLiteral("/bin/echo"), {QStringLiteral("still here")}, out),
              Authorization::Success);
    EXPECT_EQ(out.text, QByteArray("still here\n"));
}

TEST_F(AuthorizationTest, WithoutAPipeOnlyTheStartIsAwaited)
{
    Authorization auth;
    ASSERT_EQ(auth.acquireRight(), Authorization::Success);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(auth.execute(QStringLiteral("/bin/sleep"), {QStringLiteral("3")}),
              Authorization::Success);
    EXPECT_LT(clock.elapsed(), 2000);
    ToolOutput out; // the helper answers the next request while the first tool still runs
    ASSERT_EQ(auth.execute(QStringLiteral("/bin/echo"), {QStringLiteral("next")}, out),
              Authorization::Success);
    EXPECT_EQ(out.text, QByteArray("next\n"));
    auth.free();
    EXPECT_LT(clock.elapsed(), 2000);
}

TEST_F(AuthorizationTest, FreeEndsTheHelperAndTheNextAcquireStartsANewOne)
{
    Authorization auth;
    EXPECT_FALSE(auth.hasRight());
    EXPECT_EQ(auth.execute(QStringLiteral("/bin/true"), {}), Authorization::Refused);

    ASSERT_EQ(auth.acquireRight(), Authorization::Success);
    const qint64 first = auth.helperPid();
    EXPECT_TRUE(processExists(first));
    EXPECT_EQ(auth.acquireRight(), Authorization::Success); // already held: same helper
    EXPECT_EQ(auth.helperPid(), first);

    auth.free();
    EXPECT_FALSE(auth.hasRight());
    EXPECT_FALSE(processExists(first));
    EXPECT_EQ(auth.execute(QStringLiteral("/bin/true"), {}), Authorization::Refused);

    ASSERT_EQ(auth.acquireRight(), Authorization::Success);
    EXPECT_NE(auth.helperPid(), first);
    EXPECT_TRUE(processExists(auth.helperPid()));

    // Destroying a reference frees it like free().
    auto scoped = std::make_unique<Authorization>();
    ASSERT_EQ(scoped->acquireRight(), Authorization::Success);
    const qint64 scopedPid = scoped->helperPid();
    EXPECT_NE(scopedPid, auth.helperPid());
    scoped.reset();
    EXPECT_FALSE(processExists(scopedPid));
    EXPECT_TRUE(processExists(auth.helperPid()));
}

TEST_F(AuthorizationTest, ARefusedStartLeavesNoRight)
{
    veldry::test::useRefusingBackend();
    Authorization auth;
    EXPECT_EQ(auth.acquireRight(), Authorization::Refused);
    EXPECT_FALSE(auth.hasRight());
    EXPECT_EQ(auth.helperPid(), 0);
    EXPECT_EQ(auth.execute(QStringLiteral("/bin/true"), {}), Authorization::Refused);
}

TEST_F(AuthorizationTest, OnlyTheAdministratorRightIsKnown)
{
    Authorization auth;
    EXPECT_EQ(auth.acquireRight("system.privilege.other"), Authorization::Refused);
    EXPECT_FALSE(auth.hasRight());
}

TEST(PolkitBackendTest, RootRunsTheHelperDirectlyOthersThroughPkexec)
{
    const QStringList command = veldry::auth::PolkitBackend().helperCommand();
    const QString helper = veldry::auth::AuthorizationBackend::helperPath();
    // A test runs from the build tree, so it gets the helper built with it.
    EXPECT_EQ(helper, QStringLiteral(VELDRY_TEST_HELPER_PATH));
    if (geteuid() == 0)
        EXPECT_EQ(command, QStringList{helper});
    else
        EXPECT_EQ(command, (QStringList{QStringLiteral("/usr/bin/pkexec"), helper}));
}

TEST(ToolOutputTest, EachLinePieceIsPrintedThenTheEndLine)
{
    const QByteArray longLine(450, 'x');
    const struct
    {
        QByteArray text;
        QByteArray printed;
    } cases[] = {
        {"", "No Return Text.\n"},
        {"one\n", "Ret: one\n\nNo Return Text.\n"},
        {"a\nb\n", "Ret: a\n\nRet: b\n\nNo Return Text.\n"},
        {"no end", "Ret: no end\nNo Return Text.\n"},
        {"\n", "Ret: \n\nNo Return Text.\n"},
        {longLine + "\n",
         "Ret: " + longLine.left(399) + "\nRet: " + longLine.mid(399) + "\n\nNo Return Text.\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(veldry::auth::formatToolOutput(c.text), c.printed) << c.text.constData();
}

} // namespace
