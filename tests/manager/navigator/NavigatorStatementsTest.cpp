// The navigator's statement builders and grid building, without a server.
#include "grid/RowPage.h"
#include "navigator/FilterQuery.h"
#include "db/FieldGrid.h"
#include "navigator/RecordStatements.h"
#include "navigator/StructureStatements.h"

#include <gtest/gtest.h>

using namespace veldry::manager;
using namespace veldry::manager::navigator;
using namespace veldry::manager::db;

namespace {

// Imitates a table's field definitions: one grid row per field with only the key flag, the name
// and the invisible mark filled in. The key flag is the text "1" or nothing.
ResultGrid definitions(const QList<std::pair<QString, bool>> &fields,
                       const QStringList &invisible = {})
{
    ResultGrid grid = emptyGrid(DefinitionColumnCount);
    for (const auto &[name, key] : fields) {
        QStringList row(DefinitionColumnCount);
        row[DefPrimaryKey] = key ? QStringLiteral("1") : QString();
        row[DefName] = name;
        row[DefInvisible] = invisible.contains(name) ? QStringLiteral("INVISIBLE") : QString();
        appendRow(grid, row);
    }
    return grid;
}

// A page with the titles c0, c1 and so on and no key columns named.
RowPage page(int columns, const QList<QStringList> &rows)
{
    QStringList titles;
    for (int c = 0; c < columns; ++c)
        titles << QStringLiteral("c%1").arg(c);
    return RowPage::fromRows(titles, rows);
}

} // namespace

// The condition ends in a blank, and no keys at all give an empty string. The statement builders
// append it as it is, which is why the expected updates and deletes further down end in a blank
// too.
TEST(RecordStatements, RowConditionJoinsKeysWithAnd)
{
    EXPECT_EQ(rowCondition({}), "");
    EXPECT_EQ(rowCondition({ { "id", "7" } }), "`id`='7' ");
    EXPECT_EQ(rowCondition({ { "a", "1" }, { "b", "x" } }), "`a`='1' and `b`='x' ");
    EXPECT_EQ(rowCondition({ { "na`me", "O'Brien\\" } }), "`na``me`='O\\'Brien\\\\' ");
    // Bytes that are not UTF-8 go as a hexadecimal literal, so they reach the server unchanged;
    // UTF-8 (a NUL included) stays an escaped text literal.
    EXPECT_EQ(rowCondition({ { "k", QByteArray::fromHex("00FF10E29C93C328") } }),
              "`k`=X'00FF10E29C93C328' ");
    // The explicit length 4 is needed, as the byte array would otherwise end at the NUL and hold
    // just the a. The last two bytes are one é in UTF-8, whereas 0x80 alone is not valid UTF-8 and
    // takes the hexadecimal form.
    EXPECT_EQ(rowCondition({ { "k", QByteArray("a\0\xC3\xA9", 4) }, { "b", QByteArray("\x80") } }),
              "`k`='a\\0é' and `b`=X'80' ");
}

// The bytes of a bit value are read as one unsigned number and written without quotes. "A" is
// 0x41, thus 65, and eight FF bytes give 2^64-1, which a signed 64-bit number could not hold.
TEST(RecordStatements, BitKeysAreWrittenAsTheirNumber)
{
    EXPECT_EQ(rowCondition({ { "k", QByteArray("A"), true } }), "`k`=65 ");
    EXPECT_EQ(rowCondition({ { "k", QByteArray("\0", 1), true } }), "`k`=0 ");
    EXPECT_EQ(
        rowCondition({ { "k", QByteArray::fromHex("FFFFFFFFFFFFFFFF"), true }, { "s", "x" } }),
        "`k`=18446744073709551615 and `s`='x' ");
}

