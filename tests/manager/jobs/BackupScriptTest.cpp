#include "jobs/BackupScript.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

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
    r.socket = QStringLiteral("/run/mysqld/mysqld.sock");
    return r;
}

QByteArray scriptText(const QString &tool, const DumpRequest &r, const QString &title)
{
    QString error;
    const std::optional<QByteArray> text = BackupScript::text(tool, r, title, &error);
    EXPECT_TRUE(text) << qPrintable(error);
    return text.value_or(QByteArray());
}

// What every plain dump's command line holds around the tool's own arguments.
const QByteArray Prologue
    = "umask 077; p='/home/u/Documents/out.sql'; f=$(readlink -f -- \"$p\") && "
      "d=$(readlink -f -- \"$(dirname -- \"$p\")\") || { echo \"$p: its folder cannot be "
      "reached; no backup written\" >&2; exit 1; }; "
      "[ \"$f\" = \"${d%/}/${p##*/}\" ] || { [ -L \"$p\" ] && "
      "case $(stat -c %u -- \"$p\") in 0|\"$(id -u)\") ;; *) false ;; esac; } "
      "|| { echo \"$p: a symbolic link that another user made; not followed, "
      "no backup written\" >&2; exit 1; }; "
      "t=$(mktemp -u -- \"${f%/*}/.${f##*/}.XXXXXX\") "
      "&& set -C && exec 3>\"$t\" && set +C || exit 1; "
      "trap '[ -z \"$t\" ] || rm -f -- \"$t\"' EXIT; trap 'exit 129' HUP; "
      "trap 'exit 130' INT; trap 'exit 143' TERM; ";
const QByteArray Epilogue
    = " || exit; [ /dev/fd/3 -ef \"$t\" ] || { echo \"$t: replaced while the dump ran; "
      "no backup written\" >&2; exit 1; }; mv -f -T -- \"$t\" \"$f\" && t=\n";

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
    const QByteArray text
        = scriptText(QStringLiteral("/usr/bin/mysqldump"), localhostShop(), QStringLiteral("shop"));
    EXPECT_EQ(text,
              "#!/bin/sh\n"
              "# MySQL Backup Script for localhost.shop\n"
              "# Created by Veldry Manager\n"
              "\n" + Prologue
                  + "MYSQL_PWD='pw' '/usr/bin/mysqldump' --host='localhost' --user='root' "
                    "--protocol=socket --socket='/run/mysqld/mysqld.sock' --add-drop-table "
                    "--result-file=/dev/fd/3 --databases 'shop'"
                  + Epilogue);
}

TEST(BackupScriptText, AdditionsAreQuotedWordsValuesQuotedTabFolderNamed)
{
    DumpRequest r = localhostShop();
    r.entry.host = QStringLiteral("db host;'x");
    r.entry.password = QStringLiteral("p w'x;y");
    r.entry.port = QStringLiteral("3307");
    r.tabSeparated = true;
    r.database.clear();
    r.additions = QStringLiteral("--quick --opt --where=\"id > 5\"");
    const QList<QByteArray> lines
        = scriptText(QStringLiteral("/opt/my sql/dump"), r, QStringLiteral("All Databases"))
              .split('\n');
    ASSERT_EQ(lines.size(), 6); // four lines, the command, and what follows its line break
    EXPECT_EQ(lines[1], "# MySQL Backup Script for db host;'x.All Databases");
    EXPECT_EQ(lines[4],
              "t=$(mktemp -u -- '/home/u/Documents/.out.sql.XXXXXX') "
              "&& set -C && exec 3>\"$t\" && set +C || exit 1; "
              "trap '[ -z \"$t\" ] || rm -f -- \"$t\"' EXIT; trap 'exit 129' HUP; "
              "trap 'exit 130' INT; trap 'exit 143' TERM; "
              "MYSQL_PWD='p w'\\''x;y' '/opt/my sql/dump' --host='db host;'\\''x' --user='root' "
              "--port='3307' --add-drop-table --tab='/home/u/Documents' --result-file=/dev/fd/3 "
              "--all-databases '--quick' '--opt' '--where=id > 5'");
    EXPECT_EQ(lines[5], "");
}

