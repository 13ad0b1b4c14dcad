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

QStringList texts(const ScriptReading &reading)
{
    QStringList out;
    for (const ScriptStep &step : reading.steps)
        out.append(step.text);
    return out;
}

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

// A script read a few steps at a time, each reading going on from where the last one stopped,
// gives the very steps (and end) of one whole reading; one that keeps no steps tells the same of
// the whole script.
void expectChunkedReadingLikeWhole(const QString &script)
{
    const ScriptReading whole = readScript(script);
    const ScriptReading scanned = readScript(script, Backslashes::Escape, {}, NoSteps);
    EXPECT_TRUE(scanned.steps.isEmpty());
    EXPECT_EQ(scanned.unclosedQuoteLine, whole.unclosedQuoteLine);
    EXPECT_EQ(scanned.backslashInLiteral, whole.backslashInLiteral);
    EXPECT_EQ(scanned.end.position, whole.end.position);
    for (const qsizetype chunk : { 1, 2, 3 }) {
        SCOPED_TRACE(chunk);
        QList<ScriptStep> steps;
        QList<ReadPoint> after;
        ScriptReading part = readScript(script, Backslashes::Escape, {}, chunk);
        for (int guard = 0; !part.complete && guard < 1000; ++guard) {
            EXPECT_GE(part.steps.size(), chunk);
            steps += part.steps;
            after += part.after;
            part = readScript(script, Backslashes::Escape, part.end, chunk);
        }
        ASSERT_TRUE(part.complete);
        steps += part.steps;
        after += part.after;
        ASSERT_EQ(steps.size(), whole.steps.size());
        for (qsizetype i = 0; i < steps.size(); ++i) {
            EXPECT_EQ(steps[i].kind, whole.steps[i].kind) << i;
            EXPECT_EQ(steps[i].text, whole.steps[i].text) << i;
            EXPECT_EQ(steps[i].echo, whole.steps[i].echo) << i;
            EXPECT_EQ(steps[i].line, whole.steps[i].line) << i;
            EXPECT_EQ(steps[i].endsRun, whole.steps[i].endsRun) << i;
            EXPECT_EQ(after[i].position, whole.after[i].position) << i;
            EXPECT_EQ(after[i].delimiter, whole.after[i].delimiter) << i;
        }
        EXPECT_EQ(part.unclosedQuoteLine, whole.unclosedQuoteLine);
        EXPECT_EQ(part.end.position, whole.end.position);
        EXPECT_EQ(part.end.line, whole.end.line);
        EXPECT_EQ(part.end.delimiter, whole.end.delimiter);
        EXPECT_EQ(part.end.sandbox, whole.end.sandbox);
    }
}

