// The start-at-boot line of the hostconfig file: reading it, rewriting it, and putting the new
// file in place through the administrator's copy (the helper run unprivileged, on temporary files).
#include "AssistantTestSupport.h"

#include "assistant/engine/HostconfigFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using Hostconfig::Autostart;

namespace {

TEST(HostconfigParseTest, TheLastSettingLineWins)
{
    const struct
    {
        QByteArray contents;
        Autostart expected;
    } cases[] = {
        {"", Autostart::None},
        {"HOSTNAME=-AUTOMATIC-\nAFPSERVER=-NO-\n", Autostart::None},
        {"MYSQLDBSERVER=-YES-\n", Autostart::On},
        {"MYSQLDBSERVER=-NO-", Autostart::Off},
        {"MYSQLDBSERVER=-NO-\nX=1\nMYSQLDBSERVER=-YES-\n", Autostart::On},
        {"MYSQLDBSERVER=-YES-\nMYSQLDBSERVER=-NO-\n", Autostart::Off},
        {"#MYSQLDBSERVER=-YES-\n", Autostart::None},
        {"MYSQLDBSERVER=-YES-  # comment\n", Autostart::On},
        {"MYSQLDBSERVER=YES\n", Autostart::None},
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
        {"", true, "MYSQLDBSERVER=-YES-\n"},
        {"A=1\nB=2\n", true, "A=1\nB=2\nMYSQLDBSERVER=-YES-\n"},
        {"A=1\nB=2", false, "A=1\nB=2\nMYSQLDBSERVER=-NO-\n"},
        {"A=1\nMYSQLDBSERVER=-NO-\nB=2\nMYSQLDBSERVER=-YES-\n", true,
         "A=1\nMYSQLDBSERVER=-YES-\nB=2\nMYSQLDBSERVER=-YES-\n"},
        {"MYSQLDBSERVERX=-YES-\n", false, "MYSQLDBSERVER=-NO-\n"},
        {"A=1\nMYSQLDBSERVER=-YES-", false, "A=1\nMYSQLDBSERVER=-NO-\n"},
        {longSetting + "\nA=1\n", true, "MYSQLDBSERVER=-YES-\nA=1\n"},
        {longOther + "\nMYSQLDBSERVER=-NO-\n", true, longOther + "\nMYSQLDBSERVER=-YES-\n"},
        {longOther, true, longOther + "\nMYSQLDBSERVER=-YES-\n"},
        {" MYSQLDBSERVER=-NO-\n", true, " MYSQLDBSERVER=-NO-\nMYSQLDBSERVER=-YES-\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Hostconfig::rewrite(c.contents, c.on), c.expected) << c.contents.left(40).constData();
}

class HostconfigWriteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        veldry::test::useUnprivilegedHelper();
        ASSERT_EQ(m_auth.acquireRight(), veldry::auth::Authorization::Success);
        m_paths = {m_dir.filePath(QStringLiteral("hostconfig")), QStringLiteral("/bin/cp"),
                   m_dir.filePath(QStringLiteral("tmp"))};
        QDir().mkpath(m_paths.tempDir);
    }
    void TearDown() override { veldry::auth::AuthorizationBackend::setInstance(nullptr); }

    void writeFile(const QByteArray &contents)
    {
        QFile f(m_paths.hostconfig);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(contents);
    }
    QByteArray readFile() const
    {
        QFile f(m_paths.hostconfig);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QStringList leftovers() const { return QDir(m_paths.tempDir).entryList(QDir::Files); }

    QTemporaryDir m_dir;
    veldry::auth::Authorization m_auth;
    Hostconfig::Paths m_paths;
};

TEST_F(HostconfigWriteTest, TheAdministratorCopyPutsTheNewFileInPlace)
{
    writeFile("HOSTNAME=-AUTOMATIC-\nMYSQLDBSERVER=-NO-\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(Hostconfig::write(m_auth, true, m_paths), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "No Return Text.\n"); // cp says nothing
    EXPECT_EQ(readFile(), QByteArray("HOSTNAME=-AUTOMATIC-\nMYSQLDBSERVER=-YES-\n"));
    EXPECT_TRUE(leftovers().isEmpty());

    testing::internal::CaptureStdout();
    EXPECT_EQ(Hostconfig::write(m_auth, false, m_paths), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Hostconfig::read(m_paths.hostconfig), Autostart::Off);
}

TEST_F(HostconfigWriteTest, TheTemporaryFileIsExclusiveAndOwnerOnly)
{
    writeFile("A=1\n");
    // A "cp" that reports the temporary file's mode and name instead of copying.
    m_paths.cp = QStringLiteral("/usr/bin/stat");
    testing::internal::CaptureStdout();
    Hostconfig::write(m_auth, true, m_paths);
    const QString out = QString::fromLocal8Bit(testing::internal::GetCapturedStdout());
    EXPECT_TRUE(out.contains(QStringLiteral("(0600/-rw-------)"))) << out.toStdString();
    EXPECT_TRUE(out.contains(m_paths.tempDir + QStringLiteral("/hostconfig."))) << out.toStdString();
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(HostconfigWriteTest, FailuresAnswerMinusOneAndLeaveNothingBehind)
{
    // No file: nothing is created (an administrator's copy would make one nothing reads).
    EXPECT_EQ(Hostconfig::write(m_auth, true, m_paths), -1);
    EXPECT_FALSE(QFile::exists(m_paths.hostconfig));
    EXPECT_TRUE(leftovers().isEmpty());

    // The copy reports failure.
    writeFile("A=1\n");
    m_paths.cp = QStringLiteral("/bin/false");
    testing::internal::CaptureStdout();
    EXPECT_EQ(Hostconfig::write(m_auth, true, m_paths), -1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(readFile(), QByteArray("A=1\n"));
    EXPECT_TRUE(leftovers().isEmpty());

    // No temporary folder.
    m_paths.cp = QStringLiteral("/bin/cp");
    m_paths.tempDir = m_dir.filePath(QStringLiteral("missing"));
    EXPECT_EQ(Hostconfig::write(m_auth, true, m_paths), -1);
    EXPECT_EQ(readFile(), QByteArray("A=1\n"));

    // No administrator right: the copy cannot run.
    m_paths.tempDir = m_dir.filePath(QStringLiteral("tmp"));
    m_auth.free();
    EXPECT_EQ(Hostconfig::write(m_auth, true, m_paths), -1);
    EXPECT_EQ(readFile(), QByteArray("A=1\n"));
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(HostconfigWriteTest, AMissingFileReadsAsNoSettingAnUnreadableOneAsUnknown)
{
    EXPECT_EQ(Hostconfig::read(m_paths.hostconfig), Autostart::None);
    // A folder exists but cannot be read as a file.
    EXPECT_EQ(Hostconfig::read(m_paths.tempDir), std::nullopt);
}

} // namespace