TEST(RecordStatements, KeysComeFromThePageAndMustAgreeWithTheDefinitions)
{
    using Status = RowAddressing::Status;
    // The key fields stand at positions 0 and 2 with a plain field between them, so a builder that
    // took the first two columns as the key would be caught.
    const ResultGrid defs = definitions({ { "a", true }, { "v", false }, { "b", true } });
    const RowPage rows = RowPage::fromRows({ "a", "v", "b" },
                                           { { "1", "one", "x" }, { "2", "two", "y" } }, { 0, 2 });
    const RowAddressing ok = rowAddressing(defs, rows);
    ASSERT_EQ(ok.status, Status::Ok);
    EXPECT_EQ(ok.keyColumns, (QList<int> { 0, 2 }));
    // Row 1 is the second row, so the values must be "2" and "y", paired with the titles of
    // columns 0 and 2.
    const auto keys = keyValuesOfRow(rows, ok.keyColumns, 1);
    ASSERT_TRUE(keys);
    EXPECT_EQ(*keys, (QList<KeyValue> { { "a", "2" }, { "b", "y" } }));
    EXPECT_TRUE(hasKeyField(defs));
    // The page has rows 0 and 1. One past the end and -1 both give no value instead of an empty
    // key list, which would lead to a condition without any key.
    EXPECT_FALSE(keyValuesOfRow(rows, ok.keyColumns, 2));
    EXPECT_FALSE(keyValuesOfRow(rows, ok.keyColumns, -1));

    // A page whose fields are not those of the definitions: a column added in front, one taken
    // away, a key that changed.
    struct Case
    {
        QStringList titles;
        QList<int> keys;
    } changed[] = {
        { { "z", "a", "v", "b" }, { 1, 3 } }, { { "a", "v" }, { 0 } },
        { { "a", "v", "b" }, { 0 } },         { { "a", "v", "b" }, { 0, 1, 2 } },
        { { "a", "w", "b" }, { 0, 2 } },
    };
    // The pages have no rows, since the verdict rests on titles and key columns alone. The third
    // and fourth cases keep all three titles and differ only in the key: one key field too few,
    // then v marked as a key although the definitions say otherwise.
    for (const Case &c : changed) {
        const RowPage p = RowPage::fromRows(c.titles, {}, c.keys);
        EXPECT_EQ(rowAddressing(defs, p).status, Status::FieldsChanged)
            << c.titles.join(',').toStdString();
    }

    // No key field: nothing to address with.
    const ResultGrid noKey = definitions({ { "x", false }, { "y", false } });
    // The page's titles are c0 and c1, not x and y, yet the answer is NoKey and not FieldsChanged:
    // a missing key is reported ahead of differing names.
    EXPECT_EQ(rowAddressing(noKey, page(2, { { "1", "2" } })).status, Status::NoKey);
    EXPECT_FALSE(hasKeyField(noKey));
    EXPECT_FALSE(hasKeyField(ResultGrid()));
}

// The definitions list invisible columns, which a "select *" page leaves out: the page's columns
// are matched to the definitions by name, never by position.
TEST(RecordStatements, PageColumnsAreTheDefinitionsOfTheirNames)
{
    using Status = RowAddressing::Status;
    // In the definitions b is at position 3, but on a page without secret it is at position 2.
    // Taking the definition's position as the page's column would read past the page or pick the
    // wrong value.
    const ResultGrid defs = definitions(
        { { "a", true }, { "secret", false }, { "v", false }, { "b", true } }, { "secret" });
    // "select *": secret left out; the keys are the page's columns 0 and 2, not 0 and 3.
    const RowPage rows = RowPage::fromRows({ "a", "v", "B" }, { { "1", "one", "x" } }, { 0, 2 });
    const RowAddressing ok = rowAddressing(defs, rows);
    ASSERT_EQ(ok.status, Status::Ok);
    EXPECT_EQ(ok.keyColumns, (QList<int> { 0, 2 }));
    // The page spells the field "B" and the definitions "b": names match regardless of case, and
    // the key value carries the page's spelling.
    EXPECT_EQ(*keyValuesOfRow(rows, ok.keyColumns, 0), (QList<KeyValue> { { "a", "1" }, { "B", "x" } }));
    // A filter naming every field shows the invisible one too.
    const RowPage all = RowPage::fromRows({ "a", "secret", "v", "b" }, {}, { 0, 3 });
    EXPECT_EQ(rowAddressing(defs, all).keyColumns, (QList<int> { 0, 3 }));

    // Leaving out an invisible field is accepted, but nothing else may differ: a visible field
    // must be there, a name may not occur twice or be unknown, and the key marks must agree with
    // the definitions.
    struct Case
    {
        const char *what;
        QStringList titles;
        QList<int> keys;
        Status status;
    } cases[] = {
        { "a visible field is missing", { "a", "b" }, { 0, 1 }, Status::FieldsChanged },
        { "a field the definitions lack", { "a", "v", "b", "w" }, { 0, 2 }, Status::FieldsChanged },
        { "a name twice", { "a", "v", "v", "b" }, { 0, 3 }, Status::FieldsChanged },
        { "the invisible field marked as key", { "a", "secret", "v", "b" }, { 0, 1, 3 },
          Status::FieldsChanged },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(rowAddressing(defs, RowPage::fromRows(c.titles, {}, c.keys)).status, c.status)
            << c.what;
    }

    // An invisible key field: the page has no values to name its rows by.
    const ResultGrid hiddenKey
        = definitions({ { "id", true }, { "v", false } }, { "id" });
    // The page shows v alone, which would be a valid page if id were not the key. The result names
    // the hidden field, and keyColumns stays empty so that no partial key can be used.
    const RowAddressing hidden = rowAddressing(hiddenKey, RowPage::fromRows({ "v" }, {}));
    EXPECT_EQ(hidden.status, Status::KeyNotShown);
    EXPECT_EQ(hidden.field, "id");
    EXPECT_TRUE(hidden.keyColumns.isEmpty());
}

