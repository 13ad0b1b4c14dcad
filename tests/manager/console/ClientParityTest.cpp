// Real scripts run through the console's own file loading and, side by side, through the standard
// command-line client: each server must receive the same statements (its general log) and end
// with the same content (a dump).

#include "console/SQLConsoleController.h"
#include "keyring/CredentialStore.h"
#include "shell/ManagerContext.h"
#include "shell/PreferenceKeys.h"
#include "db/ServerList.h"
#include "support/Sandbox.h"
#include "ui/ResultTextView.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace veldry::manager;
using veldry::manager::console::SQLConsoleController;

namespace {

constexpr auto User = "parity_run";
constexpr auto Password = "pw-parity_run";
const QString MysqlTest = QStringLiteral("/usr/share/mysql/mysql-test/main/");
const QString SandboxRest = QStringLiteral("/*M!999999 enable the sandbox mode */");

// What the console sends that the client sends otherwise, by design: plain /* */ comments (the
// client takes them out; the server reads /*! */ hints, which both send), "use x" as a statement
// (the client's own command sends the database alone), and the probe each console session begins
// with. The client sends what remains of the sandbox-mode line, which the server ignores; the
// console sends nothing for it.
QString withoutPlainComments(const QString &statement)
{
    QString out;
    QChar quote;
    for (qsizetype i = 0; i < statement.size(); ++i) {
        const QChar c = statement[i];
        if (!quote.isNull()) {
            out += c;
            if (c == u'\\' && quote != u'`' && i + 1 < statement.size())
                out += statement[++i];
            else if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"' || c == u'`') {
            quote = c;
            out += c;
        } else if (c == u'/' && statement.mid(i, 2) == u"/*" && statement.mid(i + 2, 1) != u"!"
                   && statement.mid(i + 2, 2) != u"M!") {
            const qsizetype close = statement.indexOf(u"*/", i + 2);
            i = close < 0 ? statement.size() : close + 1;
        } else {
            out += c;
        }
    }
    return out;
}

QString trimmedEnd(QString text)
{
    while (!text.isEmpty() && text.back().unicode() <= 0x20)
        text.chop(1);
    return text;
}

class ClientParity : public testing::Test
{
protected:
    void SetUp() override
    {
        sandbox = veldry::test::Sandbox::fromEnvironment();
        if (!sandbox)
            GTEST_SKIP() << "no sandbox server (run through scripts/test.sh)";
        if (QStandardPaths::findExecutable("mariadb").isEmpty()
            || !QFile::exists(MysqlTest + "mysql_delimiter.sql"))
            GTEST_SKIP() << "the mariadb client or mariadb-test-data is not installed";
        home = std::make_unique<veldry::test::ScratchHome>();
        veldry::prefs::PreferencesStore::resetShared();
        ManagerContext::setCredentials(std::make_unique<veldry::keyring::MemoryCredentialStore>());
        auto &store = ManagerContext::preferences();
        ServerList::registerDefaults(store);
        store.setMap(keys::LoginServerList, { { "0", sandbox->host } });
        store.setMap(keys::LoginUserList, { { "0", User } });
        store.setMap(keys::LoginDisplayNameList, { { "0", "Sandbox" } });
        store.setMap(keys::LoginPortList, { { "0", sandbox->port } });
        ASSERT_TRUE(store.flush());
        ASSERT_TRUE(sandbox->createAccount(User, Password));
        // The general log as a table, read back by account.
        oldLog = { sandbox->scalar("select @@global.general_log"),
                   sandbox->scalar("select @@global.log_output") };
        ASSERT_TRUE(sandbox->exec(
            { "set global log_output = 'FILE,TABLE'", "set global general_log = 1" }));
    }
    void TearDown() override
    {
        if (sandbox && !oldLog.isEmpty())
            sandbox->exec({ "set global general_log = " + oldLog[0],
                            "set global log_output = '" + oldLog[1] + "'",
                            "truncate table mysql.general_log" });
        ManagerContext::setCredentials(nullptr);
        veldry::prefs::PreferencesStore::resetShared();
    }

    QStringList connection(const QString &database) const
    {
        QStringList args { "--no-defaults",
                           "--protocol=TCP",
                           "-h",
                           sandbox->host,
                           "-P",
                           sandbox->port,
                           "-u",
                           User,
                           QStringLiteral("-p") + Password };
        if (!database.isEmpty())
            args << database;
        return args;
    }

