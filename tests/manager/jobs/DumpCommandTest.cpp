#include "jobs/DumpCommand.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace veldry::manager;
using namespace veldry::manager::jobs;

namespace {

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
    const struct
    {
        const char *port;
        bool hasPortArgument;
    } cases[] = { { "", false },    { "0", false },  { "3307", true }, { " 3307", true },
                  { "abc", false }, { "-5", false }, { "3307x", true } };
    for (const auto &c : cases) {
        const QStringList args = dumpArgumentList(request(QString::fromLatin1(c.port)));
        const bool has = args.contains(QStringLiteral("--port=") + QString::fromLatin1(c.port));
        EXPECT_EQ(has, c.hasPortArgument) << c.port;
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
    r.additions = QStringLiteral("--quick --opt");
    EXPECT_EQ(dumpArgumentList(r),
              (QStringList { "--host=db.example", "--user=backup", "--port=3307", "--force",
                             "--no-create-db", "--create-options", "--add-drop-table",
                             "--tab=/home/u/Documents", "--result-file=/home/u/Documents/out.sql",
                             "shop", "--quick --opt" }));
}

TEST(DumpArguments, DefaultsGiveAllDatabasesAndNoOptionWords)
{
    const QStringList args = dumpArgumentList(request(QString()));
    EXPECT_EQ(args,
              (QStringList { "--host=db.example", "--user=backup",
                             "--result-file=/home/u/Documents/out.sql", "--all-databases" }));
    EXPECT_FALSE(args.join(u' ').contains(QStringLiteral("secret")));
}

TEST(DumpArguments, TabFolderIsTheDumpFilesFolder)
{
    EXPECT_EQ(tabFolder(QStringLiteral("/var/backups/db/out.sql")),
              QStringLiteral("/var/backups/db"));
    EXPECT_EQ(tabFolder(QStringLiteral("/out.sql")), QStringLiteral("/"));
}

TEST(DumpArguments, NamesThatReadAsOptions)
{
    EXPECT_TRUE(databaseNameIsOption(QStringLiteral("--all-databases")));
    EXPECT_TRUE(databaseNameIsOption(QStringLiteral("-x")));
    EXPECT_FALSE(databaseNameIsOption(QStringLiteral("shop-2")));
    EXPECT_FALSE(databaseNameIsOption(QString()));
}

TEST(ExpandTilde, HomeFoldersAndPathsLeftAlone)
{
    const QString home = QDir::homePath();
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