TEST(RecordStatements, UpdateInsertDelete)
{
    const QString condition = rowCondition({ { "id", "7" } });
    EXPECT_EQ(updateStatement("db", "people", "name", "O'Brien", condition),
              "update `db`.`people` set `name`='O\\'Brien' where `id`='7' ");
    // A line break in a value is written as the two characters \n. The name c` turns into `c```:
    // the opening quote, c, the doubled backquote and the closing quote.
    EXPECT_EQ(updateStatement("d`b", "t'", "c`", "a\nb", condition),
              "update `d``b`.`t'` set `c```='a\\nb' where `id`='7' ");
    EXPECT_EQ(insertStatement("db", "people", { { "name", "Ann" } }),
              "insert into `db`.`people` (`name`) values ('Ann')");
    EXPECT_EQ(insertStatement("db", "t", { { "a", "1" }, { "b`", "x'y" } }),
              "insert into `db`.`t` (`a`, `b```) values ('1', 'x\\'y')");
    // An insert with no typed values is still complete SQL, and every column then takes its
    // default.
    EXPECT_EQ(insertStatement("db", "t", {}), "insert into `db`.`t` () values ()");
    EXPECT_EQ(deleteStatement("db", "t", condition), "delete from `db`.`t` where `id`='7' ");
    // Without a key the keyword stays: the server refuses the statement.
    EXPECT_EQ(deleteStatement("db", "t", rowCondition({})), "delete from `db`.`t` where ");
}

// "show columns" lists a column that "select *" leaves out (an invisible one): every column is
// listed, in the table's order, the invisible one marked, and the fields are matched by name, so
// each keeps its own flags, type and default.
namespace {

// A filter grid row: show flag, name, operator index, value.
ResultGrid filter(const QList<QStringList> &rows)
{
    // Every cell is text, the flag and the operator index included, so the builders have to parse
    // them.
    ResultGrid grid = emptyGrid(FilterColumnCount);
    for (const QStringList &row : rows)
        appendRow(grid, row);
    return grid;
}

} // namespace