TEST(BackupScriptText, AnOpenQuoteWritesNoScript)
{
    DumpRequest r = localhostShop();
    r.additions = QStringLiteral("--where='id > 5");
    QString error;
    EXPECT_FALSE(BackupScript::text(QStringLiteral("/usr/bin/mysqldump"), r, r.database, &error));
    EXPECT_TRUE(error.contains("never closed")) << qPrintable(error);
}

TEST(BackupScriptText, ControlCharactersCannotEndTheCommentLine)
{
    DumpRequest r = localhostShop();
    r.entry.host = QStringLiteral("evil\rhost");
    r.database = QStringLiteral("shop\ntouch /tmp/owned\u2028x");
    const QByteArray text = scriptText(QStringLiteral("/usr/bin/mysqldump"), r, r.database);
    // The name itself still reaches the tool whole: quoted, the shell reads the break inside it
    // as part of the word.
    EXPECT_EQ(text,
              "#!/bin/sh\n"
              "# MySQL Backup Script for evil?host.shop?touch /tmp/owned?x\n"
              "# Created by Veldry Manager\n"
              "\n" + Prologue
                  + "MYSQL_PWD='pw' '/usr/bin/mysqldump' --host='evil\rhost' --user='root' "
                    "--add-drop-table --result-file=/dev/fd/3 --databases "
                    "'shop\ntouch /tmp/owned\xe2\x80\xa8x'"
                  + Epilogue);
}

// The scripts as cron runs them, under both shells a user's /bin/sh may be, with a stand-in dump
// tool that empties its result file first, as the real one does, writes "new", records its
// arguments one a line and ends with $STATUS (after $SLEEP seconds).
class ScriptRun : public testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        if (!QFile::exists(QLatin1String(GetParam())))
            GTEST_SKIP() << GetParam() << " is not installed";
        QFile f(tool());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // With $SWAP set, it first plays another member of the folder's group, who swaps every
        // temporary file there for a link to $SWAP.
        f.write("#!/bin/sh\nfor a; do case $a in --result-file=*) out=${a#--result-file=};; "
                "esac; done\n"
                "[ -z \"$SWAP\" ] || for x in \""
                + QFile::encodeName(dir.path())
                + "\"/.out.sql.??????; do rm -f \"$x\"; ln -s \"$SWAP\" \"$x\"; done\n"
                  ": > \"$out\"; echo new > \"$out\"; printf '%s\\n' \"$@\" > \""
                + QFile::encodeName(dir.filePath("args"))
                + "\"\n"
                  "[ -z \"$SLEEP\" ] || sleep \"$SLEEP\"\n"
                  "exit ${STATUS:-0}\n");
        f.close();
        ASSERT_TRUE(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        request = localhostShop();
        request.resultFile = path("out.sql");
        write(request.resultFile, "last good backup\n");
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    QString tool() const { return path(QStringLiteral("dump")); }
    static void write(const QString &file, const QByteArray &content)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    static QByteArray read(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }
    QString script()
    {
        const QString file = path(QStringLiteral("backup.sh"));
        const ScriptWriteResult written
            = writeScriptFile(file, scriptText(tool(), request, request.database));
        EXPECT_EQ(written.outcome, ScriptWriteResult::Written);
        return file;
    }
    QProcessEnvironment environment(const QString &status, const QString &sleep = {}) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("STATUS", status);
        env.insert("SLEEP", sleep);
        env.insert("SWAP", swap);
        return env;
    }
    // The script's exit status (-1: not ended normally).
    int run(const QString &file, const QString &status = "0")
    {
        QProcess sh;
        sh.setProcessEnvironment(environment(status));
        sh.start(QLatin1String(GetParam()), { file });
        if (!sh.waitForFinished(30000) || sh.exitStatus() != QProcess::NormalExit)
            return -1;
        return sh.exitCode();
    }
    QStringList arguments() const
    {
        QString text = QString::fromUtf8(read(dir.filePath("args")));
        text.chop(1);
        return text.split(u'\n');
    }
    // Everything in the folder but the tool, its record and the script: the dump file and any
    // temporary file left behind.
    QStringList leftovers() const
    {
        QStringList names
            = QDir(dir.path())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const char *mine : { "dump", "args", "backup.sh" })
            names.removeAll(QLatin1String(mine));
        return names;
    }

    QTemporaryDir dir;
    DumpRequest request;
    QString swap;
};

