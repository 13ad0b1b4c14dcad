// The authorization reference and the privileged helper, run unprivileged: what the callers of
// acquire, execute and free rely on.
#include "AssistantTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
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
    const QStringList args { QStringLiteral("[%s]\n"),
                             QStringLiteral("two words"),
                             QStringLiteral("it's \"quoted\""),
                             QString(),
                             QStringLiteral("$HOME; ls * `id` | tee"),
                             QStringLiteral("grüße") };
    ASSERT_EQ(auth.execute(QStringLiteral("/usr/bin/printf"), args, out), Authorization::Success);
    EXPECT_EQ(out.text,
              QByteArray("[two words]\n[it's \"quoted\"]\n[]\n[$HOME; ls * `id` | tee]\n"
                         "[grüße]\n"));
    EXPECT_EQ(out.exitStatus, 0);

    ASSERT_EQ(auth.execute(QStringLiteral("/bin/sh"),
                           { QStringLiteral("-c"), QStringLiteral("echo partial; exit 7") }, out),
              Authorization::Success);
    EXPECT_EQ(out.text, QByteArray("partial\n"));
    EXPECT_EQ(out.exitStatus, 7);
}

TEST_F(AuthorizationTest, LargeOutputComesBackWhole)
{
    Authorization auth;
    ASSERT_EQ(auth.acquireRight(), Authorization::Success);
    ToolOutput out;
    ASSERT_EQ(auth.execute(QStringLiteral("/usr/bin/seq"), { QStringLiteral("200000") }, out),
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
    ASSERT_EQ(auth.execute(QStringLiteral("/bin/ls"), { QStringLiteral("/proc/self/fd") }, out),
              Authorization::Success);
    EXPECT_EQ(out.text, QByteArray("0\n1\n2\n3\n"));
    qunsetenv("VELDRY_SECRET_TEST_VALUE");
}

TEST_F(AuthorizationTest, BadToolsFailAndTheHelperKeepsServing)
{
    Authorization auth;
    ASSERT_EQ(auth.acquireRight(), Authorization::Success);
    ToolOutput out;
    for (const char *path : { "printf", "usr/bin/printf", "" }) {
        EXPECT_EQ(auth.execute(QString::fromLatin1(path), { QStringLiteral("x") }, out),
                  Authorization::Failed)
            << path;
        EXPECT_EQ(auth.execute(QString::fromLatin1(path), {}), Authorization::Failed) << path;
    }
    // What the helper cannot start it names, with a shell's status, in both forms.
    const struct
    {
        const char *path;
        int status;
        const char *text;
    } notRun[] = {
        { "/nonexistent/tool", 127, "Could not run /nonexistent/tool: No such file or directory." },
        { "/etc/hostname", 126, "Could not run /etc/hostname: " }, // the reason differs for root
    };
    for (const auto &c : notRun) {
        EXPECT_EQ(auth.execute(QString::fromLatin1(c.path), { QStringLiteral("x") }, out),
                  Authorization::NotRun)
            << c.path;
        EXPECT_EQ(out.exitStatus, c.status) << c.path;
        EXPECT_TRUE(out.text.startsWith(c.text) && out.text.endsWith(".\n"))
            << out.text.constData();
        ToolOutput whyNot;
        EXPECT_EQ(auth.execute(QString::fromLatin1(c.path), {}, &whyNot), Authorization::NotRun);
        EXPECT_EQ(whyNot.exitStatus, c.status) << c.path;
    }
    ASSERT_EQ(auth.execute(QStringLiteral("/bin/echo"), { QStringLiteral("still here") }, out),
              Authorization::Success);
    EXPECT_EQ(out.text, QByteArray("still here\n"));
}

// A helper started as root runs only what root alone can change: the tool and every folder on
// its way (a root-owned sticky folder such as /tmp excepted).
class RootHelperTest : public AuthorizationTest
{
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs a helper running as root";
        AuthorizationTest::SetUp();
        ASSERT_TRUE(m_dir.isValid()); // root's, 0700, under the sticky /tmp
        ASSERT_EQ(m_auth.acquireRight(), Authorization::Success);
    }
    // A copy of echo in `folder` (made with `mode`, owned by `owner`).
    QString plantTool(const QString &folder,
                      mode_t folderMode,
                      uid_t folderOwner,
                      mode_t toolMode = 0755,
                      uid_t toolOwner = 0)
    {
        QDir().mkpath(folder);
        const QString tool = folder + QStringLiteral("/tool");
        QFile::remove(tool);
        EXPECT_TRUE(QFile::copy(QStringLiteral("/bin/echo"), tool));
        EXPECT_EQ(::chmod(QFile::encodeName(tool).constData(), toolMode), 0);
        EXPECT_EQ(::chown(QFile::encodeName(tool).constData(), toolOwner, 0), 0);
        EXPECT_EQ(::chmod(QFile::encodeName(folder).constData(), folderMode), 0);
        EXPECT_EQ(::chown(QFile::encodeName(folder).constData(), folderOwner, 0), 0);
        return tool;
    }

    QTemporaryDir m_dir;
    Authorization m_auth;
};

