#include "jobs/BackupScript.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

using namespace veldry::manager::jobs;

namespace {

DumpRequest localhostShop()
{
    DumpRequest r;
    r.entry = { QStringLiteral("localhost"), QStringLiteral("root"), QStringLiteral("pw"),
                QStringLiteral("Local"), QString() };
    r.resultFile = QStringLiteral("/home/u/Documents/out.sql");
    r.database = QStringLiteral("shop");
    r.dropTable = true;
    return r;
}

TEST(ShellQuote, OneWordWhateverTheValueHolds)
{
    const struct
    {
        const char *in, *out;
    } cases[] = {
        { "", "''" },           { "abc", "'abc'" },
        { "a b;c", "'a b;c'" }, { "it's", "'it'\\''s'" },
        { "'", "''\\'''" },     { "$(rm -rf ~) `x` \\n", "'$(rm -rf ~) `x` \\n'" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(BackupScript::shellQuote(QString::fromUtf8(c.in)), QString::fromUtf8(c.out))
            << c.in;
}

TEST(BackupScriptText, LocalhostDatabaseScriptLineByLine)
{
    const QByteArray text = BackupScript::text(QStringLiteral("/usr/bin/mysqldump"),
                                               localhostShop(), QStringLiteral("shop"));
    EXPECT_EQ(text,
              "#!/bin/sh\n"
              "# MySQL Backup Script for localhost.shop\n"
              "# Created by Veldry Manager\n"
              "\n"
              "umask 077; MYSQL_PWD='pw' '/usr/bin/mysqldump' --host='localhost' --user='root' "
              "--add-drop-table --result-file='/home/u/Documents/.out.sql.partial' 'shop'  && "
              "mv -f '/home/u/Documents/.out.sql.partial' '/home/u/Documents/out.sql' || "
              "{ rm -f '/home/u/Documents/.out.sql.partial'; exit 1; }\n");
}

// The script as cron runs it: a dump that fails leaves the last backup as it was and no partial
// file; one that succeeds replaces it, owner-only.
TEST(BackupScriptText, AFailedRunKeepsTheLastBackup)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString tool = dir.filePath(QStringLiteral("dump"));
    {
        // Writes its result file as the real tool does (emptied first), then ends with $STATUS.
        QFile f(tool);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nfor a; do case $a in --result-file=*) out=${a#--result-file=};; esac; "
                "done\n"
                ": > \"$out\"; echo new > \"$out\"; exit ${STATUS:-0}\n");
        f.close();
        ASSERT_TRUE(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    DumpRequest r = localhostShop();
    r.resultFile = dir.filePath(QStringLiteral("out.sql"));
    const QString script = dir.filePath(QStringLiteral("backup.sh"));
    ASSERT_EQ(writeScriptFile(script, BackupScript::text(tool, r, r.database)).outcome,
              ScriptWriteResult::Written);
    auto run = [&script](const char *status) {
        return std::system(("STATUS=" + QByteArray(status) + " /bin/sh '"
                            + QFile::encodeName(script) + "' >/dev/null 2>&1")
                               .constData());
    };
    QFile old(r.resultFile);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("last good backup\n");
    old.close();

    EXPECT_NE(run("2"), 0);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("last good backup\n"));
    old.close();
    EXPECT_EQ(
        QDir(dir.path()).entryList({ QStringLiteral(".out.sql*") }, QDir::Hidden | QDir::Files),
        QStringList());

    EXPECT_EQ(run("0"), 0);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("new\n"));
    old.close();
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(r.resultFile).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST(BackupScriptText, AdditionsBareValuesQuotedTabFolderNamed)
{
    DumpRequest r = localhostShop();
    r.entry.host = QStringLiteral("db host;'x");
    r.entry.password = QStringLiteral("p w'x;y");
    r.entry.port = QStringLiteral("3307");
    r.tabSeparated = true;
    r.database.clear();
    r.additions = QStringLiteral("--quick --opt");
    const QList<QByteArray> lines
        = BackupScript::text(QStringLiteral("/opt/my sql/dump"), r, QStringLiteral("All Databases"))
              .split('\n');
    ASSERT_EQ(lines.size(), 6); // four lines, the command, and what follows its line break
    EXPECT_EQ(lines[1], "# MySQL Backup Script for db host;'x.All Databases");
    EXPECT_EQ(lines[4],
              "MYSQL_PWD='p w'\\''x;y' '/opt/my sql/dump' --host='db host;'\\''x' --user='root' "
              "--port='3307' --add-drop-table --tab='/home/u/Documents' "
              "--result-file='/home/u/Documents/out.sql' --all-databases --quick --opt");
    EXPECT_EQ(lines[5], "");
}

TEST(BackupScriptText, ControlCharactersCannotEndTheCommentLine)
{
    DumpRequest r = localhostShop();
    r.entry.host = QStringLiteral("evil\rhost");
    r.database = QStringLiteral("shop\ntouch /tmp/owned\u2028x");
    const QByteArray text = BackupScript::text(QStringLiteral("/usr/bin/mysqldump"), r, r.database);
    // The name itself still reaches the tool whole: quoted, the shell reads the break inside it
    // as part of the word.
    EXPECT_EQ(
        text,
        "#!/bin/sh\n"
        "# MySQL Backup Script for evil?host.shop?touch /tmp/owned?x\n"
        "# Created by Veldry Manager\n"
        "\n"
        "umask 077; MYSQL_PWD='pw' '/usr/bin/mysqldump' --host='evil\rhost' --user='root' "
        "--add-drop-table --result-file='/home/u/Documents/.out.sql.partial' "
        "'shop\ntouch /tmp/owned\xe2\x80\xa8x'  && mv -f '/home/u/Documents/.out.sql.partial' "
        "'/home/u/Documents/out.sql' || { rm -f '/home/u/Documents/.out.sql.partial'; exit 1; }\n");
}

class ScriptFile : public testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    static unsigned mode(const QString &p)
    {
        struct stat st
        {
        };
        ::stat(QFile::encodeName(p).constData(), &st);
        return st.st_mode & 07777;
    }
};

TEST_F(ScriptFile, NewFileIsOwnerOnly)
{
    const auto result = writeScriptFile(path("new.sh"), "#!/bin/sh\n");
    EXPECT_EQ(result.outcome, ScriptWriteResult::Written);
    EXPECT_TRUE(result.modeSet);
    EXPECT_EQ(mode(path("new.sh")), 0700u);
}

TEST_F(ScriptFile, ExistingReadableFileIsMadeOwnerOnlyAndReplaced)
{
    QFile old(path("old.sh"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("a much longer old script that must not survive in part\n");
    old.close();
    ::chmod(QFile::encodeName(old.fileName()).constData(), 0666);
    EXPECT_EQ(writeScriptFile(old.fileName(), "new\n").outcome, ScriptWriteResult::Written);
    EXPECT_EQ(mode(old.fileName()), 0700u);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "new\n");
}

TEST_F(ScriptFile, FoldersAndMissingFoldersAreRefused)
{
    EXPECT_EQ(writeScriptFile(dir.path(), "x").outcome, ScriptWriteResult::NotOpened);
    EXPECT_EQ(writeScriptFile(path("missing/x.sh"), "x").outcome, ScriptWriteResult::NotOpened);
}

TEST_F(ScriptFile, AnotherUsersFileIsRefusedUntouched)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file to another user";
    QFile other(path("other.sh"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("theirs\n");
    other.close();
    ASSERT_EQ(::chown(QFile::encodeName(other.fileName()).constData(), 65534, 65534), 0);
    ::chmod(QFile::encodeName(other.fileName()).constData(), 0666);
    EXPECT_EQ(writeScriptFile(other.fileName(), "MYSQL_PWD='x'\n").outcome,
              ScriptWriteResult::NotOpened);
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), "theirs\n");
    EXPECT_EQ(mode(other.fileName()), 0666u);
}

} // namespace