TEST_P(ScriptStatements, ReadInChunksAsWhole)
{
    expectChunkedReadingLikeWhole(QString::fromUtf8(GetParam().script));
}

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
                    { "use shop", "insert into item values ('a;b')", "select * from item" } },
        SplitCase { "DoubledQuotes",
                    "insert into t values ('it''s; fine');",
                    { "insert into t values ('it''s; fine')" } },
        SplitCase { "SemicolonInDoubleQuotes",
                    "select \"a;b\", 'c' ; select 2",
                    { "select \"a;b\", 'c'", "select 2" } },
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
        // A line left out inside a statement leaves its line break, as the client sends it.
        SplitCase { "DroppedLinesLeaveTheirLineBreaks", "a\n\n#x\n--y\n b\n", { "a\n\n\n\n b" } },
        SplitCase { "ParenthesisAloneIsAnOrdinaryLine",
                    "create table t (\na int\n)\n;",
                    { "create table t (\na int\n)" } },
        SplitCase { "CarriageReturnLineFeedIsOneBreak",
                    "select 1;\r\nselect 2\r\n",
                    { "select 1", "select 2" } },
        SplitCase { "BlanksBeforeTheTerminatorAreNotSent",
                    "select 1 \t ;select 2\r\n;",
                    { "select 1", "select 2" } },
        // Where the editor breaks the line, a comment ends; inside a literal the break is data.
        SplitCase { "CommentEndsAtALoneCarriageReturn",
                    "delete from t -- old\rwhere id = 3;\r#x\rselect 'a\rb';",
                    { "delete from t \rwhere id = 3", "select 'a\rb'" } },
        // To the server they are no blanks: outside literals they go as line feeds.
        SplitCase { "CommentEndsAtUnicodeLineAndParagraphSeparators",
                    "delete from t # old\u2028where id = 3 -- x\u2029and 1;\nselect 'a\u2028b';",
                    { "delete from t \nwhere id = 3 \nand 1", "select 'a\u2028b'" } },
        SplitCase { "EmptyScript", "", {} },
        SplitCase { "BlankLinesOnly", "\n\n   \n", {} },
        SplitCase { "CommentOnlyScript", "# a\n-- b\n#c\n--d\n  -- e\n", {} },
        SplitCase { "EmptyStatementsSkipped", "select 1;; ;select 2", { "select 1", "select 2" } },
        SplitCase { "LeadingSemicolon", ";select 1;", { "select 1" } },
        SplitCase { "OnlySemicolons", ";;;", {} },
        SplitCase { "UnbalancedTailDropped", "select 1; select 'open; select 3", { "select 1" } },
        SplitCase { "UnbalancedBackquoteDropped", "select 1; select `x", { "select 1" } },
        SplitCase { "LastStatementWithoutSemicolon", "select 1  \n", { "select 1" } },

        // Comments end at the line's end and never reach the server.
        SplitCase { "CommentAfterCodeDoesNotHideTheNextLine",
                    "DELETE FROM victim   -- remove the old row\nWHERE id = 3;",
                    { "DELETE FROM victim   \nWHERE id = 3" } },
        SplitCase { "ApostropheInATrailingCommentOpensNothing",
                    "select 'one';  -- don't panic\nselect 'two';\n# it's\nselect 3; # isn't\n",
                    { "select 'one'", "select 'two'", "select 3" } },
        SplitCase { "CommentLinesAtColumnZeroAndIndented",
                    "-- note\n#note\n--x\nselect 1,\n  -- note\n2;",
                    { "select 1,\n  \n2" } },
        SplitCase {
            "HashCommentInsideAStatement", "select 1 # it's one\n, 2;", { "select 1 \n, 2" } },
        SplitCase { "DashDashBeforeTabOrTheLineEnd",
                    "select 1 --\tx\n;select 2 --\n;",
                    { "select 1", "select 2" } },
        SplitCase { "DashDashWithoutBlankIsCode", "select 1 --1;", { "select 1 --1" } },
        // Only ASCII blanks count: to the server a no-break space is a character of the statement.
        SplitCase { "DashDashBeforeANoBreakSpaceIsCode",
                    "select 1 --\u00a0x\n, 2;",
                    { "select 1 --\u00a0x\n, 2" } },
        SplitCase { "CommentMarkersInsideLiteralsAndNames",
                    "select '-- x', \"# y\", `-- z`, 'a/*b';",
                    { "select '-- x', \"# y\", `-- z`, 'a/*b'" } },
        SplitCase { "BlockCommentKeptAndQuotesInsideOpenNothing",
                    "select /* it's; here */ 1; select 2",
                    { "select /* it's; here */ 1", "select 2" } },
        SplitCase { "BlockCommentAcrossLinesKeepsItsLines",
                    "/* head\n-- still the comment */ select 1;",
                    { "/* head\n-- still the comment */ select 1" } },
        SplitCase { "HintsAreCode",
                    "/*!40101 SET @a='x;y' */;select 1 /*M!100100 + 1 */;",
                    { "/*!40101 SET @a='x;y' */", "select 1 /*M!100100 + 1 */" } },

        // Literals keep their lines as typed.
        SplitCase { "LineBreaksStayInsideLiterals",
                    "insert into t values ('line1\n-- line2\n# line3\n\nline4');\nselect 2;",
                    { "insert into t values ('line1\n-- line2\n# line3\n\nline4')", "select 2" } },
        SplitCase { "LiteralAcrossCarriageReturns",
                    "select \"a\r\n\r\nb\", `c\nd`;",
                    { "select \"a\n\nb\", `c\nd`" } },
        SplitCase { "BackslashAtALiteralsLineEnd",
                    "select 'a\\\n';select 2;",
                    { "select 'a\\\n'", "select 2" } },
        SplitCase { "AdjacentLiteralsOnTwoLines", "select 'a'\n'b';", { "select 'a'\n'b'" } },

        // The client's DELIMITER convention.
        SplitCase { "DelimiterAroundAProcedure",
                    "DELIMITER //\nCREATE PROCEDURE p()\nBEGIN\n  SELECT 1;\n  SELECT 2;\nEND "
                    "//\nDELIMITER ;\nCALL p();",
                    { "CREATE PROCEDURE p()\nBEGIN\n  SELECT 1;\n  SELECT 2;\nEND", "CALL p()" } },
        SplitCase { "DelimiterAnyCaseIndentedAndLong",
                    "delimiter $$\nselect 1; select 2$$ select 3$$\n  Delimiter ;\nselect 4",
                    { "select 1; select 2", "select 3", "select 4" } },
        SplitCase { "DelimiterOnlyWhereAStatementStarts",
                    "select 1;\nDELIMITER //\nselect 2//\nselect 3\nDELIMITER ;\n//",
                    { "select 1", "select 2", "select 3\nDELIMITER ;" } },
        SplitCase {
            "ColumnNamedDelimiterInsideAStatement",
            "select\ndelimiter\nfrom t;\nCREATE TABLE t (id int,\ndelimiter varchar(10));",
            { "select\ndelimiter\nfrom t", "CREATE TABLE t (id int,\ndelimiter varchar(10))" } },
        SplitCase { "DelimiterAfterBlockCommentsStillStarts",
                    "/* one */\n  /* two\n lines */ \nDELIMITER //\nselect 1; select 2//\n",
                    { "select 1; select 2" } },
        SplitCase { "DelimiterAfterAHintIsPartOfIt",
                    "/*!40101 SET @a = 1 */\nDELIMITER //\n;",
                    { "/*!40101 SET @a = 1 */\nDELIMITER //" } },
        SplitCase { "DelimiterInsideALiteralIsData",
                    "select 'a\nDELIMITER //\nb';",
                    { "select 'a\nDELIMITER //\nb'" } },
        SplitCase { "DelimiterArgumentQuotedOrToTheFirstBlank",
                    "delimiter ':'\nselect 1:\ndelimiter 'MySQL' x\nselect 2MySQL\n"
                    "DELIMITER \"$$\"\nselect 3$$\ndelimiter ;; extra\nselect 4;;",
                    { "select 1", "select 2", "select 3", "select 4" } },
        SplitCase { "DelimiterAfterATerminatorOnItsLine",
                    "select 1; delimiter //\nselect 2//",
                    { "select 1", "select 2" } },
        SplitCase { "ShortFormOfDelimiter",
                    "\\d //\nselect 1; select 2//\n\\d ;\nselect 3;",
                    { "select 1; select 2", "select 3" } },
        SplitCase {
            "BackslashGEndsAStatement", "select 1\\G select 2\\g", { "select 1", "select 2" } },
        // Not one of the client's command letters: the server reads \N as NULL.
        SplitCase { "BackslashWithoutACommandLetterIsSent", "select \\N, 1;", { "select \\N, 1" } },
        SplitCase { "SandboxLineIsNotSent",
                    "/*M!999999\\- enable the sandbox mode */ \nselect 1;",
                    { "select 1" } },
        SplitCase {
            "CommentOnlyStatementSentAlone", "/* a */;\nselect 1;", { "/* a */", "select 1" } }),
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
    EXPECT_EQ(texts(plain),
              QStringList({ "insert into p values (1, 'C:\\new\\table\\')", "select \"a\\\", 2" }));
    EXPECT_EQ(plain.unclosedQuoteLine, 0);
    EXPECT_TRUE(plain.backslashInLiteral);
    // Read with escapes the same script never closes its first literal.
    const ScriptReading escaped = readScript(script);
    EXPECT_TRUE(escaped.steps.isEmpty());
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
        { "USE Shop", "Shop" },
        { "use shop extra", "shop" },
        { "uSe  shop ", "shop" },
        { "use `my db`", "my db" },
        { "use `a``b` ", "a`b" },
        { "use `open", "`open" },
        { "user_table", std::nullopt },
        { "select 1; use x", std::nullopt },
        { "use\tshop", std::nullopt },
        // Several statements in one text: the name ends at its ";".
        { "use shop; insert into t values (1)", "shop" },
        { "use shop;", "shop" },
        { "use `a;b`; select 1", "a;b" },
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
    ASSERT_EQ(first.steps.size(), 2);
    EXPECT_EQ(first.steps[1].text, "--y\nselect 'a\\'// b'");
    const ScriptReading rest = readScript(script, Backslashes::Plain, first.after[0]);
    EXPECT_EQ(toStd(texts(rest)),
              (std::vector<std::string> { "--y\nselect 'a\\'", "b'//\nselect '" }));
    const ScriptReading open = readScript(QStringLiteral("select 1;\n\nselect '\\'"),
                                          Backslashes::Escape, readScript(u"select 1;").after[0]);
    EXPECT_EQ(open.unclosedQuoteLine, 3);
}

