#include "console/ScriptSplitter.h"

#include <gtest/gtest.h>

using namespace veldry::manager::console;

namespace {

struct SplitCase
{
    const char *name;
    const char *script;
    std::vector<const char *> statements;
};

std::vector<std::string> toStd(const QStringList &list)
{
    std::vector<std::string> out;
    for (const QString &s : list)
        out.push_back(s.toStdString());
    return out;
}

class ScriptStatements : public testing::TestWithParam<SplitCase>
{
};

TEST_P(ScriptStatements, SplitsAsTheServerReadsLiterals)
{
    const SplitCase &c = GetParam();
    std::vector<std::string> expected(c.statements.begin(), c.statements.end());
    EXPECT_EQ(toStd(scriptStatements(QString::fromUtf8(c.script))), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases,
    ScriptStatements,
    testing::Values(
        SplitCase { "FourLineExample",
                    "# load data\nuse shop;\ninsert into item values ('a;b');\nselect * from item",
                    { "use shop", "insert into item values ('a;b')", "select * from item " } },
        SplitCase { "DoubledQuotes",
                    "insert into t values ('it''s; fine');",
                    { "insert into t values ('it''s; fine')" } },
        SplitCase { "SemicolonInDoubleQuotes",
                    "select \"a;b\", 'c' ; select 2",
                    { "select \"a;b\", 'c' ", "select 2 " } },
        SplitCase { "SemicolonInBackquotes",
                    "select 1 as `x;y`; select 2;",
                    { "select 1 as `x;y`", "select 2" } },
        SplitCase { "BackslashEscapedQuote",
                    "insert into t values ('it\\'s; a;b');\ninsert into t values ('x');",
                    { "insert into t values ('it\\'s; a;b')", "insert into t values ('x')" } },
        SplitCase { "BackslashInBackquotesIsPlain",
                    "select 1 as `a\\`; select 2;",
                    { "select 1 as `a\\`", "select 2" } },
        SplitCase { "DoubleQuoteInsideSingle",
                    "select 'say \"hi'; select 2;",
                    { "select 'say \"hi'", "select 2" } },
        SplitCase { "CommentLinesOnlyAtColumnZero",
                    "-- note\n#note\nselect 1,\n  -- kept\n2;",
                    { "select 1,   -- kept 2" } },
        SplitCase { "CommentAfterCodeGoesToServer",
                    "select 1; # trailing\n",
                    { "select 1", "# trailing " } },
        SplitCase { "ParenthesisAloneIsAnOrdinaryLine",
                    "create table t (\na int\n)\n;",
                    { "create table t ( a int ) " } },
        SplitCase { "LinesJoinedInsideLiterals", "select 'a\nb';", { "select 'a b'" } },
        SplitCase { "CarriageReturnStaysInItsLine",
                    "select 1;\r\nselect 2\r\n",
                    { "select 1", "select 2\r " } },
        SplitCase { "EmptyScript", "", {} },
        SplitCase { "BlankLinesOnly", "\n\n   \n", {} },
        SplitCase { "CommentOnlyScript", "# a\n-- b\n#c", {} },
        SplitCase { "EmptyStatementsSkipped", "select 1;; ;select 2", { "select 1", "select 2 " } },
        SplitCase { "LeadingSemicolon", ";select 1;", { "select 1" } },
        SplitCase { "OnlySemicolons", ";;;", {} },
        SplitCase { "UnbalancedTailDropped", "select 1; select 'open; select 3", { "select 1" } },
        SplitCase { "UnbalancedBackquoteDropped", "select 1; select `x", { "select 1" } },
        SplitCase { "LastStatementWithoutSemicolon", "select 1", { "select 1 " } }),
    [](const testing::TestParamInfo<SplitCase> &info) { return std::string(info.param.name); });

TEST(LineFilter, JoinsKeptLinesEachWithOneBlank)
{
    EXPECT_EQ(filterScriptLines(u"a\n\n#x\n--y\n b\n"), QStringLiteral("a  b "));
    EXPECT_EQ(filterScriptLines(u""), QString());
}

struct WordCase
{
    const char *text;
    const char *word;
};

TEST(RemoveSpaces, TakesTheFirstWordOrReturnsTheTextUnchanged)
{
    const WordCase cases[]
        = { { "shop", "shop" }, { "  shop extra", "shop" }, { "\n shop\nx", "shop" },
            { "", "" },         { "   ", "   " },           { "shop;", "shop;" } };
    for (const WordCase &c : cases)
        EXPECT_EQ(removeSpaces(QString::fromUtf8(c.text)).toStdString(), c.word) << c.text;
}

TEST(UseStatement, NamesTheDatabaseOnlyForALeadingUseAndBlank)
{
    struct Case
    {
        const char *statement;
        std::optional<const char *> database;
    };
    const Case cases[] = {
        { "USE Shop", "Shop" },         { "use shop extra", "shop" },
        { "uSe  shop ", "shop" },       { "use `my db`", "my db" },
        { "use `a``b` ", "a`b" },       { "use `open", "`open" },
        { "user_table", std::nullopt }, { "select 1; use x", std::nullopt },
        { "use\tshop", std::nullopt },
    };
    for (const Case &c : cases) {
        const auto got = useStatementDatabase(QString::fromUtf8(c.statement));
        ASSERT_EQ(got.has_value(), c.database.has_value()) << c.statement;
        if (got) {
            EXPECT_EQ(got->toStdString(), *c.database) << c.statement;
        }
    }
}

} // namespace
