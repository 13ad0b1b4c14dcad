/*
 * Checks, byte for byte, the text table that TextTableFormatter makes from a stored query result.
 * The suite setup builds a small database on the sandbox server; a case then runs its query
 * through table() and compares the whole text with its expected string. The cases cover column
 * widths, alignment, NULL, zero bytes and the row limit. Two tests stand apart: one looks at where
 * the formatter leaves the result's cursor, the other needs no server and walks the numeric type
 * codes.
 */
#include "console/TextTableFormatter.h"
#include "support/Sandbox.h"

#include <gtest/gtest.h>

using veldry::manager::console::TextTableFormatter;
using veldry::mysql::StoredResult;

namespace {

// The setup statements spell this name out again, so a change here has to be made there too.
constexpr auto kDb = "con_fmt";

class TextTable : public testing::Test
{
protected:
    // Runs once per suite, not per test. TextTable and TextTableCases are two suites, so the
    // database may be built twice in one run, which is why it starts with a drop.
    static void SetUpTestSuite()
    {
        auto sb = veldry::test::Sandbox::fromEnvironment();
        if (!sb)
            return;
        // Nullability matters to the widths: seq.n is NOT NULL, so its column can be one byte
        // wide. The insert into kinds leaves ts out, so it takes the fixed default and the
        // expected text stays constant.
        ready = sb->exec({
            "drop database if exists con_fmt",
            "create database con_fmt",
            "create table con_fmt.item (id int not null, name varchar(20), note text)",
            "insert into con_fmt.item values (1, 'Pen', NULL), "
            "(12, NULL, 'a long remark that is longer than thirty chars')",
            "create table con_fmt.seq (n int not null)",
            "insert into con_fmt.seq values (1), (2), (3), (4), (5)",
            "create table con_fmt.kinds (ts timestamp not null default '2024-05-06 07:08:09', "
            "y year not null, d date not null, t time not null, dt datetime not null, "
            "f double not null, dec_v decimal(5,2) not null)",
            "insert into con_fmt.kinds (y, d, t, dt, f, dec_v) values "
            "(2024, '2024-05-06', '07:08:09', '2024-05-06 07:08:09', 1.5, 2.25)",
        });
    }
    static inline bool ready = false;

