// The navigator's statement builders and grid building, without a server.
#include "grid/RowPage.h"
#include "navigator/FilterQuery.h"
#include "db/FieldGrid.h"
#include "db/TableQueries.h"
#include "navigator/RecordStatements.h"
#include "navigator/StructureStatements.h"

#include <gtest/gtest.h>

using namespace veldry::manager;
using namespace veldry::manager::navigator;
using namespace veldry::manager::db;

namespace {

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

RowPage page(int columns, const QList<QStringList> &rows)
{
    QStringList titles;
    for (int c = 0; c < columns; ++c)
        titles << QStringLiteral("c%1").arg(c);
    return RowPage::fromRows(titles, rows);
}

} // namespace

TEST(PageQuery, StatementsQuoteDatabaseAndTable)
{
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
        EXPECT_EQ(pageQuery(c.database, c.table, 40, 20), c.page);
        EXPECT_EQ(countQuery(c.database, c.table), c.count);
        EXPECT_EQ(describeQuery(c.database, c.table), c.desc);
        EXPECT_EQ(firstRowQuery(c.database, c.table), c.first);
        EXPECT_EQ(showColumnsQuery(c.database, c.table), c.columns);
    }
    EXPECT_EQ(namedFirstRowQuery("d`b", "t", { "secret", "a`b" }),
              "select `secret`, `a``b` from `d``b`.`t` limit 1");
}

TEST(PageQuery, RangeTextShowsStartAndStartPlusPageSize)
{
    EXPECT_EQ(rangeText(0, 20), "0-20");
    EXPECT_EQ(rangeText(25, 20), "25-45");
    EXPECT_EQ(rangeText(60, 20), "60-80");
    EXPECT_EQ(rangeText(0, 0), "0-0");
    EXPECT_EQ(rangeText(2147483000, 5000), "2147483000-2147488000");
}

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
    EXPECT_EQ(rowCondition({ { "k", QByteArray("a\0\xC3\xA9", 4) }, { "b", QByteArray("\x80") } }),
              "`k`='a\\0é' and `b`=X'80' ");
}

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
    const ResultGrid defs = definitions({ { "a", true }, { "v", false }, { "b", true } });
    const RowPage rows = RowPage::fromRows({ "a", "v", "b" },
                                           { { "1", "one", "x" }, { "2", "two", "y" } }, { 0, 2 });
    const RowAddressing ok = rowAddressing(defs, rows);
    ASSERT_EQ(ok.status, Status::Ok);
    EXPECT_EQ(ok.keyColumns, (QList<int> { 0, 2 }));
    const auto keys = keyValuesOfRow(rows, ok.keyColumns, 1);
    ASSERT_TRUE(keys);
    EXPECT_EQ(*keys, (QList<KeyValue> { { "a", "2" }, { "b", "y" } }));
    EXPECT_TRUE(hasKeyField(defs));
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
    for (const Case &c : changed) {
        const RowPage p = RowPage::fromRows(c.titles, {}, c.keys);
        EXPECT_EQ(rowAddressing(defs, p).status, Status::FieldsChanged)
            << c.titles.join(',').toStdString();
    }

    // No key field: nothing to address with.
    const ResultGrid noKey = definitions({ { "x", false }, { "y", false } });
    EXPECT_EQ(rowAddressing(noKey, page(2, { { "1", "2" } })).status, Status::NoKey);
    EXPECT_FALSE(hasKeyField(noKey));
    EXPECT_FALSE(hasKeyField(ResultGrid()));
}

// The definitions list invisible columns, which a "select *" page leaves out: the page's columns
// are matched to the definitions by name, never by position.
TEST(RecordStatements, PageColumnsAreTheDefinitionsOfTheirNames)
{
    using Status = RowAddressing::Status;
    const ResultGrid defs = definitions(
        { { "a", true }, { "secret", false }, { "v", false }, { "b", true } }, { "secret" });
    // "select *": secret left out; the keys are the page's columns 0 and 2, not 0 and 3.
    const RowPage rows = RowPage::fromRows({ "a", "v", "B" }, { { "1", "one", "x" } }, { 0, 2 });
    const RowAddressing ok = rowAddressing(defs, rows);
    ASSERT_EQ(ok.status, Status::Ok);
    EXPECT_EQ(ok.keyColumns, (QList<int> { 0, 2 }));
    EXPECT_EQ(*keyValuesOfRow(rows, ok.keyColumns, 0), (QList<KeyValue> { { "a", "1" }, { "B", "x" } }));
    // A filter naming every field shows the invisible one too.
    const RowPage all = RowPage::fromRows({ "a", "secret", "v", "b" }, {}, { 0, 3 });
    EXPECT_EQ(rowAddressing(defs, all).keyColumns, (QList<int> { 0, 3 }));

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
    EXPECT_EQ(updateStatement("d`b", "t'", "c`", "a\nb", condition),
              "update `d``b`.`t'` set `c```='a\\nb' where `id`='7' ");
    EXPECT_EQ(insertStatement("db", "people", { { "name", "Ann" } }),
              "insert into `db`.`people` (`name`) values ('Ann')");
    EXPECT_EQ(insertStatement("db", "t", { { "a", "1" }, { "b`", "x'y" } }),
              "insert into `db`.`t` (`a`, `b```) values ('1', 'x\\'y')");
    EXPECT_EQ(insertStatement("db", "t", {}), "insert into `db`.`t` () values ()");
    EXPECT_EQ(deleteStatement("db", "t", condition), "delete from `db`.`t` where `id`='7' ");
    // Without a key the keyword stays: the server refuses the statement.
    EXPECT_EQ(deleteStatement("db", "t", rowCondition({})), "delete from `db`.`t` where ");
}

