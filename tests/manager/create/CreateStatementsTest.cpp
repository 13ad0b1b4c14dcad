/*
 * Checks the SQL text that the creation tools build, and the column list behind the table
 * designer, without a server or a window. A column design goes through createTableStatement, which
 * looks its type index up in the expert or the basic list and returns nothing for an index outside
 * it. The grant tests cover how levels, accounts and passwords are quoted. Statements are compared
 * whole, blanks included, so a change in spacing fails here as well.
 */
#include "create/ColumnList.h"
#include "create/CreateTableStatement.h"
#include "create/GrantStatements.h"

#include <gtest/gtest.h>

using namespace veldry::manager::create;

namespace {

// The defaults describe a nullable column without length, key or default value. In options, 1 is
// primary key, 2 is auto_increment and 3 is both; type is an index into the list chosen by the
// expert flag.
ColumnDesign column(const QString &name,
                    int type,
                    const QString &length = {},
                    int notNull = 0,
                    int options = 0,
                    const QString &defaultValue = {})
{
    return { name, type, length, notNull, options, defaultValue };
}

QString build(const QList<ColumnDesign> &columns,
              bool expert = true,
              const QString &database = "shop",
              const QString &table = "item")
{
    // A missing statement turns into a text that no expected statement equals, so the failure
    // message shows it.
    return createTableStatement(database, table, columns, expert).value_or("<none>");
}

} // namespace

// Type 7 gives "integer unsigned" and options 3 gives "auto_increment primary key". A column
// without a default ends in a blank, hence "key ," before the second column; one with a default
// has no blank of its own before " )".
TEST(CreateTableStatement, ExpertExampleWithUnsignedKeyAndQuotedDefault)
{
    // Database shop, table item: (id, INTEGER UNSIGNED, no length, NOT NULL, Primary Key + Auto
    // Increment, no default) and (title, VARCHAR, 40, NULL, NONE, default none), byte for byte.
    EXPECT_EQ(build({ column("id", 7, {}, 1, 3), column("title", 20, "40", 0, 0, "none") }),
              "create table `shop`.`item` (`id` integer unsigned not null auto_increment primary "
              "key , `title` varchar(40) default 'none' )");
}

TEST(CreateTableStatement, OneColumnFragments)
{
    struct Case
    {
        ColumnDesign column;
        bool expert;
        QString fragment; // between "(" and " )"
    };
    // The same index means different types in the two lists: 1 is TINYINT UNSIGNED for experts and
    // VARCHAR in the basic list, 6 is INTEGER and TIMESTAMP. The Length cell goes into the
    // parentheses as typed, which is how ENUM and SET get their values, while YEAR2 and YEAR4
    // bring their own 2 and 4.
    const Case cases[] = {
        // a fresh row in expert mode
        { column("newColumn", 0), true, "`newColumn` tinyint " },
        // a type without a length part ignores the Length cell
        { column("d", 13, "8"), true, "`d` date " },
        { column("t", 22, "100"), true, "`t` text " },
        { column("e", 25, "'a','b'"), true, "`e` enum('a','b') " },
        { column("s", 26, "'x','y'", 1), true, "`s` set('x','y') not null " },
        { column("price", 12, "10,2"), true, "`price` decimal(10,2) " },
        { column("n", 1, "3"), true, "`n` tinyint(3) unsigned " },
        { column("n", 9), true, "`n` bigint unsigned " },
        { column("n", 8), true, "`n` bigint " },
        // a key or auto_increment column is not null on every server, and some refuse "null" there
        { column("k", 6, {}, 0, 1), true, "`k` integer primary key " },
        { column("k", 6, {}, 0, 2), true, "`k` integer auto_increment " },
        { column("k", 6, {}, 0, 3), true, "`k` integer auto_increment primary key " },
        { column("k", 6, {}, 1, 1), true, "`k` integer not null primary key " },
        { column("y", 17, "9"), true, "`y` year(2) " },
        { column("y", 18), true, "`y` year(4) " },
        // the basic list: index 2 is integer, and nothing there adds "unsigned "
        { column("i", 2), false, "`i` integer " },
        { column("i", 1, "20"), false, "`i` varchar(20) " },
        // a NULL timestamp says so, since some servers make an unqualified one NOT NULL; other
        // types, a DATETIME included, are nullable without a word
        { column("ts", 6, "14"), false, "`ts` timestamp(14) null " },
        { column("ts", 15), true, "`ts` timestamp null " },
        { column("ts", 15, {}, 1), true, "`ts` timestamp not null " },
        { column("ts", 15, {}, 0, 1), true, "`ts` timestamp primary key " },
        { column("dt", 14), true, "`dt` datetime " },
        { column("d", 5, "8"), false, "`d` date " },
        // names with backquotes and defaults with quotes and backslashes stay what they are
        { column("a`b", 19, "1", 0, 0, "it's"), true, "`a``b` char(1) default 'it\\'s'" },
        { column("p", 20, "9", 0, 0, "C:\\x"), true, "`p` varchar(9) default 'C:\\\\x'" },
    };
    for (const Case &c : cases) {
        // Database, table and parentheses are the same for every case, so a case lists just the
        // column's fragment.
        EXPECT_EQ(build({ c.column }, c.expert, "d", "t"),
                  "create table `d`.`t` (" + c.fragment + " )")
            << c.fragment.toStdString();
    }
}

