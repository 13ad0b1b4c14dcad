// The column catalogue's pure readers: defaults, kept options and what a server version offers.
#include "db/ColumnCatalogue.h"

#include <gtest/gtest.h>
#include <optional>
#include <ostream>

// GoogleTest finds PrintTo by argument-dependent lookup, so the function has to live in the
// namespace of QString. That is the global one unless Qt was built with a namespace of its own,
// and the macros cover both.
QT_BEGIN_NAMESPACE
// Readable failures: texts as texts.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

using namespace veldry::manager::db;

TEST(ColumnCatalogue, DefaultsFromTheCatalogue)
{
    // reported is the default as the catalogue gives it, with nullopt for a column that has none.
    // quoted says whether the server puts literal defaults in quotes, which decides how a bare
    // text is to be understood.
    struct Case
    {
        std::optional<QString> reported;
        const char *extra, *type;
        bool quoted;
        ColumnDefault expected;
    };
    const std::optional<QString> none;
    // An empty text default is expected as the expression '' because an empty text without the
    // flag already means that there is no default. With bare defaults the type and the extra
    // column decide: CURRENT_TIMESTAMP is an expression on a timestamp but plain text on a
    // varchar(20).
    const Case cases[] = {
        // MariaDB: texts in quotes, expressions bare.
        { "current_timestamp()", "", "datetime", true, { "current_timestamp()", true } },
        { "'current_timestamp()'", "", "varchar(30)", true, { "current_timestamp()", false } },
        { "'it''s a\\\\b\\n'", "", "varchar(30)", true, { "it's a\\b\n", false } },
        { "5", "", "int(11)", true, { "5", false } },
        { "-1.5e3", "", "double", true, { "-1.5e3", false } },
        { "b'1'", "", "bit(2)", true, { "b'1'", true } },
        { "(1 + 1)", "", "int(11)", true, { "(1 + 1)", true } },
        { "''", "", "varchar(5)", true, { "''", true } },
        { "'NULL'", "", "varchar(5)", true, { "NULL", false } },
        { "NULL", "", "varchar(5)", true, {} },
        { none, "", "int(11)", true, {} },
        // Servers that write every default bare.
        { "CURRENT_TIMESTAMP",
          "DEFAULT_GENERATED",
          "timestamp",
          false,
          { "CURRENT_TIMESTAMP", true } },
        { "CURRENT_TIMESTAMP",
          "on update CURRENT_TIMESTAMP",
          "timestamp",
          false,
          { "CURRENT_TIMESTAMP", true } },
        { "CURRENT_TIMESTAMP", "", "varchar(20)", false, { "CURRENT_TIMESTAMP", false } },
        { "rand()", "DEFAULT_GENERATED", "double", false, { "rand()", true } },
        { "abc", "", "varchar(5)", false, { "abc", false } },
        { "", "", "varchar(5)", false, { "''", true } },
        { none, "", "varchar(5)", false, {} },
    };
    for (const Case &c : cases) {
        const ColumnDefault d = columnDefaultFrom(c.reported, c.extra, c.type, c.quoted);
        EXPECT_EQ(d.text, c.expected.text) << c.reported.value_or("(null)").toStdString();
        EXPECT_EQ(d.expression, c.expected.expression)
            << c.reported.value_or("(null)").toStdString();
    }
}

TEST(ColumnCatalogue, KeptOptionsAreOnUpdateAndTheComment)
{
    EXPECT_EQ(keptColumnOptions("on update current_timestamp()", ""),
              "on update current_timestamp()");
    // DEFAULT_GENERATED is dropped and only the on update clause survives, with its precision. The
    // comment is turned back into an SQL literal, so its quote gains a backslash.
    EXPECT_EQ(keptColumnOptions("DEFAULT_GENERATED on update CURRENT_TIMESTAMP(3)", "it's"),
              "on update CURRENT_TIMESTAMP(3) comment 'it\\'s'");
    EXPECT_EQ(keptColumnOptions("auto_increment", ""), "");
    EXPECT_EQ(keptColumnOptions("", "a\\b"), "comment 'a\\\\b'");
}

TEST(ColumnCatalogue, LiteralDefaultsAreQuotedInTheCatalogueFromMariaDb1027)
{
    EXPECT_TRUE(serverQuotesLiteralDefaults("10.11.19-MariaDB-0+deb12u1"));
    EXPECT_TRUE(serverQuotesLiteralDefaults("10.2.7-MariaDB"));
    // MariaDB may announce itself with 5.5.5- in front of the real version. Here 10.6.12 has to
    // count; reading 5.5.5 would give false.
    EXPECT_TRUE(serverQuotesLiteralDefaults("5.5.5-10.6.12-MariaDB"));
    EXPECT_FALSE(serverQuotesLiteralDefaults("10.2.6-MariaDB"));
    EXPECT_FALSE(serverQuotesLiteralDefaults("8.0.36"));
    EXPECT_FALSE(serverQuotesLiteralDefaults(""));
}

TEST(ColumnCatalogue, RenameColumnByServerVersion)
{
    struct Case
    {
        const char *version;
        bool has;
    };
    // The word MariaDB selects the threshold: 10.5.2 for MariaDB, 8.0 for the others. Without that
    // distinction 10.4.30-MariaDB would pass, being above 8.0. An empty version counts as a server
    // without the feature.
    const Case cases[] = {
        { "10.11.19-MariaDB-0+deb12u1", true },
        { "10.5.2-MariaDB", true },
        { "10.5.1-MariaDB", false },
        { "10.4.30-MariaDB-log", false },
        { "5.5.5-10.6.12-MariaDB", true },
        { "8.0.36", true },
        { "8.0.0-dmr", true },
        { "5.7.44-log", false },
        { "11.4.2-MariaDB", true },
        { "", false },
    };
    for (const Case &c : cases)
        EXPECT_EQ(serverHasRenameColumn(c.version), c.has) << c.version;
}