    // What the server received from the run's account since the last call.
    QStringList received(bool console)
    {
        auto c = sandbox->connectRoot();
        EXPECT_TRUE(c->query("select command_type, argument from mysql.general_log where "
                             "user_host like 'parity\\_run[%' and command_type in "
                             "('Query', 'Init DB')"));
        auto result = c->storeResult();
        QStringList out;
        veldry::mysql::StoredResult::Row row;
        while (result && result->fetch(row)) {
            const QByteArray type = row.value(0).toByteArray();
            QString text = QString::fromUtf8(row.value(1).toByteArray());
            // The log writes the client's database name converted from the session's character
            // set, the console's statement as its bytes: the dump shows where statements ran.
            if (type == "Init DB")
                text = "use (database)";
            else if (console && text == "DO 0")
                continue; // the probe a console session begins with
            else if (!console && text == "SELECT DATABASE()")
                continue; // the client asks after its own "use"
            else if (!console && text.startsWith(SandboxRest)) {
                text = text.mid(SandboxRest.size()).trimmed();
                if (text.isEmpty())
                    continue;
            }
            if (console) {
                // Without its comments, the client's statement begins at its first word.
                text = withoutPlainComments(text).trimmed();
                if (text.isEmpty())
                    continue; // a comment alone, which the client does not send
                if (text.startsWith("use ", Qt::CaseInsensitive))
                    text = "use (database)";
            }
            out.append(trimmedEnd(text));
        }
        EXPECT_TRUE(c->query("truncate table mysql.general_log"));
        return out;
    }

    QByteArray dump(const QStringList &what)
    {
        QProcess p;
        p.start("mariadb-dump",
                connection({})
                    + QStringList { "--skip-dump-date", "--skip-comments", "--routines", "--events",
                                    "--triggers", "--hex-blob" }
                    + what);
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        // The times rows were written at (the sys schema's set_time) differ by the run.
        static const QRegularExpression when(
            QStringLiteral("'\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d'"));
        return QString::fromLatin1(p.readAllStandardOutput())
            .replace(when, QStringLiteral("'(time)'"))
            .toLatin1();
    }

    // Runs the file through the client from `folder` (where its relative sources are found).
    void runClient(const QString &file, const QString &database)
    {
        QProcess p;
        p.setWorkingDirectory(QFileInfo(file).absolutePath());
        p.setStandardInputFile(file);
        p.start("mariadb",
                connection(database)
                    + QStringList { "--default-character-set=utf8mb4", "--force" });
        ASSERT_TRUE(p.waitForFinished(120000));
    }

    QString runConsole(const QString &file, const QString &database)
    {
        SQLConsoleController window;
        EXPECT_TRUE(window.initWithServer("localhost"));
        window.findChild<QLineEdit *>("settingPassword")->setText(Password);
        window.findChild<QLineEdit *>("settingDatabase")->setText(database);
        window.findChild<QCheckBox *>("settingDisplayWhileExec")->setChecked(false);
        window.loadScriptsFrom({ file });
        EXPECT_TRUE(QMetaObject::invokeMethod(&window, "sqlRun"));
        const QString out = window.findChild<veldry::ui::ResultTextView *>("sqlResult")
                                ->property("plainText")
                                .toString();
        window.close();
        return out;
    }