TEST(CreateTableStatement, NamesWithBlanksAreOneQuotedName)
{
    // The two blanks before the parenthesis are the column's trailing one and that of the closing
    // " )".
    EXPECT_EQ(build({ column("a", 6) }, true, "my shop", "new table"),
              "create table `my shop`.`new table` (`a` integer  )");
}

TEST(CreateTableStatement, TypeIndexOutsideTheListBuildsNothing)
{
    // Index 7 is the first beyond the basic list of 7 types, though valid for experts; 27 is the
    // first beyond the expert list, and -1 stands before both.
    EXPECT_FALSE(createTableStatement("d", "t", { column("a", 7) }, false));
    EXPECT_FALSE(createTableStatement("d", "t", { column("a", 27) }, true));
    EXPECT_FALSE(createTableStatement("d", "t", { column("a", -1) }, true));
}

TEST(CreateTableStatement, TypeLists)
{
    const QStringList expert = typeItems(true);
    ASSERT_EQ(expert.size(), 27);
    EXPECT_EQ(expert.first(), "TINYINT");
    EXPECT_EQ(expert.at(17), "YEAR2");
    EXPECT_EQ(expert.last(), "SET");
    EXPECT_EQ(
        typeItems(false),
        QStringList({ "CHAR", "VARCHAR", "INTEGER", "DECIMAL", "TEXT", "DATE", "TIMESTAMP" }));
    // Among the first ten types each integer type is followed by its unsigned form, as 6 INTEGER
    // and 7 INTEGER UNSIGNED. From 10 on, an odd index such as 13 (DATE) means nothing of the
    // kind.
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(typeList(true).at(i).addsUnsigned, i < 10 && i % 2 == 1) << i;
}

TEST(ColumnList, NewRowsAndDeletionRenumber)
{
    ColumnList list;
    // addRow returns the index of the new row, and a new row starts with the first type of the
    // list, NULL allowed and no options.
    EXPECT_EQ(list.addRow(), 0);
    EXPECT_EQ(list.value(0, ColumnList::Name), "newColumn");
    EXPECT_EQ(list.value(0, ColumnList::DataType), 0);
    EXPECT_EQ(list.value(0, ColumnList::Length), "");
    EXPECT_EQ(list.value(0, ColumnList::Null), 0);
    EXPECT_EQ(list.value(0, ColumnList::Options), 0);
    EXPECT_EQ(list.value(0, ColumnList::Default), "");
    list.addRow();
    list.addRow();
    // Gives each row values of its own, so that a value left behind or moved to the wrong row
    // would show.
    for (int r = 0; r < 3; ++r) {
        list.setValue(r, ColumnList::Name, QString("c%1").arg(r));
        list.setValue(r, ColumnList::DataType, r + 10);
        list.setValue(r, ColumnList::Default, QString("d%1").arg(r));
    }
    // Takes out c1 with type 11; c2 with type 12 and default d2 must move from row 2 to row 1.
    list.removeRow(1);
    ASSERT_EQ(list.rowCount(), 2);
    // Every column has its own map keyed by row number. All of them must be renumbered together,
    // or a row would mix the cells of two.
    for (int c = 0; c < ColumnList::ColumnCount; ++c)
        EXPECT_EQ(list.map(c).keys(), QStringList({ "0", "1" })) << c;
    EXPECT_EQ(list.value(1, ColumnList::Name), "c2");
    EXPECT_EQ(list.value(1, ColumnList::DataType), 12);
    EXPECT_EQ(list.value(1, ColumnList::Default), "d2");
    list.removeRow(5); // out of range: nothing
    list.removeRow(-1);
    EXPECT_EQ(list.rowCount(), 2);
    // Removes from the end and then the first row, down to an empty list whose maps hold no
    // leftover keys.
    list.removeRow(1);
    list.removeRow(0);
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_TRUE(list.map(ColumnList::Default).isEmpty());
}

