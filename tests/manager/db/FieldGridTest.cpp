// The table statements and the field-definitions and filter grids, without a server.
#include "db/FieldGrid.h"
#include "db/TableQueries.h"

#include <gtest/gtest.h>

using namespace veldry::manager;
using namespace veldry::manager::db;

TEST(TableQueries, StatementsQuoteDatabaseAndTable)
{
    // Each case pairs one database and table with the five statements built from them. The second
    // row carries a backtick, a blank, a plain quote and a non-ASCII letter: only the backtick
    // changes, from d`b to `d``b`.
    struct Case
    {
        QString database, table;
        QString page, count, desc, first, columns;
    } cases[] = {
        { "shop", "items", "select * from `shop`.`items` limit 40,20",
          "select count(*) from `shop`.`items`", "desc `shop`.`items`",
          "select * from `shop`.`items` limit 1", "show columns from `shop`.`items`" },
        { "d`b", "t a'b ü", "select * from `d``b`.`t a'b ü` limit 40,20",
          "select count(*) from `d``b`.`t a'b ü`", "desc `d``b`.`t a'b ü`",
          "select * from `d``b`.`t a'b ü` limit 1", "show columns from `d``b`.`t a'b ü`" },
    };
    for (const Case &c : cases) {
        // The offset comes before the page size: 40, 20 gives limit 40,20, which skips 40 rows and
        // returns at most the next 20.
        EXPECT_EQ(pageQuery(c.database, c.table, 40, 20), c.page);
        EXPECT_EQ(countQuery(c.database, c.table), c.count);
        EXPECT_EQ(describeQuery(c.database, c.table), c.desc);
        EXPECT_EQ(firstRowQuery(c.database, c.table), c.first);
        EXPECT_EQ(showColumnsQuery(c.database, c.table), c.columns);
    }
    // The columns are quoted one by one, so a`b becomes `a``b`. Naming them matters because select
    // * leaves out an INVISIBLE column.
    EXPECT_EQ(namedFirstRowQuery("d`b", "t", { "secret", "a`b" }),
              "select `secret`, `a``b` from `d``b`.`t` limit 1");
}

TEST(TableQueries, RangeTextShowsStartAndStartPlusPageSize)
{
    EXPECT_EQ(rangeText(0, 20), "0-20");
    // The second number is the start plus the page size, not the last row read: 25 and 20 give 45.
    EXPECT_EQ(rangeText(25, 20), "25-45");
    EXPECT_EQ(rangeText(60, 20), "60-80");
    EXPECT_EQ(rangeText(0, 0), "0-0");
    // The sum 2147488000 is above the 32-bit signed maximum of 2147483647, so it has to be formed
    // in a wider type.
    EXPECT_EQ(rangeText(2147483000, 5000), "2147483000-2147488000");
}

TEST(FieldGrid, FieldDefinitionsFromFlagsAndShowColumns)
{
    auto field = [](const char *name, unsigned flags, unsigned long length) {
        veldry::mysql::Field f;
        f.name = name;
        f.flags = flags;
        f.length = length;
        return f;
    };
    // The lengths count bytes, not characters: 160 for varchar(40) and 40 for char(10) are four
    // bytes per character. The grid must show these numbers, not those in the type text.
    const std::vector<veldry::mysql::Field> fields {
        field("id",
              veldry::mysql::FieldFlag::PrimaryKey | veldry::mysql::FieldFlag::NotNull
                  | veldry::mysql::FieldFlag::AutoIncrement,
              11),
        field("name", 0, 160),
        field("code", veldry::mysql::FieldFlag::UniqueKey | veldry::mysql::FieldFlag::NotNull, 40),
        field("ref", veldry::mysql::FieldFlag::MultipleKey, 11),
    };
    ResultGrid shown = emptyGrid(6);
    appendRow(shown, { "id", "int(11)", "NO", "PRI", "", "auto_increment" });
    appendRow(shown, { "name", "varchar(40)", "YES", "", "", "" }); // default NULL: empty
    appendRow(shown, { "code", "char(10)", "NO", "UNI", "'abc'", "" });
    appendRow(shown, { "ref", "int(11)", "YES", "MUL", "0", "" });

    const ResultGrid g = fieldDefinitionsFrom(fields, shown);
    ASSERT_EQ(g.columnCount(), 9);
    ASSERT_EQ(g.rowCount(), 4);
    // Only the primary key gets the 1 in the first cell, while primary, unique and multiple keys
    // all read KEY. Type and default come from the show columns row, the length from the field.
    const QStringList expected[] = {
        { "1", "id", "int(11)", "11", "NOT NULL", "KEY", "", "AUTO INCREMENT", "" },
        { "", "name", "varchar(40)", "160", "NULL", "", "", "", "" },
        { "", "code", "char(10)", "40", "NOT NULL", "KEY", "'abc'", "", "" },
        { "", "ref", "int(11)", "11", "NULL", "KEY", "0", "", "" },
    };
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 9; ++c)
            EXPECT_EQ(g.value(c, r), expected[r][c]) << "row " << r << " column " << c;
    }
}

