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
        SplitCase { "JoinsKeptLinesEachWithOneBlank", "a\n\n#x\n--y\n b\n", { "a  b " } },
        SplitCase { "ParenthesisAloneIsAnOrdinaryLine",
                    "create table t (\na int\n)\n;",
                    { "create table t ( a int ) " } },
        SplitCase { "CarriageReturnLineFeedIsOneBreak",
                    "select 1;\r\nselect 2\r\n",
                    { "select 1", "select 2 " } },
        // Where the editor breaks the line, a comment ends; inside a literal the break is data.
        SplitCase { "CommentEndsAtALoneCarriageReturn",
                    "delete from t -- old\rwhere id = 3;\r#x\rselect 'a\rb';",
                    { "delete from t  where id = 3", "select 'a\rb'" } },
        SplitCase { "CommentEndsAtUnicodeLineAndParagraphSeparators",
                    "delete from t # old\u2028where id = 3 -- x\u2029and 1;\nselect 'a\u2028b';",
                    { "delete from t  where id = 3  and 1", "select 'a\u2028b'" } },
        SplitCase { "EmptyScript", "", {} },
        SplitCase { "BlankLinesOnly", "\n\n   \n", {} },
        SplitCase { "CommentOnlyScript", "# a\n-- b\n#c\n--d\n  -- e\n", {} },
        SplitCase { "EmptyStatementsSkipped", "select 1;; ;select 2", { "select 1", "select 2 " } },
        SplitCase { "LeadingSemicolon", ";select 1;", { "select 1" } },
        SplitCase { "OnlySemicolons", ";;;", {} },
        SplitCase { "UnbalancedTailDropped", "select 1; select 'open; select 3", { "select 1" } },
        SplitCase { "UnbalancedBackquoteDropped", "select 1; select `x", { "select 1" } },
        SplitCase { "LastStatementWithoutSemicolon", "select 1", { "select 1 " } },

        // Comments end at the line's end and never reach the server.
        SplitCase { "CommentAfterCodeDoesNotHideTheNextLine",
                    "DELETE FROM victim   -- remove the old row\nWHERE id = 3;",
                    { "DELETE FROM victim    WHERE id = 3" } },
        SplitCase { "ApostropheInATrailingCommentOpensNothing",
                    "select 'one';  -- don't panic\nselect 'two';\n# it's\nselect 3; # isn't\n",
                    { "select 'one'", "select 'two'", "select 3" } },
        SplitCase { "CommentLinesAtColumnZeroAndIndented",
                    "-- note\n#note\n--x\nselect 1,\n  -- note\n2;",
                    { "select 1,    2" } },
        SplitCase {
            "HashCommentInsideAStatement", "select 1 # it's one\n, 2;", { "select 1  , 2" } },
        SplitCase { "DashDashBeforeTabOrTheLineEnd",
                    "select 1 --\tx\n;select 2 --\n;",
                    { "select 1  ", "select 2  " } },
        SplitCase { "DashDashWithoutBlankIsCode", "select 1 --1;", { "select 1 --1" } },
        // Only ASCII blanks count: to the server a no-break space is a character of the statement.
        SplitCase { "DashDashBeforeANoBreakSpaceIsCode",
                    "select 1 --\u00a0x\n, 2;",
                    { "select 1 --\u00a0x , 2" } },
        SplitCase { "CommentMarkersInsideLiteralsAndNames",
                    "select '-- x', \"# y\", `-- z`, 'a/*b';",
                    { "select '-- x', \"# y\", `-- z`, 'a/*b'" } },
        SplitCase { "BlockCommentKeptAndQuotesInsideOpenNothing",
                    "select /* it's; here */ 1; select 2",
                    { "select /* it's; here */ 1", "select 2 " } },
        SplitCase { "BlockCommentAcrossLinesKeepsItsLines",
                    "/* head\n-- still the comment */ select 1;",
                    { "/* head -- still the comment */ select 1" } },
        SplitCase { "HintsAreCode",
                    "/*!40101 SET @a='x;y' */;select 1 /*M!100100 + 1 */;",
                    { "/*!40101 SET @a='x;y' */", "select 1 /*M!100100 + 1 */" } },

        // Literals keep their lines as typed.
        SplitCase { "LineBreaksStayInsideLiterals",
                    "insert into t values ('line1\n-- line2\n# line3\n\nline4');\nselect 2;",
                    { "insert into t values ('line1\n-- line2\n# line3\n\nline4')", "select 2" } },
        SplitCase { "LiteralAcrossCarriageReturns",
                    "select \"a\r\n\r\nb\", `c\nd`;",
                    { "select \"a\r\n\r\nb\", `c\nd`" } },
        SplitCase { "BackslashAtALiteralsLineEnd",
                    "select 'a\\\n';select 2;",
                    { "select 'a\\\n'", "select 2" } },
        SplitCase { "AdjacentLiteralsOnTwoLines", "select 'a'\n'b';", { "select 'a' 'b'" } },

        // The client's DELIMITER convention.
        SplitCase { "DelimiterAroundAProcedure",
                    "DELIMITER //\nCREATE PROCEDURE p()\nBEGIN\n  SELECT 1;\n  SELECT 2;\nEND "
                    "//\nDELIMITER ;\nCALL p();",
                    { "CREATE PROCEDURE p() BEGIN   SELECT 1;   SELECT 2; END ", "CALL p()" } },
        SplitCase { "DelimiterAnyCaseIndentedAndLong",
                    "delimiter $$\nselect 1; select 2$$ select 3$$\n  Delimiter ;\nselect 4",
                    { "select 1; select 2", "select 3", "select 4 " } },
        SplitCase { "DelimiterOnlyWhereAStatementStarts",
                    "select 1;\nDELIMITER //\nselect 2//\nselect 3\nDELIMITER ;\n//",
                    { "select 1", "select 2", "select 3 DELIMITER ; " } },
        SplitCase {
            "ColumnNamedDelimiterInsideAStatement",
            "select\ndelimiter\nfrom t;\nCREATE TABLE t (id int,\ndelimiter varchar(10));",
            { "select delimiter from t", "CREATE TABLE t (id int, delimiter varchar(10))" } },
        SplitCase { "DelimiterAfterBlockCommentsStillStarts",
                    "/* one */\n  /* two\n lines */ \nDELIMITER //\nselect 1; select 2//\n",
                    { "select 1; select 2" } },
        SplitCase { "DelimiterAfterAHintIsPartOfIt",
                    "/*!40101 SET @a = 1 */\nDELIMITER //\n;",
                    { "/*!40101 SET @a = 1 */ DELIMITER // " } },
        SplitCase { "DelimiterInsideALiteralIsData",
                    "select 'a\nDELIMITER //\nb';",
                    { "select 'a\nDELIMITER //\nb'" } },
        SplitCase { "DelimiterWithoutATerminatorIsAnOrdinaryLine",
                    "delimiter\n;delimiters //\n;",
                    { "delimiter ", "delimiters // " } }),
    [](const testing::TestParamInfo<SplitCase> &info) { return std::string(info.param.name); });

