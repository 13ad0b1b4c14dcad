// A change chosen by the server's version, on a plain connection.
#include "db/VersionedChange.h"
#include "support/Sandbox.h"

#include <gtest/gtest.h>

using namespace veldry::manager;

// One table carries the whole test, so the order of the calls matters. The rename must leave it
// with column b, the empty choice must leave it standing, and the last call can drop it only
// because no earlier one did.
TEST(VersionedChange, TheChooserSeesTheServersVersionAndItsChoiceIsSent)
{
    SANDBOX_OR_SKIP(sb);
    ASSERT_TRUE(sb.exec({ "drop database if exists db_versioned", "create database db_versioned",
                          "create table db_versioned.t (a int)" }));
    auto c = sb.connectRoot("db_versioned");
    ASSERT_TRUE(c);
    QString seen;
    // The statement passed directly would drop the table, while the chosen one renames its column.
    // Finding column b afterwards therefore shows that the choice was sent in place of the
    // argument.
    auto outcome = db::runVersionedChange(*c, "drop table t", [&seen](const QString &version) {
        seen = version;
        return QStringLiteral("alter table t rename column a to b");
    });
    EXPECT_EQ(seen, sb.scalar("select version()"));
    EXPECT_TRUE(outcome.sent && outcome.ok) << outcome.error.toStdString();
    EXPECT_EQ(sb.scalar("select column_name from information_schema.columns where table_schema = "
                        "'db_versioned'"),
              "b");

    // An empty choice sends nothing.
    outcome = db::runVersionedChange(*c, "drop table t", [](const QString &) { return QString(); });
    // The count of one table below backs this up at the server: the drop passed as the argument
    // did not run either.
    EXPECT_FALSE(outcome.sent);
    EXPECT_EQ(sb.scalar("select count(*) from information_schema.tables where table_schema = "
                        "'db_versioned'"),
              "1");

    // A refusal is the server's text; a statement with a result leaves the connection usable.
    outcome = db::runVersionedChange(*c, "alter table t drop column missing");
    EXPECT_TRUE(outcome.sent);
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.error.contains("missing")) << outcome.error.toStdString();
    // This statement returns rows. Rows left unread would make the next command on the same
    // connection fail, which the drop below would show.
    outcome = db::runVersionedChange(*c, "show create table t");
    EXPECT_TRUE(outcome.sent && outcome.ok) << outcome.error.toStdString();
    outcome = db::runVersionedChange(*c, "drop table t");
    EXPECT_TRUE(outcome.ok) << outcome.error.toStdString();
    sb.exec({ "drop database db_versioned" });
}
