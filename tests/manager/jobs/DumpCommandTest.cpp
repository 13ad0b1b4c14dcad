/*
 * Checks how a dump request is turned into the arguments of the dump tool, and the small helpers
 * around that: the socket to use, the folder for tab-separated output, the splitting of the user's
 * further arguments and the expansion of a tilde. Most tests start from one minimal request,
 * change a few fields and compare the argument list, whose order counts as part of the result. The
 * helpers are called directly, and no dump is run.
 */
#include "jobs/DumpCommand.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace veldry::manager;
using namespace veldry::manager::jobs;

namespace {

// Sets only the connection entry and the dump file; everything else keeps its default, so a test
// shows the effect of just the fields it changes. The entry is filled by position and depends on
// the order of its members.
DumpRequest request(const QString &port = QStringLiteral("3306"))
{
    DumpRequest r;
    r.entry = { QStringLiteral("db.example"), QStringLiteral("backup"), QStringLiteral("secret"),
                QStringLiteral("Example"), port };
    r.resultFile = QStringLiteral("/home/u/Documents/out.sql");
    return r;
}

TEST(DumpArguments, PortArgumentOnlyForANumberAboveZero)
{
    // A port counts when the text begins with a number above zero, after any blanks: " 3307" and
    // "3307x" pass, "abc" and "-5" do not.
    const struct
    {
        const char *port;
        bool hasPortArgument;
    } cases[] = { { "", false },    { "0", false },  { "3307", true }, { " 3307", true },
                  { "abc", false }, { "-5", false }, { "3307x", true } };
    for (const auto &c : cases) {
        const QStringList args = dumpArgumentList(request(QString::fromLatin1(c.port)));
        // The port is passed on exactly as entered, so "3307x" gives "--port=3307x" and not
        // "--port=3307".
        const bool has = args.contains(QStringLiteral("--port=") + QString::fromLatin1(c.port));
        EXPECT_EQ(has, c.hasPortArgument) << c.port;
        // Also catches a port argument with some other value, which the exact comparison above
        // would miss.
        EXPECT_EQ(args.filter(QStringLiteral("--port")).size(), c.hasPortArgument ? 1 : 0)
            << c.port;
    }
}

TEST(DumpArguments, EveryOptionInTheOrderOfTheTable)
{
    DumpRequest r = request(QStringLiteral("3307"));
    r.continueOnError = true;
    r.createDatabase = false;
    r.mysqlSpecificCommands = true;
    r.dropTable = true;
    r.tabSeparated = true;
    r.database = QStringLiteral("shop");
    // Stays one argument in this list; splitting it into words is the job of additionWords().
    r.additions = QStringLiteral("--quick --opt");
    EXPECT_EQ(dumpArgumentList(r),
              (QStringList { "--host=db.example", "--user=backup", "--port=3307", "--force",
                             "--no-create-db", "--create-options", "--add-drop-table",
                             "--tab=/home/u/Documents", "--result-file=/home/u/Documents/out.sql",
                             "shop", "--quick --opt" }));
}

// The window's connection reaches "localhost" (and the empty host) through the client library's
// socket; given "localhost" and a port, the dump tool would go over TCP to another server.
TEST(DumpArguments, LocalHostsGoThroughTheLibrarysSocket)
{
    const struct
    {
        const char *host;
        bool socket;
    } cases[]
        = { { "localhost", true }, { "", true }, { "127.0.0.1", false }, { "db.example", false } };
    for (const auto &c : cases) {
        DumpRequest r = request(QStringLiteral("3306"));
        r.entry.host = QString::fromLatin1(c.host);
        r.socket = QStringLiteral("/run/sandbox/mysqld.sock");
        const QStringList args = dumpArgumentList(r);
        EXPECT_EQ(args.contains("--protocol=socket"), c.socket) << c.host;
        EXPECT_EQ(args.contains("--socket=/run/sandbox/mysqld.sock"), c.socket) << c.host;
        // The port stays in the list even beside the socket arguments.
        EXPECT_TRUE(args.contains("--port=3306")) << c.host;
    }
}

TEST(DumpArguments, LibrarySocketFromTheEnvironmentElseItsDefault)
{
    // Kept so that the end of the test can put the environment back for the tests after it.
    const QByteArray mysql = qgetenv("MYSQL_UNIX_PORT");
    const QByteArray mariadb = qgetenv("MARIADB_UNIX_PORT");
    qputenv("MYSQL_UNIX_PORT", "/a/mysql.sock");
    qputenv("MARIADB_UNIX_PORT", "/b/mariadb.sock");
    // Both variables are set at this point, so this also fixes which of them wins.
    EXPECT_EQ(clientLibrarySocket(), "/a/mysql.sock");
    qunsetenv("MYSQL_UNIX_PORT");
    EXPECT_EQ(clientLibrarySocket(), "/b/mariadb.sock");
    qunsetenv("MARIADB_UNIX_PORT");
    EXPECT_EQ(clientLibrarySocket(), "/run/mysqld/mysqld.sock"); // Debian's library
    // Both variables are unset by now, so only values that were not empty need restoring. The
    // checks above are non-fatal, so this runs even when one of them fails.
    for (const auto &[name, value] :
         { std::pair { "MYSQL_UNIX_PORT", mysql }, std::pair { "MARIADB_UNIX_PORT", mariadb } })
        if (!value.isEmpty())
            qputenv(name, value);
}

// With "Create databases: YES" a single database is named with --databases, so the dump holds
// CREATE DATABASE and USE and loads into a server that lacks it.
TEST(DumpArguments, OneDatabaseIsNamedWithDatabasesWhenItIsToBeCreated)
{
    DumpRequest r = request(QString());
    r.database = QStringLiteral("sys");
    // Skips the host and user arguments; the empty port adds none, so the rest begins at index 2.
    EXPECT_EQ(dumpArgumentList(r).mid(2),
              (QStringList { "--result-file=/home/u/Documents/out.sql", "--databases", "sys" }));
    r.createDatabase = false;
    EXPECT_EQ(dumpArgumentList(r).mid(2),
              (QStringList { "--no-create-db", "--result-file=/home/u/Documents/out.sql", "sys" }));
    r.createDatabase = true;
    r.tabSeparated = true; // refused by the tool together with --databases
    EXPECT_EQ(dumpArgumentList(r).mid(2),
              (QStringList { "--tab=/home/u/Documents", "--result-file=/home/u/Documents/out.sql",
                             "sys" }));
}

TEST(DumpArguments, DefaultsGiveAllDatabasesAndNoOptionWords)
{
    const QStringList args = dumpArgumentList(request(QString()));
    EXPECT_EQ(args,
              (QStringList { "--host=db.example", "--user=backup",
                             "--result-file=/home/u/Documents/out.sql", "--all-databases" }));
    // The password of the entry must not appear anywhere on the command line.
    EXPECT_FALSE(args.join(u' ').contains(QStringLiteral("secret")));
}

TEST(DumpArguments, TabFolderIsTheDumpFilesFolder)
{
    EXPECT_EQ(tabFolder(QStringLiteral("/var/backups/db/out.sql")),
              QStringLiteral("/var/backups/db"));
    // A file directly below the root gives "/" and not an empty folder.
    EXPECT_EQ(tabFolder(QStringLiteral("/out.sql")), QStringLiteral("/"));
}

TEST(DumpArguments, NamesThatReadAsOptions)
{
    EXPECT_TRUE(databaseNameIsOption(QStringLiteral("--all-databases")));
    EXPECT_TRUE(databaseNameIsOption(QStringLiteral("-x")));
    // Only a dash at the front makes a name read as an option; one further in does not, and
    // neither does an empty name.
    EXPECT_FALSE(databaseNameIsOption(QStringLiteral("shop-2")));
    EXPECT_FALSE(databaseNameIsOption(QString()));
}

// The further arguments as the shell would split them, but nothing in them is shell syntax.
TEST(AdditionWords, SplitAsTheShellSplitsNothingExpanded)
{
    // Quotes and backslashes group as in the shell. Outside quotes a backslash keeps a blank in
    // the word, within double quotes it escapes a quote but stays in front of an "x", and within
    // single quotes it is plain text. An empty pair of quotes makes an empty word, and a backslash
    // at the very end is kept. "#", ";", "$" and backticks are ordinary characters.
    const struct
    {
        const char *text;
        QStringList words;
    } cases[] = {
        { "", {} },
        { "  \t ", {} },
        { "--quick --opt", { "--quick", "--opt" } },
        { "  --quick\t\t--opt  ", { "--quick", "--opt" } },
        { "--where=\"id > 5\"", { "--where=id > 5" } },
        { "--where='name = \"x\"'", { "--where=name = \"x\"" } },
        { "--skip-comments # nightly", { "--skip-comments", "#", "nightly" } },
        { "--quick; echo done", { "--quick;", "echo", "done" } },
        { "$(touch owned) `id` \"$HOME\"", { "$(touch", "owned)", "`id`", "$HOME" } },
        { "a\\ b \"c\\\"d\\x\" 'e\\f'", { "a b", "c\"d\\x", "e\\f" } },
        { "'' \"\" x''y", { "", "", "xy" } },
        { "end\\", { "end\\" } },
    };
    for (const auto &c : cases) {
        QString error;
        const auto words = additionWords(QString::fromUtf8(c.text), &error);
        // Fatal, because the result is dereferenced next. Blank text is no error: it gives an
        // empty list, not a missing one.
        ASSERT_TRUE(words) << c.text;
        EXPECT_EQ(*words, c.words) << c.text;
    }
    // In the last text the second quote is escaped, so the first is never closed; in the third the
    // single quotes are complete and only the double quote is open.
    for (const char *open : { "--where='x", "--where=\"x", "'a' \"b", "\"a\\\"" }) {
        QString error;
        EXPECT_FALSE(additionWords(QString::fromUtf8(open), &error)) << open;
        EXPECT_TRUE(error.contains("never closed")) << open;
    }
}

TEST(ExpandTilde, HomeFoldersAndPathsLeftAlone)
{
    const QString home = QDir::homePath();
    // A tilde counts only at the front, alone or with a user's name. An unknown user's path stays
    // as it is, and the "~root" case expects that account's home to be /root.
    const struct
    {
        QString in, out;
    } cases[] = {
        { "~/Documents/out.sql", home + "/Documents/out.sql" },
        { "~", home },
        { "~/", home + "/" },
        { "~root/x.sql", "/root/x.sql" },
        { "~no-such-user-here/x.sql", "~no-such-user-here/x.sql" },
        { "/var/x~/out.sql", "/var/x~/out.sql" },
        { "out.sql", "out.sql" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(expandTilde(c.in), c.out) << qPrintable(c.in);
}

} // namespace

// The entry's socket and TLS fields reach the dump tool as the connection's own options do.
TEST(DumpArguments, SocketAndTlsOfTheEntry)
{
    // A client certificate brings "--ssl" even without a security setting, whereas a CA alone does
    // not. Checking the CA without naming one falls back to the system's certificate folder, and
    // only "verify-identity" adds the check of the server's name.
    const struct
    {
        const char *name;
        const char *security;
        bool ca, cert;
        QStringList tls; // the arguments between the connection's and the dump's own
    } cases[] = {
        { "default", "", false, false, {} },
        { "defaultWithCa", "", true, false, { "--ssl-ca=/etc/ca.pem" } },
        { "certificateEncrypts", "", false, true,
          { "--ssl", "--ssl-cert=/home/u/c.pem", "--ssl-key=/home/u/k.pem" } },
        { "required", "required", false, false, { "--ssl" } },
        { "caChecked", "verify-ca", true, false, { "--ssl", "--ssl-ca=/etc/ca.pem" } },
        { "caCheckWithTheSystemsCas", "verify-ca", false, false,
          { "--ssl", "--ssl-capath=/etc/ssl/certs" } },
        { "identity", "verify-identity", true, true,
          { "--ssl", "--ssl-ca=/etc/ca.pem", "--ssl-cert=/home/u/c.pem", "--ssl-key=/home/u/k.pem",
            "--ssl-verify-server-cert" } },
    };
    for (const auto &c : cases) {
        DumpRequest r = request(QStringLiteral("3306"));
        r.entry.tls = QString::fromLatin1(c.security);
        if (c.ca)
            r.entry.tlsCa = QStringLiteral("/etc/ca.pem");
        if (c.cert) {
            r.entry.tlsCert = QStringLiteral("/home/u/c.pem");
            r.entry.tlsKey = QStringLiteral("/home/u/k.pem");
        }
        const QStringList args = dumpArgumentList(r);
        // Cuts out what stands between the port and the dump file. For "required" the host, user
        // and port are at 0 to 2, "--ssl" at 3 and the file at 4, so the slice is the one argument
        // at 3.
        const qsizetype first = args.indexOf("--port=3306") + 1;
        const qsizetype end = args.indexOf("--result-file=/home/u/Documents/out.sql");
        EXPECT_EQ(args.mid(first, end - first), c.tls) << c.name;
        EXPECT_FALSE(args.join(u' ').contains("secret")) << c.name;
    }

    // The entry's own socket for "localhost"; the client library's when it has none.
    DumpRequest local = request(QString());
    local.entry.host = QStringLiteral("localhost");
    local.entry.socket = QStringLiteral("/run/other/mysqld.sock");
    EXPECT_EQ(dumpSocket(local.entry), "/run/other/mysqld.sock");
    // With its own socket cleared, the entry falls back to whatever the client library would use
    // in this environment, so the expected value is computed and not written out.
    local.entry.socket.clear();
    EXPECT_EQ(dumpSocket(local.entry), clientLibrarySocket());
}