    // Runs `file` both ways from the same starting point (`reset`), and compares.
    void compare(const QString &file,
                 const QString &database,
                 const QStringList &reset,
                 const QStringList &dumped)
    {
        SCOPED_TRACE(file.toStdString());
        ASSERT_TRUE(sandbox->exec(reset));
        received(false);
        runClient(file, database);
        const QStringList byClient = received(false);
        const QByteArray clientDump = dump(dumped);
        ASSERT_TRUE(sandbox->exec(reset));
        received(true);
        const QString output = runConsole(file, database);
        const QStringList byConsole = received(true);
        const QByteArray consoleDump = dump(dumped);
        ASSERT_FALSE(byClient.isEmpty());
        // The first difference, readable.
        for (qsizetype i = 0; i < qMin(byClient.size(), byConsole.size()); ++i) {
            if (byClient[i] != byConsole[i]) {
                ADD_FAILURE() << "statement " << i << " differs.\nclient:\n"
                              << byClient[i].toStdString() << "\nconsole:\n"
                              << byConsole[i].toStdString() << "\nconsole output ends:\n"
                              << output.right(1500).toStdString();
                break;
            }
        }
        EXPECT_EQ(byClient.size(), byConsole.size()) << output.right(1500).toStdString();
        if (clientDump != consoleDump) {
            const QString kept = dir.filePath(QFileInfo(file).fileName() + ".%1.dump");
            for (const auto &[name, data] :
                 { std::pair { "client", &clientDump }, std::pair { "console", &consoleDump } }) {
                QFile f(kept.arg(QLatin1String(name)));
                if (f.open(QIODevice::WriteOnly))
                    f.write(*data);
            }
            dir.setAutoRemove(false);
            ADD_FAILURE() << "the dumps differ; both are in " << dir.path().toStdString();
        }
    }