    // Uses EXPECT because ASSERT cannot leave a function that returns a value. On failure the
    // empty array still fails the comparison, since even an empty result prints a header.
    QByteArray table(const veldry::test::Sandbox &sb, const QByteArray &sql, int limit)
    {
        auto c = sb.connectRoot(kDb);
        EXPECT_TRUE(c->query(sql)) << c->errorText().constData();
        auto result = c->storeResult();
        EXPECT_TRUE(result.has_value()) << sql.constData();
        return result ? TextTableFormatter::table(*result, limit) : QByteArray();
    }
};

struct Case
{
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char *name;
    const char *sql;
    int limit;
    const char *expected;
};

// Widths come from the longest value of the whole stored result, also beyond the limit: with limit
// 1 the 46-byte remark in row 2 still makes note an unpadded column. At 29 bytes a value gets a
// blank on both sides, at 30 it stands directly between the bars. A nullable column is at least 4
// wide to hold NULL. A zero byte adds one more character, but only in rows that are shown: 'abcd'
// plus a zero byte past the limit counts as 5, not 6.
const Case kCases[] = {
    { "WorkedExample", "select id, name, note from item", 20,
      "| id | name | note                          |\n"
      "|  1 | Pen  |NULL|\n"
      "| 12 | NULL |a long remark that is longer than thirty chars|\n" },
    { "WorkedExampleLimitOne", "select id, name, note from item", 1,
      "| id | name | note                          |\n"
      "|  1 | Pen  |NULL|\n"
      "Max display rows exceeded.\n" },
    { "EmptyResultIsTheHeaderAlone", "select id, name, note from item where id = 0", 20,
      "| id | name | note |\n" },
    { "NullableOneByteColumnGetsRoomForNull",
      "select if(n = 1, NULL, 'x') as a from seq where n <= 2 order by n", 20,
      "| a    |\n| NULL |\n| x    |\n" },
    { "NotNullOneByteColumn", "select 'x' as a", 20, "| a |\n| x |\n" },
    { "ExactlyLimitRows", "select n from seq where n <= 3", 3, "| n |\n| 1 |\n| 2 |\n| 3 |\n" },
    { "LimitPlusOneRows", "select n from seq where n <= 3", 2,
      "| n |\n| 1 |\n| 2 |\nMax display rows exceeded.\n" },
    { "LimitZeroWithRows", "select n from seq", 0, "| n |\nMax display rows exceeded.\n" },
    { "NegativeLimitWithoutRows", "select n from seq where n = 0", -3, "| n |\n" },
    { "ThirtyByteValueIsUnpadded", "select repeat('v', 30) as v", 20,
      "| v                             |\n|vvvvvvvvvvvvvvvvvvvvvvvvvvvvvv|\n" },
    { "TwentyNineByteValueIsPadded", "select repeat('v', 29) as v", 20,
      "| v                             |\n| vvvvvvvvvvvvvvvvvvvvvvvvvvvvv |\n" },
    { "LongNameWrittenWhole", "select 7 as abcdefghij_abcdefghij_abcdefghi", 20,
      "| abcdefghij_abcdefghij_abcdefghi|\n|7|\n" },
    { "TimestampYearAndDoubleRightDatesAndDecimalLeft",
      "select ts as ts_column_with_long_name, y as year_value, d as date_value_col, "
      "f as double_value, dec_v as decimal_value from kinds",
      20,
      "| ts_column_with_long_name | year_value | date_value_col | double_value | decimal_value |\n"
      "|      2024-05-06 07:08:09 |       2024 | 2024-05-06     |          1.5 | 2.25          "
      "|\n" },
    { "TimeAndDatetimeLeft", "select t as time_value, dt as datetime_value_col from kinds", 20,
      "| time_value | datetime_value_col  |\n| 07:08:09   | 2024-05-06 07:08:09 |\n" },
    { "WidthsCountBytes", "select 'Zoë' as who union all select 'Al'", 20,
      "| who  |\n| Zoë |\n| Al   |\n" },
    // A zero byte is shown as "\0" and its width counts both characters; the column is
    // looked through for them also where the longest value has none.
    { "ZeroBytesShownWholeAndCountedAsTwo",
      "select concat('ab', char(0), 'cd') as v union all select 'x' union all "
      "select concat(char(0), 'q', char(0))",
      20, "| v      |\n| ab\\0cd |\n| x      |\n| \\0q\\0  |\n" },
    { "ZeroByteInAShortValueOfAWideColumn",
      "select 'abcdefgh' as v union all select char(0 using binary)", 20,
      "| v        |\n| abcdefgh |\n| \\0       |\n" },
    { "ZeroByteBeyondTheLimitWidensNothing",
      "select 'ab' as v union all select concat('abcd', char(0))", 1,
      "| v     |\n| ab    |\nMax display rows exceeded.\n" },
    { "ZeroBytesInAnUnpaddedColumn", "select concat(repeat('w', 30), char(0)) as v", 20,
      "| v                             |\n|wwwwwwwwwwwwwwwwwwwwwwwwwwwwww\\0|\n" },
};

class TextTableCases : public TextTable, public testing::WithParamInterface<Case>
{
};

TEST_P(TextTableCases, IsByteExact)
{
    SANDBOX_OR_SKIP(sb);
    // Fails here when a setup statement went wrong, rather than later on a missing table.
    ASSERT_TRUE(ready);
    const Case &c = GetParam();
    // The expected text spells a zero byte as a backslash and a 0, so the C string is not cut
    // short, while a raw zero byte in the output would make the two differ.
    EXPECT_EQ(table(sb, c.sql, c.limit).toStdString(), std::string(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         TextTableCases,
                         testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(TextTable, FetchesAtMostOneRowBeyondTheLimit)
{
    SANDBOX_OR_SKIP(sb);
    ASSERT_TRUE(ready);
    auto c = sb.connectRoot(kDb);
    ASSERT_TRUE(c->query("select n from seq order by n"));
    auto result = c->storeResult();
    ASSERT_TRUE(result);
    // The returned text is not needed; the call is made for how far it moves the result's cursor.
    TextTableFormatter::table(*result, 2);
    StoredResult::Row row;
    ASSERT_TRUE(result->fetch(row));
    EXPECT_EQ(row.value(0), QByteArrayView("4")); // rows 1 and 2 shown, row 3 looked at
}

TEST(TextTableTypes, NumericCodesAreZeroToNineAndYear)
{
    // Timestamp is code 7 in the MySQL protocol and so counts as numeric, while date, time and
    // datetime (10 to 12) do not, nor does the newer decimal (246). The cases above show the same
    // split as right and left alignment.
    for (int code = 0; code < 256; ++code) {
        const bool expected = (code >= 0 && code <= 9) || code == 13;
        EXPECT_EQ(TextTableFormatter::isNumericType(code), expected) << code;
    }
}

} // namespace