namespace {

// A step as the table writes it: its kind's letter (S statement, F sourced file, R refused, E
// refused and ending the run, Q quit), then its text for S and F, or its echo for the others (the
// reason is checked apart).
std::vector<std::string> stepsOf(const char *script)
{
    std::vector<std::string> out;
    for (const ScriptStep &step : readScript(QString::fromUtf8(script)).steps) {
        switch (step.kind) {
        case ScriptStep::Kind::Statement:
            out.push_back("S " + step.text.toStdString());
            break;
        case ScriptStep::Kind::Source:
            out.push_back("F " + step.text.toStdString());
            break;
        case ScriptStep::Kind::Refused:
            out.push_back((step.endsRun ? "E " : "R ") + step.echo.toStdString());
            break;
        case ScriptStep::Kind::Quit:
            out.push_back("Q " + step.echo.toStdString());
            break;
        }
    }
    return out;
}

struct StepCase
{
    const char *name;
    const char *script;
    std::vector<std::string> steps;
};

class ClientCommands : public testing::TestWithParam<StepCase>
{
};

TEST_P(ClientCommands, AreCarriedOutOrRefusedAndNeverSent)
{
    EXPECT_EQ(stepsOf(GetParam().script), GetParam().steps);
}

TEST_P(ClientCommands, ReadInChunksAsWhole)
{
    expectChunkedReadingLikeWhole(QString::fromUtf8(GetParam().script));
}

// Statements several to a line, a delimiter changed between them, a literal over several lines and
// a script that ends inside a quote.
TEST(ReadScript, ReadInChunksAsWholeOverLinesAndDelimiters)
{
    for (const char *script :
         { "select 1; select 2; select 3;\nselect 4; select\n5;\n",
           "delimiter //\ncreate procedure p() begin select 1; end//\ndelimiter ;\nselect 'a\nb';"
           " select 2;\n-- c\nselect 3",
           "select 1;\r\nselect 2;\r\nselect 'x\r\ny';\r\nselect 3; select 'open\nrest" })
        expectChunkedReadingLikeWhole(QString::fromUtf8(script));
}

INSTANTIATE_TEST_SUITE_P(
    Cases,
    ClientCommands,
    testing::Values(
        StepCase { "BareDelimiterIsRefused",
                   "delimiter\nselect 1;delimiters //\n;",
                   { "R delimiter", "S select 1", "S delimiters //" } },
        StepCase { "DelimiterWithABackslashIsRefused",
                   "delimiter a\\b\nselect 1;",
                   { "R delimiter a\\b", "S select 1" } },
        StepCase { "SourceLongAndShortForm",
                   "source a.sql\n  \\. dir/b c.sql;\nSOURCE  /abs/c.sql  \nselect 1;",
                   { "F a.sql", "F dir/b c.sql", "F /abs/c.sql", "S select 1" } },
        StepCase { "BareSourceIsRefused", "source\nselect 1;", { "R source", "S select 1" } },
        StepCase { "SourceInsideAStatementIsAWordOfIt",
                   "select 1 as\nsource;",
                   { "S select 1 as\nsource" } },
        StepCase {
            "SandboxLineRefusesSourceFromThereOn",
            "source a.sql\n/*M!999999\\- enable the sandbox mode */\nselect 1;\nsource b.sql\n"
            "\\. c.sql",
            { "F a.sql", "S select 1", "R source b.sql", "R \\. c.sql" } },
        StepCase { "OtherBackslashCommandsAreRefusedToTheLineEnd",
                   "\\! rm -rf x; select 2;\nselect 1;\n\\T /tmp/out\n\\u shop\n\\q\nselect 3;",
                   { "R \\! rm -rf x; select 2;", "S select 1", "R \\T /tmp/out", "E \\u shop",
                     "Q \\q", "S select 3" } },
        // The client throws away what was typed of the statement and reads on after \c.
        StepCase {
            "ClearDropsTheStatementBegun",
            "delete from t \\c\nselect 1;\nupdate t set a = 1 \\c select 2;\ndelete from t \\c",
            { "S select 1", "S select 2" } },
        StepCase {
            "QuitAndExitEndTheScriptWithoutTheStatementBegun",
            "select 1;\ndelete from t \\q\nquit;\nEXIT\n  Quit  \ndrop table t;\nselect\nexit;",
            { "S select 1", "Q \\q", "Q quit", "Q EXIT", "Q Quit", "S drop table t",
              "S select\nexit" } },
        // The client would run the statement begun in the session the command changed.
        StepCase { "CommandsThatChangeTheSessionEndTheRunWithoutTheStatementBegun",
                   "drop table t \\u other\n;\ncharset latin1;\nconnect;\nselect 1 \\C latin1\n"
                   "select 'charset', connected from t;",
                   { "E \\u other", "E charset latin1", "E connect", "E \\C latin1",
                     "S select 'charset', connected from t" } },
        StepCase {
            "BackslashGWithNothingBeforeItIsRefused", "\\G\nselect 1;", { "R \\G", "S select 1" } },
        // Shown after the statement it stands in, which goes on over it.
        StepCase { "CommandInsideAStatementShowsAfterIt",
                   "select 1,\n\\p\n2;\nselect 3;",
                   { "S select 1,\n\n2", "R \\p", "S select 3" } },
        StepCase { "CommandsInsideLiteralsAndCommentsAreText",
                   "select '\\! x', \"\\q\" /* \\T f */;\n-- \\! y\n# source z\nselect 2;",
                   { "S select '\\! x', \"\\q\" /* \\T f */", "S select 2" } }),
    [](const testing::TestParamInfo<StepCase> &info) { return std::string(info.param.name); });

TEST(ClientCommands, RefusalsNameTheCommand)
{
    const ScriptReading reading
        = readScript(u"\\! ls\ndelimiter\n\\G\n/*M!999999\\- enable the sandbox mode */\nsource x");
    ASSERT_EQ(reading.steps.size(), 4);
    EXPECT_EQ(reading.steps[0].text,
              "The client command \\! (system) is not run by the console; it was not sent.");
    EXPECT_EQ(reading.steps[1].text,
              "DELIMITER needs a terminator after it; the terminator stays \";\".");
    EXPECT_EQ(reading.steps[2].text,
              "The client command \\G (ego) has no statement before it to "
              "send; it was not sent.");
    EXPECT_TRUE(reading.steps[3].text.contains("sandbox mode"))
        << reading.steps[3].text.toStdString();
    EXPECT_TRUE(reading.end.sandbox);
}

// The output echoes a statement in one line; what is sent keeps its lines.
TEST(ReadScript, EchoKeepsTheOneLineForm)
{
    const ScriptReading reading = readScript(
        u"create table t (\r\n  a int -- the key\r\n\r\n) ;\nselect 'x\r\ny'\n from t");
    ASSERT_EQ(reading.steps.size(), 2);
    EXPECT_EQ(reading.steps[0].text, "create table t (\n  a int \n\n)");
    EXPECT_EQ(reading.steps[0].echo, "create table t (   a int  ) ");
    EXPECT_EQ(reading.steps[1].text, "select 'x\ny'\n from t");
    EXPECT_EQ(reading.steps[1].echo, "select 'x\ny'  from t ");
    EXPECT_EQ(reading.steps[1].line, 5);
}

// Each step ends where the rest can be read again: the terminator and sandbox mode carry on.
TEST(ReadScript, ReadingAgainAfterACommandGoesOnWithItsState)
{
    const QString script = QStringLiteral("\\d //\nselect 1//\nsource f.sql\nselect 2//");
    const ScriptReading first = readScript(script);
    ASSERT_EQ(first.steps.size(), 3);
    EXPECT_EQ(first.after[1].delimiter, "//");
    ReadPoint changed = first.after[1];
    changed.delimiter = QStringLiteral(";");
    EXPECT_EQ(toStd(texts(readScript(script, Backslashes::Escape, changed))),
              std::vector<std::string> { "select 2//" });
    EXPECT_EQ(toStd(texts(readScript(script, Backslashes::Escape, first.after[1]))),
              std::vector<std::string> { "select 2" });
}

TEST(ScriptBytes, EveryFileComesBackAsTheSameBytes)
{
    const QByteArray cases[] = {
        "plain ascii\r\n",
        "utf-8 \xc3\xa5 \xe2\x82\xac \xf0\x9f\x98\x80",
        "latin-1 \xe5 and \xff at the end \xe5",
        "koi8r _koi8r '\xf0\xd2\xc9\xd7\xc5\xd4'",
        "cut \xe2\x82", // a sequence the file ends inside
        "overlong \xc0\x80 \xe0\x80\x80, surrogate \xed\xa0\x80, beyond \xf4\x90\x80\x80",
        "a held character written as UTF-8: \xee\xbe\x80\xee\xbf\xbf",
        QByteArray("nul \0 inside", 12),
    };
    for (const QByteArray &bytes : cases) {
        const QString text = scriptFromBytes(bytes);
        EXPECT_EQ(scriptBytes(text), bytes) << bytes.toStdString();
        // Valid UTF-8 reads as itself.
        if (QString::fromUtf8(bytes).toUtf8() == bytes && !bytes.contains("\xee\xbe")
            && !bytes.contains("\xee\xbf")) {
            EXPECT_EQ(text, QString::fromUtf8(bytes));
        }
    }
    const QString latin = scriptFromBytes("x\xe5y");
    ASSERT_EQ(latin.size(), 3);
    EXPECT_TRUE(isHeldByte(latin[1]));
    EXPECT_EQ(scriptFromBytes("\xee\xbe\x80").size(), 3); // held byte by byte
    EXPECT_EQ(readScript(scriptFromBytes("insert into t1 values (\"\xe5\");")).steps[0].text,
              scriptFromBytes("insert into t1 values (\"\xe5\")"));
}

} // namespace