TEST(FieldGrid, FieldDefinitionsListEveryColumnMatchedByName)
{
    std::vector<veldry::mysql::Field> fields(2);
    fields[0].name = "id";
    fields[0].flags = veldry::mysql::FieldFlag::PrimaryKey | veldry::mysql::FieldFlag::NotNull;
    fields[0].length = 11;
    fields[1].name = "Note";
    fields[1].flags = veldry::mysql::FieldFlag::NotNull;
    fields[1].length = 200;
    ResultGrid shown = emptyGrid(6);
    appendRow(shown, { "id", "int(11)", "NO", "PRI", "", "" });
    appendRow(shown, { "secret", "int(11)", "NO", "UNI", "7", "INVISIBLE" });
    appendRow(shown, { "note", "varchar(50)", "NO", "", "hello", "" });
    // Field Note and row note differ only in case and still match, so secret alone is missing.
    EXPECT_EQ(fieldsMissingFrom(fields, shown), QStringList { "secret" });

    // Without a description of its own the invisible column is read from "show columns".
    const ResultGrid g = fieldDefinitionsFrom(fields, shown);
    ASSERT_EQ(g.rowCount(), 3);
    // Rows keep the show columns order. The one for secret has no field behind it, so its length
    // stays empty, while NOT NULL and KEY come from the NO and UNI cells. A matched row takes the
    // field's spelling, Note.
    const QStringList expected[] = {
        { "1", "id", "int(11)", "11", "NOT NULL", "KEY", "", "", "" },
        { "", "secret", "int(11)", "", "NOT NULL", "KEY", "7", "", "INVISIBLE" },
        { "", "Note", "varchar(50)", "200", "NOT NULL", "", "hello", "", "" },
    };
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < DefinitionColumnCount; ++c)
            EXPECT_EQ(g.value(c, r), expected[r][c]) << "row " << r << " column " << c;
    }
    // With one (from a select naming it), after the others, it takes its place by name.
    fields.push_back({});
    fields.back().name = "secret";
    fields.back().flags = veldry::mysql::FieldFlag::NotNull | veldry::mysql::FieldFlag::UniqueKey;
    fields.back().length = 11;
    EXPECT_TRUE(fieldsMissingFrom(fields, shown).isEmpty());
    const ResultGrid withAll = fieldDefinitionsFrom(fields, shown);
    // The field added last must not add a row: it fills the existing one at index 1, and Note
    // keeps its 200 at index 2.
    ASSERT_EQ(withAll.rowCount(), 3);
    EXPECT_EQ(withAll.value(DefName, 1), "secret");
    EXPECT_EQ(withAll.value(DefLength, 1), "11");
    EXPECT_EQ(withAll.value(DefInvisible, 1), "INVISIBLE");
    EXPECT_EQ(withAll.value(DefLength, 2), "200");

    // A field without a row of its own gets no other field's definition; it comes last.
    fields[1].name = "gone";
    const ResultGrid h = fieldDefinitionsFrom(fields, shown);
    // Three described rows plus the unmatched field make four. Row note has lost its field, so it
    // falls back to its own spelling and an empty length.
    ASSERT_EQ(h.rowCount(), 4);
    EXPECT_EQ(h.value(DefName, 2), "note");
    EXPECT_EQ(h.value(DefLength, 2), "");
    EXPECT_EQ(h.value(DefName, 3), "gone");
    EXPECT_EQ(h.value(DefType, 3), "");
    EXPECT_EQ(h.value(DefDefault, 3), "");
}

TEST(FieldGrid, FilterGridStartsWithEveryFieldShown)
{
    ResultGrid shown = emptyGrid(6);
    appendRow(shown, { "id", "int(11)" });
    appendRow(shown, { "name", "text" });
    const ResultGrid g = filterGridFrom(shown);
    ASSERT_EQ(g.columnCount(), 8);
    ASSERT_EQ(g.rowCount(), 2);
    for (int r = 0; r < 2; ++r) {
        // The int(11) and text fields start alike, so these defaults do not depend on the type.
        EXPECT_EQ(g.value(FilterShow, r), "1");
        EXPECT_EQ(g.value(FilterOperator, r), "0");
        EXPECT_EQ(g.value(FilterValue, r), "");
    }
    EXPECT_EQ(g.value(FilterName, 1), "name");
}
