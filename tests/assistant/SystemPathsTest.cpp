// The system-path table: the system file decides what runs as the administrator, and only when
// nobody but root (here: the test's own user, or root) can change it or a folder above it; the
// user's store overrides only the user's own tools.
#include "prefs/SystemPaths.h"
#include "prefs/PreferencesStore.h"
#include "support/Sandbox.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace veldry::prefs;

namespace {

// Giving a file or folder to this id takes root, so the cases that use it are marked needsRoot.
constexpr uid_t kOtherUser = 65534; // nobody

// Gives each test its own temporary folder holding a subfolder of mode 0755 and a system file of
// mode 0644, both owned by the user who runs the test. Because that user's id is passed to the
// table as the accepted owner, most checks run without root.
class SystemPathsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_folder = m_dir.filePath(QStringLiteral("veldry"));
        // The mode of a new folder depends on the umask: 002, for one, would leave it 0775. It is
        // therefore set outright, so that a test starts from permissions it knows.
        ASSERT_TRUE(QDir().mkpath(m_folder));
        ::chmod(QFile::encodeName(m_folder).constData(), 0755);
        m_file = m_folder + QStringLiteral("/system-paths.json");
        // Besides three ordinary texts, the contents hold an empty text, a number and an unknown
        // key, so that one file covers the entries that must not take effect.
        write(R"({"PathStartupScript": "/usr/sbin/service mariadb start",
                  "PathChown": "/usr/bin/chown", "PathCrontab": "/opt/bin/crontab",
                  "PathCp": "", "PathTar": 7, "NoSuchKey": "/x"})");
    }
    // Replaces the contents and sets the mode again. A failed ASSERT_TRUE leaves only this helper,
    // not the test that called it: the failure is recorded and the caller goes on.
    void write(const QByteArray &contents)
    {
        QFile f(m_file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(contents);
        f.close();
        ::chmod(QFile::encodeName(m_file).constData(), 0644);
    }
    // Builds a new table on each call, so a test sees the file and its permissions as they are at
    // that moment.
    SystemPathTable table() const { return SystemPathTable(m_file, geteuid()); }
    // Compares with systemPathDefault() instead of fixed texts, for the three keys to which
    // SetUp() gives a usable text. A value taken from a file that should be ignored shows wherever
    // it differs from the default.
    static void expectDefaults(const SystemPathTable &t)
    {
        for (const char *key :
             { SystemPath::StartupScript, SystemPath::Chown, SystemPath::Crontab })
            EXPECT_EQ(t.systemPath(QLatin1String(key)), systemPathDefault(QLatin1String(key)))
                << key;
    }

    QTemporaryDir m_dir;
    QString m_folder;
    QString m_file;
};