TEST(ColumnList, HeaderTitlesAndIdentifiers)
{
    // Title and column number must translate both ways, while the identifiers count from 1: column
    // 0 is "Column 1". An unknown title gives -1.
    const QStringList titles = { "Column", "Data Type", "Length", "NULL", "Options", "Default" };
    for (int c = 0; c < ColumnList::ColumnCount; ++c) {
        EXPECT_EQ(ColumnList::headerTitle(c), titles.at(c));
        EXPECT_EQ(ColumnList::columnForTitle(titles.at(c)), c);
        EXPECT_EQ(ColumnList::identifier(c), QString("Column %1").arg(c + 1));
    }
    EXPECT_EQ(ColumnList::columnForTitle("Type"), -1);
}

TEST(GrantStatements, PrivilegeLevels)
{
    // The level is split at its first point and each part quoted, except a part that is just "*".
    // A backquote is doubled everywhere. Underscore, percent sign and backslash get a backslash
    // only before ".*", because there the server reads the database name as a pattern: an
    // unescaped hunt_a would also cover a database called huntXa.
    const std::pair<QString, QString> cases[] = {
        { "shop.*", "`shop`.*" },
        { "*.*", "*.*" },
        { "*", "*" },
        { "shop", "`shop`" },
        { "shop.item", "`shop`.`item`" },
        // split at the first point only
        { "a.b.c", "`a`.`b.c`" },
        { "we`ird.*", "`we``ird`.*" },
        { "my shop.*", "`my shop`.*" },
        // a database-wide level names one database, not a pattern of them
        { "hunt_a.*", "`hunt\\_a`.*" },
        { "50%.*", "`50\\%`.*" },
        { "a\\b.*", "`a\\\\b`.*" },
        { "we`i_rd.*", "`we``i\\_rd`.*" },
        // with a table named the server takes the database as it is
        { "hunt_a.t_1", "`hunt_a`.`t_1`" },
        { "hunt_a", "`hunt_a`" },
        { "*.t_1", "*.`t_1`" },
    };
    for (const auto &[level, written] : cases)
        EXPECT_EQ(privilegeLevel(level), written) << level.toStdString();
}

TEST(GrantStatements, Grants)
{
    struct Case
    {
        // The fields are role, privilege level, user and password, in that order.
        AccountGrant grant;
        QString host;
        QString statement;
    };
    // The password part is written only when there is a password, and "with grant option" only for
    // the Administrator role. Each part before the option ends in a blank, which is why the other
    // statements end in one. An empty user is still written as a quoted empty name.
    const Case cases[] = {
        { { "User", "shop.*", "clerk", "" },
          "localhost",
          "grant select, insert, update, delete on `shop`.* to 'clerk'@'localhost' " },
        { { "Administrator", "*.*", "boss", "" },
          "%",
          "grant all privileges on *.* to 'boss'@'%' with grant option" },
        { { "Read Only", "shop.item", "", "" },
          "localhost",
          "grant select on `shop`.`item` to ''@'localhost' " },
        { { "Administrator", "shop.*", "o'neil", "pa'ss\\" },
          "host's",
          "grant all privileges on `shop`.* to 'o\\'neil'@'host\\'s' identified by "
          "'pa\\'ss\\\\' with grant option" },
        { { "User", "*", "u", "pw" },
          "localhost",
          "grant select, insert, update, delete on * to 'u'@'localhost' identified by 'pw' " },
    };
    for (const Case &c : cases)
        EXPECT_EQ(grantStatement(c.grant, c.host), c.statement) << c.statement.toStdString();
}

TEST(GrantStatements, AccountFirst)
{
    // As in the grants, an empty password leaves the IDENTIFIED BY part out.
    EXPECT_EQ(createAccountStatement({ "User", "shop.*", "clerk", "" }, "localhost"),
              "CREATE USER 'clerk'@'localhost'");
    EXPECT_EQ(createAccountStatement({ "User", "shop.*", "", "it's" }, "%"),
              "CREATE USER ''@'%' IDENTIFIED BY 'it\\'s'");
    // Dropping and looking up an account do not use the password, though the grant carries one.
    EXPECT_EQ(dropAccountStatement({ "User", "shop.*", "o'k", "pw" }, "h"),
              "DROP USER 'o\\'k'@'h'");
    // Compared with "=", the percent sign is an ordinary character: h% finds the account with that
    // very host, not one for host1. The host is lowered for the comparison, the user name is not.
    EXPECT_EQ(accountExistsStatement({ "User", "shop.*", "o'k", "pw" }, "h%"),
              "select count(*) from mysql.user where user='o\\'k' and host=lower('h%')");
}