TEST(FilterQuery, SelectListAndConditionsFollowTheGrid)
{
    // Each query is built with offset 40 and page size 20, hence "limit 40,20". As the cases show,
    // the operator index 0 sets no condition, 1 to 6 are =, <>, <, <=, > and >=, 7 is LIKE and 8
    // is CONTAINS. A field that is not shown can still set a condition.
    struct Case
    {
        const char *what;
        QList<QStringList> rows;
        QString query;
    } cases[] = {
        { "all shown, ALL: every field named instead of the star",
          { { "1", "id", "0", "" }, { "1", "name", "0", "x" } },
          "select `id`, `name` from `shop`.`items` limit 40,20" },
        { "CONTAINS puts the value between %",
          { { "1", "id", "0", "" }, { "1", "name", "8", "ann" } },
          "select `id`, `name` from `shop`.`items` where `name` like '%ann%' limit 40,20" },
        { "CONTAINS looks for the text itself: backslash, % and _ are escaped for like",
          { { "1", "v", "8", "a\\b" }, { "0", "w", "8", "100%" }, { "0", "x", "8", "x_y" } },
          "select `v` from `shop`.`items` where `v` like '%a\\\\\\\\b%' and `w` like '%100\\\\%%'"
          " and `x` like '%x\\\\_y%' limit 40,20" },
        { "LIKE sends the wildcards as typed",
          { { "0", "id", "0", "" }, { "1", "name", "7", "a_n%" } },
          "select `name` from `shop`.`items` where `name` like 'a_n%' limit 40,20" },
        { "two conditions joined by and, operators in field order",
          { { "1", "id", "5", "3" }, { "1", "name", "2", "O'Brien" } },
          "select `id`, `name` from `shop`.`items` where `id` > '3' and `name` <> 'O\\'Brien'"
          " limit 40,20" },
        { "every comparison",
          { { "1", "a", "1", "1" },
            { "1", "b", "3", "2" },
            { "1", "c", "4", "3" },
            { "1", "d", "6", "4" } },
          "select `a`, `b`, `c`, `d` from `shop`.`items` where `a` = '1' and `b` < '2' and"
          " `c` <= '3' and `d` >= '4' limit 40,20" },
        { "no field shown: a select the server refuses",
          { { "0", "id", "0", "" }, { "", "name", "0", "" } },
          "select  from `shop`.`items` limit 40,20" },
        { "Qt's checked state 2 is not the flag 1; operators beyond the pop-up give no condition",
          { { "2", "id", "9", "x" }, { " 1", "n`m", "-1", "" } },
          "select `n``m` from `shop`.`items` limit 40,20" },
    };
    // CONTAINS escapes twice: once for like, once for the string literal. For a\b the first step
    // gives a\\b and the second a\\\\b, which is eight backslashes in the C++ source. LIKE skips
    // the first step, so its wildcards keep working. In the last case the flag " 1" counts as
    // shown because leading blanks are skipped.
    for (const Case &c : cases)
        EXPECT_EQ(filteredPageQuery("shop", "items", filter(c.rows), 40, 20), c.query) << c.what;
}

TEST(FilterQuery, EveryFieldShownDecidesWhetherRowsCanBeAddressed)
{
    // Only the show flags count here: id carries a CONTAINS condition and the answer is still
    // true.
    EXPECT_TRUE(filterShowsEveryField(filter({ { "1", "id", "8", "a" }, { "1", "b", "0", "" } })));
    EXPECT_FALSE(filterShowsEveryField(filter({ { "1", "id", "0", "" }, { "0", "b", "0", "" } })));
    // Leading blanks are skipped and reading stops at the first character that is no digit, so "
    // 12ab" gives 12 and "x1" gives 0. Numbers too large for an int are held at its maximum
    // instead of wrapping round.
    EXPECT_EQ(leadingInteger(" 12ab"), 12);
    EXPECT_EQ(leadingInteger("-3"), -3);
    EXPECT_EQ(leadingInteger("x1"), 0);
    EXPECT_EQ(leadingInteger("99999999999"), std::numeric_limits<int>::max());
}

TEST(StructureStatements, EveryNameIsQuoted)
{
    EXPECT_EQ(createIndexStatement("shop", "items", "ix", IndexKind::Unique, { "a", "b" }),
              "create unique index `ix` on `shop`.`items` (`a`, `b`)");
    EXPECT_EQ(createIndexStatement("d`b", "t", "i` x", IndexKind::Fulltext, { "n`m" }),
              "create fulltext index `i`` x` on `d``b`.`t` (`n``m`)");
    EXPECT_EQ(createIndexStatement("d", "t", "ix", IndexKind::Plain, { "a" }),
              "create index `ix` on `d`.`t` (`a`)");
    // The option text is compared with its case: "unique" is not "Unique" and falls back to a
    // plain index, as other texts do.
    EXPECT_EQ(indexKindForOption("Unique"), IndexKind::Unique);
    EXPECT_EQ(indexKindForOption("Fulltext"), IndexKind::Fulltext);
    EXPECT_EQ(indexKindForOption("Index"), IndexKind::Plain);
    EXPECT_EQ(indexKindForOption("unique"), IndexKind::Plain);
    // The backquote in the name is doubled, so the semicolon and the words after it remain part of
    // one quoted table name and do not start a second statement.
    EXPECT_EQ(dropTableStatement("s`h", "t`; drop database x"),
              "drop table `s``h`.`t``; drop database x`");
    EXPECT_EQ(dropDatabaseStatement("a`b"), "drop database `a``b`");
}