TEST_F(RootHelperTest, ToolsOthersCouldChangeAreRefusedWithAReason)
{
    constexpr uid_t other = 65534;
    const QString marker = m_dir.filePath(QStringLiteral("ran"));
    const struct
    {
        const char *what;
        QString tool;
        const char *reason;
    } cases[] = {
        { "folder anyone may write", plantTool(m_dir.filePath("open"), 0777, 0),
          "the folder %1/open is writable by group or others" },
        { "folder of another user", plantTool(m_dir.filePath("theirs"), 0755, other),
          "the folder %1/theirs is not owned by root" },
        { "tool of another user", plantTool(m_dir.filePath("a"), 0755, 0, 0755, other),
          "%1/a/tool is not owned by root" },
        { "group-writable tool", plantTool(m_dir.filePath("b"), 0755, 0, 0775),
          "%1/b/tool is writable by group or others" },
        { "folder above of another user", plantTool(m_dir.filePath("c/d"), 0755, 0),
          "the folder %1/c is not owned by root" },
    };
    ASSERT_EQ(::chown(QFile::encodeName(m_dir.filePath("c")).constData(), other, 0), 0);

    for (const auto &c : cases) {
        ToolOutput out;
        EXPECT_EQ(m_auth.execute(c.tool, { marker }, out), Authorization::NotRun) << c.what;
        EXPECT_EQ(out.exitStatus, 126) << c.what;
        const QString expected = QStringLiteral("Refused to run %1 as the administrator: %2.\n")
                                     .arg(c.tool, QString::fromLatin1(c.reason).arg(m_dir.path()));
        EXPECT_EQ(QString::fromUtf8(out.text), expected) << c.what;
        ToolOutput whyNot;
        EXPECT_EQ(m_auth.execute(QStringLiteral("/usr/bin/touch"), { marker }),
                  Authorization::Success);
        QFile::remove(marker);
        EXPECT_EQ(m_auth.execute(c.tool, { marker }, &whyNot), Authorization::NotRun) << c.what;
        EXPECT_EQ(whyNot.exitStatus, 126) << c.what;
    }

    // A link in a folder others may write leads to a good tool, but the folder could change it.
    const QString open = m_dir.filePath(QStringLiteral("open"));
    const QString link = open + QStringLiteral("/echo");
    ASSERT_TRUE(QFile::link(QStringLiteral("/bin/echo"), link));
    ToolOutput out;
    EXPECT_EQ(m_auth.execute(link, { QStringLiteral("x") }, out), Authorization::NotRun);
    EXPECT_TRUE(out.text.contains("writable by group or others")) << out.text.constData();
}

TEST_F(RootHelperTest, ALinkAnotherUserPlantedInAStickyFolderIsNotFollowed)
{
    // As in /tmp: anyone may add a link there, and root's own files stay out of reach.
    const QString sticky = m_dir.filePath(QStringLiteral("sticky"));
    ASSERT_TRUE(QDir().mkpath(sticky));
    ASSERT_EQ(::chmod(QFile::encodeName(sticky).constData(), 01777), 0);
    const QString victim = m_dir.filePath(QStringLiteral("victim"));
    QFile f(victim);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("root's\n");
    f.close();
    auto plantLink = [&](const QString &name, const QString &target) {
        const QString link = sticky + QLatin1Char('/') + name;
        EXPECT_TRUE(QFile::link(target, link));
        EXPECT_EQ(::lchown(QFile::encodeName(link).constData(), 65534, 65534), 0);
        return link;
    };

    ToolOutput out;
    const QString hostconfig = plantLink(QStringLiteral("hostconfig"), victim);
    EXPECT_EQ(m_auth.writeFile(hostconfig, "MYSQLDBSERVER=-YES-\n", out), Authorization::NotRun);
    EXPECT_EQ(out.text,
              QStringLiteral("Refused to write %1 as the administrator: the link %1 is "
                             "not owned by root.\n")
                  .arg(hostconfig)
                  .toUtf8());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("root's\n"));
    f.close();

    const QString tool = plantLink(QStringLiteral("echo"), QStringLiteral("/bin/echo"));
    EXPECT_EQ(m_auth.execute(tool, { QStringLiteral("x") }, out), Authorization::NotRun);
    EXPECT_EQ(out.exitStatus, 126);
    EXPECT_TRUE(out.text.contains("is not owned by root")) << out.text.constData();

    // Root's own link there is followed, and root's own file there replaced.
    const QString own = sticky + QStringLiteral("/own");
    ASSERT_TRUE(QFile::link(victim, own));
    ASSERT_EQ(m_auth.writeFile(own, "new\n", out), Authorization::Success);
    EXPECT_EQ(out.exitStatus, 0) << out.text.constData();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("new\n"));
}

TEST_F(RootHelperTest, ARootOwnedPrivateFolderUnderTmpIsFine)
{
    const QString tool = plantTool(m_dir.filePath(QStringLiteral("mine")), 0700, 0);
    ToolOutput out;
    ASSERT_EQ(m_auth.execute(tool, { QStringLiteral("ran") }, out), Authorization::Success);
    EXPECT_EQ(out.text, QByteArray("ran\n"));
    EXPECT_EQ(out.exitStatus, 0);
}

