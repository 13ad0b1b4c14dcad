// The paths of the tools the backup window and the crontab editor run with the user's rights:
// where the documented default is missing, the program of that name on PATH (a source build, a
// system that keeps the dump tool in /usr/bin); an explicit path is never searched for.
#include "prefs/PreferencesStore.h"
#include "prefs/SystemPaths.h"
#include "support/Sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace veldry::prefs;

namespace {

class ToolPaths : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bin.isValid() && etc.isValid());
        for (const char *name : { "mysqldump", "crontab" }) {
            QFile tool(bin.filePath(QLatin1String(name)));
            ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
            tool.write("#!/bin/sh\n");
            tool.close();
            ASSERT_TRUE(
                tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        oldPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + oldPath);
    }
    void TearDown() override { qputenv("PATH", oldPath); }
    // A system file only this user can change, trusted as root's would be.
    QString systemFile(const QByteArray &json)
    {
        const QString file = etc.filePath("system-paths.json");
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(json);
        f.close();
        ::chmod(QFile::encodeName(file).constData(), 0644);
        ::chmod(QFile::encodeName(etc.path()).constData(), 0755);
        return file;
    }
    static bool missing(const char *key) { return !QFile::exists(systemPathDefault(key)); }

    veldry::test::ScratchHome home;
    QTemporaryDir bin, etc;
    QByteArray oldPath;
};

TEST_F(ToolPaths, AMissingDefaultIsLookedForOnThePath)
{
    PreferencesStore store(QStringLiteral("veldry-test-paths"));
    const SystemPathTable table(etc.filePath("none.json"), geteuid());
    for (const char *key : { SystemPath::Mysqldump, SystemPath::Crontab }) {
        const QString expected = missing(key)
            ? bin.filePath(QFileInfo(systemPathDefault(key)).fileName())
            : systemPathDefault(key); // present here: used as documented
        EXPECT_EQ(table.path(store, QLatin1String(key)), expected) << key;
    }
    // Not a tool, and not a user path: never searched for.
    EXPECT_EQ(table.path(store, QLatin1String(SystemPath::TempDir)), "/tmp");
    EXPECT_EQ(table.path(store, QLatin1String(SystemPath::Tar)), "/usr/bin/tar");
}

TEST_F(ToolPaths, AnExplicitPathIsUsedAsItIs)
{
    PreferencesStore store(QStringLiteral("veldry-test-paths"));
    const SystemPathTable table(systemFile(R"({"PathCrontab": "/opt/nowhere/crontab"})"),
                                geteuid());
    ASSERT_TRUE(table.usesSystemFile()) << qPrintable(table.systemFileProblem());
    EXPECT_EQ(table.path(store, QLatin1String(SystemPath::Crontab)), "/opt/nowhere/crontab");
    store.setText(QLatin1String(SystemPath::Mysqldump), QStringLiteral("/home/u/no-dump"));
    EXPECT_EQ(table.path(store, QLatin1String(SystemPath::Mysqldump)), "/home/u/no-dump");
}

TEST_F(ToolPaths, NothingOnThePathKeepsTheDefault)
{
    if (!missing(SystemPath::Mysqldump))
        GTEST_SKIP() << "the documented dump tool exists on this machine";
    qputenv("PATH", QFile::encodeName(etc.path()));
    PreferencesStore store(QStringLiteral("veldry-test-paths"));
    const SystemPathTable table(etc.filePath("none.json"), geteuid());
    EXPECT_EQ(table.path(store, QLatin1String(SystemPath::Mysqldump)), "/usr/local/bin/mysqldump");
}

} // namespace