TEST(ReadScript, AScriptEndingInsideAQuoteNamesTheLineItOpensAt)
{
    struct Case
    {
        const char *script;
        int line;
    };
    const Case cases[] = {
        { "select 1;\nupdate t set note='it's mine' where id=2;\nselect 'done';\n", 3 },
        { "select 1; select 'open; select 3", 1 },
        { "select `x\n\ny", 1 },
        { "select \"a\nb\nc\" 'd\n", 3 },
        { "select 'it''s'; -- it's\n# don't\nselect 2", 0 },
        { "select 1 /* it's */", 0 },
    };
    for (const Case &c : cases)
        EXPECT_EQ(readScript(QString::fromUtf8(c.script)).unclosedQuoteLine, c.line) << c.script;
}

TEST(ReadScript, BackslashesArePlainWithoutEscapes)
{
    const QString script = QStringLiteral("insert into p values (1, 'C:\\new\\table\\');\n"
                                          "select \"a\\\", 2;");
    const ScriptReading plain = readScript(script, Backslashes::Plain);
    EXPECT_EQ(plain.statements,
              QStringList({ "insert into p values (1, 'C:\\new\\table\\')", "select \"a\\\", 2" }));
    EXPECT_EQ(plain.unclosedQuoteLine, 0);
    EXPECT_TRUE(plain.backslashInLiteral);
    // Read with escapes the same script never closes its first literal.
    const ScriptReading escaped = readScript(script);
    EXPECT_TRUE(escaped.statements.isEmpty());
    EXPECT_EQ(escaped.unclosedQuoteLine, 1);
    EXPECT_TRUE(escaped.backslashInLiteral);
    EXPECT_FALSE(readScript(u"select `a\\b`, 'c' -- \\'\n").backslashInLiteral);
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

// The rest after a statement, read again in the other backslash mode, goes on as the first reading
// stood there: its terminator, its line numbers, and a mid-line start that is no line start.
TEST(ReadScript, TheRestReadAgainGoesOnFromWhereTheStatementEnded)
{
    const QString script
        = QStringLiteral("DELIMITER //\nset x//--y\nselect 'a\\'// b'//\nselect '\n");
    const ScriptReading first = readScript(script);
    ASSERT_EQ(first.statements.size(), 2);
    EXPECT_EQ(first.statements[1], "--y select 'a\\'// b'");
    const ScriptReading rest = readScript(script, Backslashes::Plain, first.after[0]);
    EXPECT_EQ(toStd(rest.statements),
              (std::vector<std::string> { "--y select 'a\\'", "b'//\nselect ' " }));
    const ScriptReading open = readScript(QStringLiteral("select 1;\n\nselect '\\'"),
                                          Backslashes::Escape, readScript(u"select 1;").after[0]);
    EXPECT_EQ(open.unclosedQuoteLine, 3);
}