TEST_P(ScriptRun, AFailedRunKeepsTheLastBackupAndEndsWithTheToolsStatus)
{
    const QString file = script();
    EXPECT_EQ(run(file, "2"), 2);
    EXPECT_EQ(read(request.resultFile), "last good backup\n");
    EXPECT_EQ(leftovers(), QStringList { "out.sql" });

    EXPECT_EQ(run(file, "0"), 0);
    EXPECT_EQ(read(request.resultFile), "new\n");
    EXPECT_EQ(leftovers(), QStringList { "out.sql" });
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(request.resultFile).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
    // The tool wrote into the fresh file the script holds open, never into a name.
    EXPECT_EQ(arguments().filter("--result-file="), QStringList { "--result-file=/dev/fd/3" });
}

TEST_P(ScriptRun, ATerminatedRunLeavesNoTemporaryFile)
{
    const QString file = script();
    QProcess sh;
    sh.setProcessEnvironment(environment("0", "1"));
    sh.start(QLatin1String(GetParam()), { file });
    ASSERT_TRUE(sh.waitForStarted());
    QTest::qWait(300);
    sh.terminate();
    ASSERT_TRUE(sh.waitForFinished(10000));
    EXPECT_EQ(sh.exitCode(), 143);
    EXPECT_EQ(read(request.resultFile), "last good backup\n");
    EXPECT_EQ(leftovers(), QStringList { "out.sql" });
}

// Another member of a group that may write the folder plants links where a fixed temporary name
// would be: neither a failed nor a good run writes through them.
TEST_P(ScriptRun, LinksPlantedInTheFolderAreNeverWrittenThrough)
{
    const QString victim = path("victim");
    write(victim, "root's file\n");
    const QStringList planted { ".out.sql.partial", ".out.sql.tmp", "out.sql.partial" };
    for (const QString &name : planted)
        ASSERT_TRUE(QFile::link(victim, path(name)));
    const QString file = script();
    EXPECT_EQ(run(file, "1"), 1);
    EXPECT_EQ(read(victim), "root's file\n");
    EXPECT_EQ(run(file, "0"), 0);
    EXPECT_EQ(read(victim), "root's file\n");
    EXPECT_EQ(read(request.resultFile), "new\n");
    for (const QString &name : planted)
        EXPECT_EQ(QFileInfo(path(name)).symLinkTarget(), victim) << qPrintable(name);
}

// A dump folder that is gone (an unmounted backup disk's subfolder, a renamed folder): the run
// fails, and says why in cron's mail instead of ending with status 1 and no word.
TEST_P(ScriptRun, AFolderThatIsGoneIsNamedAsTheReason)
{
    request.resultFile = path("gone/out.sql");
    const QString file = script();
    QProcess sh;
    sh.setProcessEnvironment(environment("0"));
    sh.start(QLatin1String(GetParam()), { file });
    ASSERT_TRUE(sh.waitForFinished(30000));
    EXPECT_EQ(sh.exitCode(), 1);
    EXPECT_EQ(sh.readAllStandardError(),
              QFile::encodeName(request.resultFile)
                      + ": its folder cannot be reached; no backup written\n");
    EXPECT_FALSE(QFile::exists(path("args"))) << "the tool ran";
}

// A member of the folder's group who may remove the user's files there swaps the fresh temporary
// file for a link while the tool runs: the tool still writes into the file the script made, the
// link's target stays as it was, and the run fails with the last good backup in place.
TEST_P(ScriptRun, ATemporaryFileSwappedForALinkIsNeverWrittenThrough)
{
    const QString victim = path("victim");
    write(victim, "root's file\n");
    swap = victim;
    for (const bool tabSeparated : { false, true }) {
        request.tabSeparated = tabSeparated;
        const QString file = script();
        EXPECT_EQ(run(file, "0"), tabSeparated ? 0 : 1) << tabSeparated;
        EXPECT_EQ(read(victim), "root's file\n") << tabSeparated;
        EXPECT_EQ(read(request.resultFile), "last good backup\n") << tabSeparated;
        EXPECT_EQ(leftovers(), (QStringList { "out.sql", "victim" })) << tabSeparated;
    }
}

