// The start-at-boot line of the hostconfig file: reading it, rewriting it, and having the
// administrator put the new contents in place (the helper run with the test's rights).
#include "AssistantTestSupport.h"

#include "assistant/engine/HostconfigFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using Hostconfig::Autostart;

namespace {

TEST(HostconfigParseTest, TheLastSettingLineWins)
{
    const struct
    {
        QByteArray contents;
        Autostart expected;
    } cases[] = {
        { "", Autostart::None },
        { "HOSTNAME=-AUTOMATIC-\nAFPSERVER=-NO-\n", Autostart::None },
        { "MYSQLDBSERVER=-YES-\n", Autostart::On },
        { "MYSQLDBSERVER=-NO-", Autostart::Off },
        { "MYSQLDBSERVER=-NO-\nX=1\nMYSQLDBSERVER=-YES-\n", Autostart::On },
        { "MYSQLDBSERVER=-YES-\nMYSQLDBSERVER=-NO-\n", Autostart::Off },
        { "#MYSQLDBSERVER=-YES-\n", Autostart::None },
        { "MYSQLDBSERVER=-YES-  # comment\n", Autostart::On },
        { "MYSQLDBSERVER=YES\n", Autostart::None },
    };
    for (const auto &c : cases)
        EXPECT_EQ(Hostconfig::parse(c.contents), c.expected) << c.contents.constData();
}

TEST(HostconfigRewriteTest, EverySettingLineIsReplacedOrTheLineAppended)
{
    const QByteArray longSetting = "MYSQLDBSERVER=-NO-" + QByteArray(1000 - 18, 'x');
    const QByteArray longOther = "COMMENT=" + QByteArray(992, 'y');
    const struct
    {
        QByteArray contents;
        bool on;
        QByteArray expected;
    } cases[] = {
        { "", true, "MYSQLDBSERVER=-YES-\n" },
        { "A=1\nB=2\n", true, "A=1\nB=2\nMYSQLDBSERVER=-YES-\n" },
        { "A=1\nB=2", false, "A=1\nB=2\nMYSQLDBSERVER=-NO-\n" },
        { "A=1\nMYSQLDBSERVER=-NO-\nB=2\nMYSQLDBSERVER=-YES-\n", true,
          "A=1\nMYSQLDBSERVER=-YES-\nB=2\nMYSQLDBSERVER=-YES-\n" },
        { "MYSQLDBSERVERX=-YES-\n", false, "MYSQLDBSERVER=-NO-\n" },
        { "A=1\nMYSQLDBSERVER=-YES-", false, "A=1\nMYSQLDBSERVER=-NO-\n" },
        { longSetting + "\nA=1\n", true, "MYSQLDBSERVER=-YES-\nA=1\n" },
        { longOther + "\nMYSQLDBSERVER=-NO-\n", true, longOther + "\nMYSQLDBSERVER=-YES-\n" },
        { longOther, true, longOther + "\nMYSQLDBSERVER=-YES-\n" },
        { " MYSQLDBSERVER=-NO-\n", true, " MYSQLDBSERVER=-NO-\nMYSQLDBSERVER=-YES-\n" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(Hostconfig::rewrite(c.contents, c.on), c.expected)
            << c.contents.left(40).constData();
}

class HostconfigWriteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        veldry::test::useUnprivilegedHelper();
        ASSERT_EQ(m_auth.acquireRight(), veldry::auth::Authorization::Success);
        m_hostconfig = m_dir.filePath(QStringLiteral("hostconfig"));
    }
    void TearDown() override { veldry::auth::AuthorizationBackend::setInstance(nullptr); }

    void writeFile(const QByteArray &contents)
    {
        QFile f(m_hostconfig);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(contents);
    }
    QByteArray readFile() const
    {
        QFile f(m_hostconfig);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    int write(bool on, std::string *printed = nullptr)
    {
        testing::internal::CaptureStdout();
        const int result = Hostconfig::write(m_auth, on, m_hostconfig);
        const std::string out = testing::internal::GetCapturedStdout();
        if (printed)
            *printed = out;
        return result;
    }
    QStringList folderEntries() const
    {
        return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir m_dir;
    veldry::auth::Authorization m_auth;
    QString m_hostconfig;
};

TEST_F(HostconfigWriteTest, TheAdministratorReplacesTheFileKeepingItsMode)
{
    writeFile("HOSTNAME=-AUTOMATIC-\nMYSQLDBSERVER=-NO-\n");
    ::chmod(QFile::encodeName(m_hostconfig).constData(), 0640);
    std::string printed;
    EXPECT_EQ(write(true, &printed), 0);
    EXPECT_EQ(printed, "No Return Text.\n"); // the helper has nothing to say
    EXPECT_EQ(readFile(), QByteArray("HOSTNAME=-AUTOMATIC-\nMYSQLDBSERVER=-YES-\n"));
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(m_hostconfig).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(folderEntries(), QStringList { "hostconfig" }) << "no temporary file anywhere";

    EXPECT_EQ(write(false), 0);
    EXPECT_EQ(Hostconfig::read(m_hostconfig), Autostart::Off);
}

TEST_F(HostconfigWriteTest, FailuresAnswerMinusOneAndChangeNothing)
{
    // No file: nothing is created (an administrator's write would make one nothing reads).
    EXPECT_EQ(write(true), -1);
    EXPECT_FALSE(QFile::exists(m_hostconfig));

    // A file that cannot be read is never replaced by a guess.
    QDir().mkpath(m_hostconfig);
    EXPECT_EQ(write(true), -1);
    EXPECT_TRUE(QFileInfo(m_hostconfig).isDir());
    QDir().rmdir(m_hostconfig);

    // No administrator right.
    writeFile("A=1\n");
    m_auth.free();
    EXPECT_EQ(write(true), -1);
    EXPECT_EQ(readFile(), QByteArray("A=1\n"));
    EXPECT_EQ(folderEntries(), QStringList { "hostconfig" });
}

TEST_F(HostconfigWriteTest, AsRootAFileInAFolderOthersMayWriteIsLeftAlone)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs a helper running as root";
    const QString open = m_dir.filePath(QStringLiteral("open"));
    QDir().mkpath(open);
    ::chmod(QFile::encodeName(open).constData(), 0777);
    m_hostconfig = open + QStringLiteral("/hostconfig");
    writeFile("A=1\n");
    std::string printed;
    EXPECT_EQ(write(true, &printed), -1);
    EXPECT_EQ(printed.rfind("Ret: Refused to write " + m_hostconfig.toStdString(), 0), 0u)
        << printed;
    EXPECT_EQ(readFile(), QByteArray("A=1\n"));
}

TEST_F(HostconfigWriteTest, AMissingFileReadsAsNoSettingAnUnreadableOneAsUnknown)
{
    EXPECT_EQ(Hostconfig::read(m_hostconfig), Autostart::None);
    // A folder exists but cannot be read as a file.
    EXPECT_EQ(Hostconfig::read(m_dir.path()), std::nullopt);
}

} // namespace