TEST_F(SystemPathsTest, ATrustedFileSetsTheTableAndTheUserOnlyHisOwnTools)
{
    // Declared before the store, so it is destroyed after it.
    veldry::test::ScratchHome home;
    PreferencesStore store(QStringLiteral("veldry-test"));
    // What a program of the user could plant in the user's own preferences.
    store.setText(QLatin1String(SystemPath::StartupScript), QStringLiteral("/home/u/x"));
    // The system file has an empty text for this key. The expected "/bin/cp" shows that an empty
    // entry falls back to the default and not to the user's value.
    store.setText(QLatin1String(SystemPath::Cp), QStringLiteral("/home/u/cp"));
    // The system file does not mention this key at all, and even then the user's value must not
    // fill the gap.
    store.setText(QLatin1String(SystemPath::Hostconfig), QStringLiteral("/home/u/hostconfig"));
    // The only one of these four values that is expected to take effect.
    store.setText(QLatin1String(SystemPath::Mysqldump), QStringLiteral("/home/u/bin/mysqldump"));

    const SystemPathTable t = table();
    // A number and an unknown key in the file do not make the whole file refused; such entries are
    // passed over one by one.
    EXPECT_TRUE(t.usesSystemFile()) << t.systemFileProblem().toStdString();
    const struct
    {
        const char *key;
        const char *expected;
    } cases[] = {
        { SystemPath::StartupScript, "/usr/sbin/service mariadb start" },
        { SystemPath::Chown, "/usr/bin/chown" },
        { SystemPath::Cp, "/bin/cp" }, // empty text: the default
        { SystemPath::Tar, "/usr/bin/tar" }, // not a text: the default
        { SystemPath::Hostconfig, "/etc/hostconfig" }, // the user's value is not used
        { SystemPath::Crontab, "/opt/bin/crontab" }, // the system file's, no user value
        { SystemPath::Mysqldump, "/home/u/bin/mysqldump" }, // a user tool: the user's value
        { SystemPath::TempDir, "/tmp" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(t.path(store, QLatin1String(c.key)), QLatin1String(c.expected)) << c.key;
    // The file does give this key a value, "/x", but a key the program does not know yields an
    // empty path.
    EXPECT_TRUE(t.path(store, QStringLiteral("NoSuchKey")).isEmpty());
}

TEST_F(SystemPathsTest, AFileOthersCouldChangeIsIgnoredWhole)
{
    const QByteArray file = QFile::encodeName(m_file);
    const QByteArray folder = QFile::encodeName(m_folder);
    // One way of making the file or its folder changeable by others, with the step that takes it
    // back. The lambdas hold references to the two encoded names above, which outlive the array.
    struct Case
    {
        const char *what;
        std::function<void()> arrange;
        std::function<void()> undo;
        // Changing an owner needs root; under another user these cases are skipped without a
        // message.
        bool needsRoot;
    };
    const Case cases[] = {
        { "group-writable file", [&] { ::chmod(file, 0664); }, [&] { ::chmod(file, 0644); },
          false },
        { "world-writable file", [&] { ::chmod(file, 0646); }, [&] { ::chmod(file, 0644); },
          false },
        { "world-writable folder", [&] { ::chmod(folder, 0777); }, [&] { ::chmod(folder, 0755); },
          false },
        { "sticky folder of another user",
          [&] {
              // The sticky bit keeps users from removing each other's entries, but the folder's
              // owner can still replace the file, so mode 01777 does not help here. The -1 leaves
              // the group as it is.
              ASSERT_EQ(::chown(folder, kOtherUser, -1), 0);
              ::chmod(folder, 01777);
          },
          [&] {
              // Owner 0 is the test's own user here, because this case runs only when the
              // effective id is 0.
              ASSERT_EQ(::chown(folder, 0, -1), 0);
              ::chmod(folder, 0755);
          },
          true },
        { "file of another user", [&] { ASSERT_EQ(::chown(file, kOtherUser, -1), 0); },
          [&] { ASSERT_EQ(::chown(file, 0, -1), 0); }, true },
        { "folder of another user", [&] { ASSERT_EQ(::chown(folder, kOtherUser, -1), 0); },
          [&] { ASSERT_EQ(::chown(folder, 0, -1), 0); }, true },
    };
    for (const Case &c : cases) {
        if (c.needsRoot && geteuid() != 0)
            continue;
        c.arrange();
        const SystemPathTable t = table();
        EXPECT_FALSE(t.usesSystemFile()) << c.what;
        // The problem text tells an ignored file from a missing one, for which the text is empty.
        EXPECT_TRUE(t.systemFileProblem().contains(QStringLiteral("ignored"))) << c.what;
        expectDefaults(t);
        c.undo();
        // Shows that the change alone caused the refusal, and that the next case starts from an
        // accepted file again.
        EXPECT_TRUE(table().usesSystemFile()) << c.what << " (undone)";
    }
}

TEST_F(SystemPathsTest, ALinkIsJudgedByWhereItLeads)
{
    // A link in a trusted folder to a file in a folder anyone can write: ignored.
    QTemporaryDir open;
    ASSERT_TRUE(open.isValid());
    ::chmod(QFile::encodeName(open.path()).constData(), 0777);
    // The copy has the same contents, owner and mode as the accepted file, so only the folder it
    // lies in can make it refused.
    const QString target = open.filePath(QStringLiteral("planted.json"));
    QFile::copy(m_file, target);
    ::chmod(QFile::encodeName(target).constData(), 0644);
    const QString link = m_folder + QStringLiteral("/link.json");
    ASSERT_TRUE(QFile::link(target, link));
    // Looking only at the folder of the link, which is 0755, would accept this file.
    EXPECT_FALSE(SystemPathTable(link, geteuid()).usesSystemFile());
}

TEST_F(SystemPathsTest, AMissingOrDamagedFileGivesTheDefaults)
{
    const SystemPathTable missing(m_folder + QStringLiteral("/none.json"), geteuid());
    EXPECT_FALSE(missing.usesSystemFile());
    EXPECT_TRUE(missing.systemFileProblem().isEmpty()) << "no file is the usual case";
    expectDefaults(missing);

    // The first text is cut off and does not parse; the second is valid JSON, but its top level is
    // an array, not an object. write() keeps the mode at 0644, so the contents alone decide.
    for (const QByteArray &damaged : { QByteArray("{\"PathChown\": "), QByteArray("[\"/x\"]") }) {
        write(damaged);
        const SystemPathTable t = table();
        EXPECT_FALSE(t.usesSystemFile()) << damaged.constData();
        expectDefaults(t);
    }
}

} // namespace

TEST(ShippedSystemPathsTest, TheInstalledFileNamesOnlyKnownKeysAndPrograms)
{
    QFile file(QStringLiteral(VELDRY_SHIPPED_SYSTEM_PATHS));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Text that does not parse gives a null document and thus an empty object, which the next
    // check catches.
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    ASSERT_FALSE(object.isEmpty());
    for (auto it = object.begin(); it != object.end(); ++it) {
        // An unknown key has an empty default, so this lookup also tells whether the key is known.
        EXPECT_FALSE(systemPathDefault(it.key()).isEmpty())
            << "unknown key " << it.key().toStdString();
        // Checked first because toString() on a value that is no text gives an empty string, which
        // would hide the real cause in the check below.
        ASSERT_TRUE(it.value().isString()) << it.key().toStdString();
        EXPECT_TRUE(it.value().toString().startsWith(QLatin1Char('/'))) << it.key().toStdString();
    }
}