// What the user types after the options is words for the tool, never shell syntax: a comment
// sign, a command separator, a command substitution cannot switch the guard off.
TEST_P(ScriptRun, FurtherArgumentsAreWordsForTheToolOnly)
{
    const struct
    {
        const char *additions;
        QStringList words;
    } cases[] = {
        { "--skip-comments # nightly", { "--skip-comments", "#", "nightly" } },
        { "--quick; echo done", { "--quick;", "echo", "done" } },
        { "$(touch owned) `touch owned` --where=\"id > 5\"",
          { "$(touch", "owned)", "`touch", "owned`", "--where=id > 5" } },
    };
    for (const auto &c : cases) {
        request.additions = QString::fromUtf8(c.additions);
        write(request.resultFile, "last good backup\n");
        const QString file = script();
        EXPECT_EQ(run(file, "7"), 7) << c.additions;
        EXPECT_EQ(read(request.resultFile), "last good backup\n") << c.additions;
        EXPECT_EQ(leftovers(), QStringList { "out.sql" }) << c.additions;
        const QStringList args = arguments();
        EXPECT_EQ(args.mid(args.size() - c.words.size()), c.words) << c.additions;
        EXPECT_FALSE(QFile::exists(path("owned"))) << c.additions;
        EXPECT_FALSE(QFile::exists(QDir::current().filePath("owned"))) << c.additions;
    }
}

// A dump file that is a link stays one, and each run writes where it points, as the window does.
TEST_P(ScriptRun, ALinkedDumpFileStaysALinkAndItsTargetTakesTheDump)
{
    ASSERT_TRUE(QDir(dir.path()).mkpath("disk"));
    const QString real = path("disk/real.sql");
    write(real, "old real\n");
    QFile::remove(request.resultFile);
    ASSERT_TRUE(QFile::link(real, request.resultFile));
    const QString file = script();
    EXPECT_EQ(run(file, "3"), 3);
    EXPECT_EQ(read(real), "old real\n");
    EXPECT_EQ(run(file, "0"), 0);
    EXPECT_EQ(QFileInfo(request.resultFile).symLinkTarget(), real);
    EXPECT_EQ(read(real), "new\n");
    EXPECT_EQ(QDir(path("disk")).entryList(QDir::Files | QDir::Hidden), QStringList { "real.sql" });
}

TEST_P(ScriptRun, TabSeparatedKindDropsItsResultFile)
{
    request.tabSeparated = true;
    const QString file = script();
    EXPECT_EQ(run(file, "0"), 0);
    EXPECT_EQ(run(file, "4"), 4);
    EXPECT_EQ(read(request.resultFile), "last good backup\n");
    EXPECT_EQ(leftovers(), QStringList { "out.sql" });
}

INSTANTIATE_TEST_SUITE_P(Shells,
                         ScriptRun,
                         testing::Values("/bin/sh", "/bin/bash"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return QFileInfo(QLatin1String(info.param)).fileName().toStdString();
                         });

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

// The script name in a folder others may write, replaced by another user with a link to a file
// this user may write (root's, for root): saving the script over that name writes nothing there.
// A link this user made is written through.
TEST_F(ScriptFile, ALinkAnotherUserMadeIsNotWrittenThrough)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a link of another user needs root";
    QFile victim(path("shadow"));
    ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
    victim.write("root:x:1:\n");
    victim.close();
    ASSERT_TRUE(QFile::link(victim.fileName(), path("nightly.sh")));
    ASSERT_EQ(::lchown(QFile::encodeName(path("nightly.sh")).constData(), 12345, 12345), 0);
    const auto result = writeScriptFile(path("nightly.sh"), "MYSQL_PWD='x'\n");
    EXPECT_EQ(result.outcome, ScriptWriteResult::NotOpened);
    EXPECT_FALSE(result.error.isEmpty());
    ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
    EXPECT_EQ(victim.readAll(), "root:x:1:\n");
    victim.close();
    EXPECT_EQ(mode(victim.fileName()), 0644u);

    ASSERT_EQ(::lchown(QFile::encodeName(path("nightly.sh")).constData(), 0, 0), 0);
    EXPECT_EQ(writeScriptFile(path("nightly.sh"), "new\n").outcome, ScriptWriteResult::Written);
    ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
    EXPECT_EQ(victim.readAll(), "new\n");
}

} // namespace