    std::optional<veldry::test::Sandbox> sandbox;
    std::unique_ptr<veldry::test::ScratchHome> home;
    QStringList oldLog;
    QTemporaryDir dir;
};

// The client's own test scripts: DELIMITER in all its forms (quoted, \d, in sourced files, with
// Windows line ends), and comments inside statements and stored programs.
TEST_F(ClientParity, TheClientsOwnTestScripts)
{
    ASSERT_TRUE(dir.isValid());
    // Laid out as the test suite runs them: sourced as ./main/... from the script's folder.
    ASSERT_TRUE(QDir(dir.path()).mkpath("main"));
    for (const char *name : { "mysql_delimiter_source.sql", "mysql_delimiter_19799.sql" })
        ASSERT_TRUE(QFile::copy(MysqlTest + name, dir.filePath(QStringLiteral("main/") + name)));
    const auto copy = [&](const QString &name, const QByteArray &from, const QByteArray &to) {
        QFile in(MysqlTest + name);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        QFile out(dir.filePath(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(in.readAll().replace(from, to));
    };
    copy("mysql_delimiter.sql", "use test//", "use parity_delim//");
    copy("mysql_comments.sql", "test.t1", "parity_cmt.t1");
    copy("delimiter_case_mdev_10728.sql", "", "");
    compare(dir.filePath("mysql_delimiter.sql"), "parity_delim",
            { "drop database if exists parity_delim", "create database parity_delim",
              "create table parity_delim.t1 (a int)", "insert into parity_delim.t1 values (1)" },
            { "parity_delim" });
    compare(dir.filePath("mysql_comments.sql"), "parity_cmt",
            { "drop database if exists parity_cmt", "create database parity_cmt" },
            { "parity_cmt" });
    compare(dir.filePath("delimiter_case_mdev_10728.sql"), "parity_cmt",
            { "drop database if exists parity_cmt", "create database parity_cmt" },
            { "parity_cmt" });
}

// Files of the server's test suite, reduced to plain SQL: its "--" commands are comment lines to
// both clients; the reduction takes out a second connection and turns the test tool's
// "DELIMITER x<old>" into the client's "DELIMITER x". Among them: text in koi8r and cp1251 bytes
// (also a database name), binary values in Latin-1 bytes, and scripts that set and clear
// NO_BACKSLASH_ESCAPES.
TEST_F(ClientParity, TheServersTestSuiteScripts)
{
    ASSERT_TRUE(dir.isValid());
    const auto reduce = [&](const QString &name, const QByteArray &database) {
        QFile in(MysqlTest + name + ".test");
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        QByteArray out;
        QByteArray terminator = ";";
        for (QByteArray line : in.readAll().split('\n')) {
            if (line.startsWith("connect ("))
                continue;
            if (line.toUpper().startsWith("DELIMITER ") && line.endsWith(terminator)) {
                line.chop(terminator.size());
                terminator = line.mid(10).trimmed();
            }
            if (line.toUpper() == "USE TEST;")
                line = "USE " + database + ";";
            out += line + '\n';
        }
        out.chop(1);
        const QString path = dir.filePath(name + ".sql");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(out);
        return path;
    };
    const QStringList reset { "drop database if exists parity_suite",
                              "create database parity_suite",
                              "drop user if exists mysqltest_32753@localhost" };
    for (const char *name : { "ctype_recoding", "binary", "sql_mode" })
        compare(reduce(name, "parity_suite"), "parity_suite", reset, { "parity_suite" });
    sandbox->exec({ "drop database parity_suite" });
}

// The server's own install scripts: the sys schema (DELIMITER-separated routines whose bodies
// must keep their lines) and the time zone test data.
TEST_F(ClientParity, TheServersInstallScripts)
{
    compare("/usr/share/mysql/mysql_sys_schema.sql", "", { "drop database if exists sys" },
            { "--databases", "sys" });
    const QString body = sandbox->scalar(
        "select routine_definition from information_schema.routines where routine_schema = 'sys' "
        "and routine_name = 'ps_setup_enable_thread'");
    EXPECT_GT(body.count(u'\n'), 5) << body.toStdString();
    const QStringList zones { "time_zone", "time_zone_name", "time_zone_transition",
                              "time_zone_transition_type", "time_zone_leap_second" };
    QStringList empty;
    for (const QString &t : zones)
        empty << "truncate table mysql." + t;
    compare("/usr/share/mysql/mysql_test_data_timezone.sql", "mysql", empty,
            QStringList { "mysql" } + zones);
    sandbox->exec(empty);
}

// Several statements in one text under another delimiter: the client sends "a; b//" as one
// text and the server runs each (an error stops the text there); result sets in between, and the
// session goes on in step after it.
TEST_F(ClientParity, SeveralStatementsInOneText)
{
    ASSERT_TRUE(dir.isValid());
    QFile script(dir.filePath("multi.sql"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("create table t (v int);\n"
                 "delimiter //\n"
                 "insert into t values (1); insert into t values (2)//\n"
                 "select 1; select 2//\n"
                 "insert into t values (3); select count(*) from t; insert into t values (4)//\n"
                 "insert into t values (5); insert into missing values (6); "
                 "insert into t values (7)//\n"
                 "set @a = 8; insert into t values (@a)//\n"
                 "delimiter ;\n"
                 "insert into t select count(*) + 100 from t;\n");
    script.close();
    compare(script.fileName(), "parity_multi",
            { "drop database if exists parity_multi", "create database parity_multi" },
            { "parity_multi" });
    EXPECT_EQ(sandbox->scalar("select group_concat(v order by v) from parity_multi.t"),
              "1,2,3,4,5,8,106");
    sandbox->exec({ "drop database parity_multi" });
}

// A dump written by the standard dump tool (it begins with the sandbox-mode line, writes binary
// values as they are and routines between DELIMITER lines) loads the same through the console.
TEST_F(ClientParity, ADumpOfTheStandardDumpTool)
{
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(sandbox->exec(
        { "drop database if exists parity_src", "create database parity_src",
          "create table parity_src.t (id int primary key, b varbinary(20), s text, "
          "l varchar(20) character set latin1)",
          "insert into parity_src.t values (1, 0xE5FF00275C0D0A, 'it''s\\na \\\\ b\\r\\n;', "
          "_latin1 0xE5E9), (2, null, '-- not a comment\\n# nor this', 'x')",
          "create view parity_src.v as select id,\n  s\nfrom parity_src.t",
          "create procedure parity_src.p(n int)\nbegin\n  -- counts\n  select count(*) from "
          "parity_src.t where id > n;\nend",
          "create trigger parity_src.tr before insert on parity_src.t for each row\n"
          "  set new.s = concat(new.s, ';')" }));
    QProcess p;
    p.setStandardOutputFile(dir.filePath("dump.sql"));
    p.start("mariadb-dump",
            connection({})
                + QStringList { "--routines", "--triggers", "--skip-dump-date", "parity_src" });
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0);
    QFile written(dir.filePath("dump.sql"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    ASSERT_TRUE(bytes.startsWith("/*M!999999\\- enable the sandbox mode */"));
    ASSERT_TRUE(bytes.contains("\xE5\xFF")); // the binary value, as it is
    compare(dir.filePath("dump.sql"), "parity_dst",
            { "drop database if exists parity_dst", "create database parity_dst" },
            { "parity_dst" });
    EXPECT_EQ(sandbox->scalar("select hex(b) from parity_dst.t where id = 1"), "E5FF00275C0D0A");
    sandbox->exec({ "drop database parity_src", "drop database parity_dst" });
}

} // namespace