TEST(GridBuilding, FieldDefinitionsFromFlagsAndShowColumns)
{
    auto field = [](const char *name, unsigned flags, unsigned long length) {
        veldry::mysql::Field f;
        f.name = name;
        f.flags = flags;
        f.length = length;
        return f;
    };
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

// "show columns" lists a column that "select *" leaves out (an invisible one): every column is
// listed, in the table's order, the invisible one marked, and the fields are matched by name, so
// each keeps its own flags, type and default.
TEST(GridBuilding, FieldDefinitionsListEveryColumnMatchedByName)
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
    EXPECT_EQ(fieldsMissingFrom(fields, shown), QStringList { "secret" });

    // Without a description of its own the invisible column is read from "show columns".
    const ResultGrid g = fieldDefinitionsFrom(fields, shown);
    ASSERT_EQ(g.rowCount(), 3);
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
    ASSERT_EQ(withAll.rowCount(), 3);
    EXPECT_EQ(withAll.value(DefName, 1), "secret");
    EXPECT_EQ(withAll.value(DefLength, 1), "11");
    EXPECT_EQ(withAll.value(DefInvisible, 1), "INVISIBLE");
    EXPECT_EQ(withAll.value(DefLength, 2), "200");

    // A field without a row of its own gets no other field's definition; it comes last.
    fields[1].name = "gone";
    const ResultGrid h = fieldDefinitionsFrom(fields, shown);
    ASSERT_EQ(h.rowCount(), 4);
    EXPECT_EQ(h.value(DefName, 2), "note");
    EXPECT_EQ(h.value(DefLength, 2), "");
    EXPECT_EQ(h.value(DefName, 3), "gone");
    EXPECT_EQ(h.value(DefType, 3), "");
    EXPECT_EQ(h.value(DefDefault, 3), "");
}

TEST(GridBuilding, FilterGridStartsWithEveryFieldShown)
{
    ResultGrid shown = emptyGrid(6);
    appendRow(shown, { "id", "int(11)" });
    appendRow(shown, { "name", "text" });
    const ResultGrid g = filterGridFrom(shown);
    ASSERT_EQ(g.columnCount(), 8);
    ASSERT_EQ(g.rowCount(), 2);
    for (int r = 0; r < 2; ++r) {
        EXPECT_EQ(g.value(FilterShow, r), "1");
        EXPECT_EQ(g.value(FilterOperator, r), "0");
        EXPECT_EQ(g.value(FilterValue, r), "");
    }
    EXPECT_EQ(g.value(FilterName, 1), "name");
}

namespace {

// A filter grid row: show flag, name, operator index, value.
ResultGrid filter(const QList<QStringList> &rows)
{
    ResultGrid grid = emptyGrid(FilterColumnCount);
    for (const QStringList &row : rows)
        appendRow(grid, row);
    return grid;
}

} // namespace

TEST(FilterQuery, SelectListAndConditionsFollowTheGrid)
{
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
    for (const Case &c : cases)
        EXPECT_EQ(filteredPageQuery("shop", "items", filter(c.rows), 40, 20), c.query) << c.what;
}

TEST(FilterQuery, EveryFieldShownDecidesWhetherRowsCanBeAddressed)
{
    EXPECT_TRUE(filterShowsEveryField(filter({ { "1", "id", "8", "a" }, { "1", "b", "0", "" } })));
    EXPECT_FALSE(filterShowsEveryField(filter({ { "1", "id", "0", "" }, { "0", "b", "0", "" } })));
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
    EXPECT_EQ(indexKindForOption("Unique"), IndexKind::Unique);
    EXPECT_EQ(indexKindForOption("Fulltext"), IndexKind::Fulltext);
    EXPECT_EQ(indexKindForOption("Index"), IndexKind::Plain);
    EXPECT_EQ(indexKindForOption("unique"), IndexKind::Plain);
    EXPECT_EQ(dropTableStatement("s`h", "t`; drop database x"),
              "drop table `s``h`.`t``; drop database x`");
    EXPECT_EQ(dropDatabaseStatement("a`b"), "drop database `a``b`");
}