TEST_F(AuthorizationTest, TheHelperWritesAFileFromTheBytesItIsSent)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Authorization auth;
    ASSERT_EQ(auth.acquireRight(), Authorization::Success);
    const QString path = dir.filePath(QStringLiteral("hostconfig"));
    const QByteArray bytes("A=1\n\0binary\xff\nMYSQLDBSERVER=-YES-\n", 33);

    // A new file: 0644; an existing one keeps its mode; asked-for modes are applied.
    ToolOutput out;
    ASSERT_EQ(auth.writeFile(path, bytes, out), Authorization::Success);
    EXPECT_EQ(out.exitStatus, 0) << out.text.constData();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes);
    f.close();
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(st.st_uid, geteuid());

    ::chmod(QFile::encodeName(path).constData(), 0640);
    const ino_t before = st.st_ino;
    ASSERT_EQ(auth.writeFile(path, "B=2\n", out), Authorization::Success);
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_NE(st.st_ino, before) << "replaced in one step, not rewritten in place";
    ASSERT_EQ(auth.writeFile(path, "C=3\n", out, { 0600 }), Authorization::Success);
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "hostconfig" });

    // A link is followed: the file it leads to is replaced, the link stays.
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(path, link));
    ASSERT_EQ(auth.writeFile(link, "D=4\n", out), Authorization::Success);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("D=4\n"));
    f.close();

    // Failures say why and leave nothing behind.
    ASSERT_EQ(auth.writeFile(dir.filePath(QStringLiteral("missing/file")), "x", out),
              Authorization::Success);
    EXPECT_EQ(out.exitStatus, 1);
    EXPECT_TRUE(out.text.startsWith("Could not write ")) << out.text.constData();
    ASSERT_EQ(auth.writeFile(dir.path(), "x", out), Authorization::Success);
    EXPECT_EQ(out.exitStatus, 1) << "a folder is not replaced";
    EXPECT_EQ(auth.writeFile(QStringLiteral("relative"), "x", out), Authorization::Failed);

    if (geteuid() == 0) {
        const QString open = dir.filePath(QStringLiteral("open"));
        QDir().mkpath(open);
        ::chmod(QFile::encodeName(open).constData(), 0777);
        EXPECT_EQ(auth.writeFile(open + QStringLiteral("/hostconfig"), "x", out),
                  Authorization::NotRun);
        EXPECT_EQ(out.exitStatus, 126);
        EXPECT_TRUE(out.text.startsWith("Refused to write ")) << out.text.constData();
        EXPECT_FALSE(QFile::exists(open + QStringLiteral("/hostconfig")));
    }
    auth.free();
    EXPECT_EQ(auth.writeFile(path, "x", out), Authorization::Refused);
}

TEST_F(AuthorizationTest, WithoutAPipeOnlyTheStartIsAwaited)
{
    Authorization auth;
    ASSERT_EQ(auth.acquireRight(), Authorization::Success);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(auth.execute(QStringLiteral("/bin/sleep"), { QStringLiteral("3") }),
              Authorization::Success);
    EXPECT_LT(clock.elapsed(), 2000);
    ToolOutput out; // the helper answers the next request while the first tool still runs
    ASSERT_EQ(auth.execute(QStringLiteral("/bin/echo"), { QStringLiteral("next") }, out),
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
    using veldry::auth::PolkitBackend;
    const QStringList command = PolkitBackend().helperCommand();
    const QString helper = veldry::auth::AuthorizationBackend::helperPath();
    // A test runs from the build tree, so it gets the helper built with it.
    EXPECT_EQ(helper, QStringLiteral(VELDRY_TEST_HELPER_PATH));
    const QStringList pkexec { QStringLiteral("/usr/bin/pkexec"), helper };
    if (geteuid() == 0)
        EXPECT_EQ(command, QStringList { helper });
    else
        EXPECT_EQ(command, pkexec);
    // The tests' way through polkit even as root.
    EXPECT_EQ(PolkitBackend(PolkitBackend::AsRoot::AskPolkit).helperCommand(), pkexec);
}

TEST(ToolOutputTest, EachLinePieceIsPrintedThenTheEndLine)
{
    const QByteArray longLine(450, 'x');
    const struct
    {
        QByteArray text;
        QByteArray printed;
    } cases[] = {
        { "", "No Return Text.\n" },
        { "one\n", "Ret: one\n\nNo Return Text.\n" },
        { "a\nb\n", "Ret: a\n\nRet: b\n\nNo Return Text.\n" },
        { "no end", "Ret: no end\nNo Return Text.\n" },
        { "\n", "Ret: \n\nNo Return Text.\n" },
        { longLine + "\n",
          "Ret: " + longLine.left(399) + "\nRet: " + longLine.mid(399) + "\n\nNo Return Text.\n" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(veldry::auth::formatToolOutput(c.text), c.printed) << c.text.constData();
}

} // namespace
