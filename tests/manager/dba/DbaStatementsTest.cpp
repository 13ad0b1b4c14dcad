/*
 * Pins the exact SQL text that the statement builders return, with no server involved: each test
 * passes names and definitions in and compares the whole string, spaces included. ColumnDefinition
 * feeds the add and change statements, FieldDefinition feeds the rename made by a change, and
 * KeptAttributes carries what a change has to state again. The last test goes one level up and
 * checks which of these statements a plan picks for a given server version, or whether it refuses.
 * The tests share no state and can run in any order.
 */
#include "dba/DbaStatements.h"

#include <gtest/gtest.h>
#include <optional>
#include <ostream>

// GoogleTest finds PrintTo through the namespace of the argument's type, so the overload has to
// stand where QString is declared, also when Qt is built inside a namespace.
QT_BEGIN_NAMESPACE
// Readable failures: texts as texts.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

using namespace veldry::manager::dba;

TEST(DbaStatements, TableStatementsQuoteEveryName)
{
    EXPECT_EQ(maintenanceStatement(Maintenance::Analyze, "d", "t"), "analyze table `d`.`t`");
    // A backquote inside a name is doubled and the whole is wrapped: we`ird becomes `we``ird`.
    // Left single, it would end the name early and the rest would be read as SQL.
    EXPECT_EQ(maintenanceStatement(Maintenance::Check, "d", "we`ird"), "check table `d`.`we``ird`");
    EXPECT_EQ(maintenanceStatement(Maintenance::Repair, "d", "t"), "repair table `d`.`t`");
    EXPECT_EQ(maintenanceStatement(Maintenance::Optimize, "d", "t"), "optimize table `d`.`t`");
    EXPECT_EQ(tableStatusStatement("a`b"), "show table status from `a``b`");
    EXPECT_EQ(openTablesStatement("d"), "show open tables from `d`");
    // The name t` ends in three backquotes: two for the doubled one and one that closes the name.
    EXPECT_EQ(dropTableStatement("d", "t`"), "drop table `d`.`t```");
    // This one and the two index statements name no database, so they act on the current database
    // of the connection.
    EXPECT_EQ(showCreateTableStatement("t"), "show create table `t`");
    EXPECT_EQ(showIndexStatement("t"), "show index from `t`");
    EXPECT_EQ(dropIndexStatement("i`x", "t"), "drop index `i``x` on `t`");
    EXPECT_EQ(dropColumnStatement("d", "t", "c"), "alter table `d`.`t` drop column `c`");
}

TEST(DbaStatements, TableRenameKeepsTheDatabase)
{
    // The new name carries the database as well. A bare name would be resolved against the
    // connection's current database, and the rename could move the table there.
    EXPECT_EQ(renameTableStatement("shop", "old", "new`name"),
              "alter table `shop`.`old` rename to `shop`.`new``name`");
}

TEST(DbaStatements, ProtectedTablesAreExactAndCaseSensitive)
{
    struct Case
    {
        const char *database, *table;
        bool isProtected;
    };
    // Both names must match to the letter: "MySQL", "User" and "user " with a trailing space are
    // other names and not protected, nor is a table called user in another database. "proc" shows
    // that being in mysql is not enough.
    const Case cases[] = {
        { "mysql", "user", true },        { "mysql", "host", true },
        { "mysql", "db", true },          { "mysql", "func", true },
        { "mysql", "tables_priv", true }, { "mysql", "columns_priv", true },
        { "mysql", "global_priv", true }, { "MySQL", "user", false },
        { "mysql", "User", false },       { "shop", "user", false },
        { "mysql", "proc", false },       { "mysql", "user ", false },
    };
    for (const Case &c : cases)
        EXPECT_EQ(isProtectedTable(c.database, c.table), c.isProtected)
            << c.database << "." << c.table;
}

// A kill statement cannot quote its argument, so anything but digits yields no statement at all.
// The caller has to handle the empty optional, which also covers an empty text and a negative
// number.
TEST(DbaStatements, KillTakesOnlyAThreadNumber)
{
    EXPECT_EQ(killStatement("42"), "kill 42");
    EXPECT_EQ(killStatement("42; drop table x"), std::nullopt);
    EXPECT_EQ(killStatement(""), std::nullopt);
    EXPECT_EQ(killStatement("-1"), std::nullopt);
}

TEST(DbaStatements, AddColumn)
{
    // The fields are name, type, not null, default and options; a sixth marks the default as an
    // expression. A nullable column without default or options adds nothing after its type.
    ColumnDefinition c { "note", "varchar(20)", false, {}, {} };
    EXPECT_EQ(addColumnStatement("d", "t", c, ColumnPosition::End),
              "alter table `d`.`t` add column `note` varchar(20)");
    c.notNull = true;
    // The default is sent as a string literal with its quote escaped: it's becomes 'it\'s'. The
    // doubled backslash in the expected text is C++ escaping for a single one.
    c.defaultValue = "it's";
    c.options = "comment 'x'";
    // The parts have a fixed order: type, not null, default, options, and the position last.
    EXPECT_EQ(addColumnStatement("d", "t", c, ColumnPosition::First),
              "alter table `d`.`t` add column `note` varchar(20) not null default 'it\\'s' "
              "comment 'x' first");
    // The column to follow is quoted like any other name, so i`d becomes `i``d`.
    EXPECT_EQ(addColumnStatement("d", "t", c, ColumnPosition::AfterColumn, "i`d"),
              "alter table `d`.`t` add column `note` varchar(20) not null default 'it\\'s' "
              "comment 'x' after `i``d`");
    // The listing's "AUTO INCREMENT" is the keyword here too.
    c = { "n", "int", false, {}, "AUTO INCREMENT" };
    EXPECT_EQ(addColumnStatement("d", "t", c, ColumnPosition::End),
              "alter table `d`.`t` add column `n` int AUTO_INCREMENT");
    // An expression default goes as SQL: the current time bare, anything else in parentheses.
    c = { "made", "datetime", true, "current_timestamp()", {}, true };
    EXPECT_EQ(addColumnStatement("d", "t", c, ColumnPosition::End),
              "alter table `d`.`t` add column `made` datetime not null default "
              "current_timestamp()");
    c = { "due", "date", false, "curdate() + interval 1 day", {}, true };
    // A nullable column gets no "null" word; only "not null" is ever written out in these
    // statements.
    EXPECT_EQ(addColumnStatement("d", "t", c, ColumnPosition::End),
              "alter table `d`.`t` add column `due` date default (curdate() + interval 1 day)");
}

TEST(DbaStatements, AutoIncrementWordsBecomeTheKeywordOutsideQuotes)
{
    struct Case
    {
        const char *options, *sent;
    };
    // The two words match in either case and with several spaces between them, and what follows
    // them is kept. Inside a quoted text they stay as they are, which requires finding its true
    // end: in 'it''s AUTO INCREMENT' the doubled quote does not close the text, nor does \' in the
    // next case, so only the words after it change. "autoincrement" in one word is left alone.
    const Case cases[] = {
        { "AUTO INCREMENT", "AUTO_INCREMENT" },
        { "auto  increment primary key", "AUTO_INCREMENT primary key" },
        { "AUTO_INCREMENT", "AUTO_INCREMENT" },
        { "comment 'AUTO INCREMENT'", "comment 'AUTO INCREMENT'" },
        { "comment 'it''s AUTO INCREMENT' AUTO INCREMENT",
          "comment 'it''s AUTO INCREMENT' AUTO_INCREMENT" },
        { "comment 'a\\' AUTO INCREMENT' auto increment",
          "comment 'a\\' AUTO INCREMENT' AUTO_INCREMENT" },
        { "comment \"AUTO INCREMENT\"", "comment \"AUTO INCREMENT\"" },
        { "autoincrement", "autoincrement" },
        { "", "" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(withAutoIncrementKeyword(c.options), c.sent) << c.options;
}

TEST(DbaStatements, ChangeColumnSendsTheAutoIncrementKeyword)
{
    const ColumnDefinition c { "id2", "int(11)", true, {}, "AUTO INCREMENT" };
    // The first name is the column as it is now and the second comes from the definition. CHANGE
    // COLUMN needs both, so a column that keeps its name is written twice, as in `id` `id` below.
    EXPECT_EQ(changeColumnStatement("d", "t", "id", c),
              "alter table `d`.`t` change column `id` `id2` int(11) not null AUTO_INCREMENT");
    const ColumnDefinition typed { "id", "int", false, "7", "unsigned" };
    EXPECT_EQ(changeColumnStatement("d", "t", "id", typed),
              "alter table `d`.`t` change column `id` `id` int default '7' unsigned");
}

TEST(DbaStatements, AChangeStatesAgainWhatTheSheetsDoNotShow)
{
    // CHANGE COLUMN defines the column anew, and attributes it does not mention are lost. The kept
    // attributes are what the user was not shown and so could not state; the builder has to add
    // them without contradicting what was typed.
    KeptAttributes latin;
    latin.characterSet = "latin1";
    latin.collation = "latin1_bin";
    struct Case
    {
        const char *type;
        const char *options;
        KeptAttributes kept;
        const char *sent; // after "change column `c` `c` "
    };
    KeptAttributes invisible;
    invisible.invisible = true;
    // Starts from latin, so this one has a character set, a collation and a CHECK together.
    KeptAttributes checked = latin;
    // Held without its outer parentheses; the statement adds them, giving check (`c` <> '').
    checked.checkClause = "`c` <> ''";
    // A word counts only outside quotes: the enum value 'collate' does not stop the kept
    // collation, and a comment saying 'invisible' does not replace the attribute, while INVISIBLE
    // in the options is not repeated. A collation typed in the options replaces the kept one only,
    // so the kept character set is still sent.
    const Case cases[] = {
        { "varchar(30)", "", latin, "varchar(30) character set latin1 collate latin1_bin" },
        { "ENUM('a','collate')", "", latin,
          "ENUM('a','collate') character set latin1 collate latin1_bin" },
        { "text", "comment 'x'", latin,
          "text character set latin1 collate latin1_bin comment 'x'" },
        // A type or options that choose for themselves, and types without a character set.
        { "varchar(30) character set utf8mb4", "", latin, "varchar(30) character set utf8mb4" },
        { "varchar(30) binary", "", latin, "varchar(30) binary" },
        { "varchar(30)", "collate latin1_general_ci", latin,
          "varchar(30) character set latin1 collate latin1_general_ci" },
        { "int", "", latin, "int" },
        { "varbinary(30)", "", latin, "varbinary(30)" },
        // INVISIBLE and the CHECK come last.
        { "int", "comment 'invisible'", invisible, "int comment 'invisible' invisible" },
        { "int", "INVISIBLE", invisible, "int INVISIBLE" },
        { "char(1)", "", checked,
          "char(1) character set latin1 collate latin1_bin check (`c` <> '')" },
    };
    for (const Case &c : cases) {
        // The name stays "c" in every case, so the expected texts can share one prefix and list
        // only what follows it.
        ColumnDefinition column { "c", c.type, false, {}, c.options };
        column.kept = c.kept;
        EXPECT_EQ(changeColumnStatement("d", "t", "c", column),
                  QStringLiteral("alter table `d`.`t` change column `c` `c` ") + c.sent)
            << c.type << " / " << c.options;
    }
    // A rename by change keeps the same.
    FieldDefinition field { "c", "varchar(9)", "NULL", {}, {} };
    field.kept = latin;
    // The trailing space is the separator before the options, which this builder writes even when
    // there are none. The comparison is exact, so it belongs to the expected text.
    EXPECT_EQ(renameColumnByChangeStatement("d", "t", field, "d"),
              "alter table `d`.`t` change column `c` `d` varchar(9) character set latin1 collate "
              "latin1_bin ");

    // What a change cannot state again.
    KeptAttributes generated;
    generated.generated = true;
    // A generated column is refused even when its name stays the same.
    EXPECT_FALSE(columnChangeRefusal("g", "g", generated).isEmpty());
    EXPECT_FALSE(columnChangeRefusal("g", "h", generated).isEmpty());
    // A CHECK can be stated again as long as the name stays. With a new name the kept clause would
    // still speak of `c`, so the next line expects a refusal; a character set mentions no name and
    // does not stand in the way.
    EXPECT_TRUE(columnChangeRefusal("c", "c", checked).isEmpty());
    EXPECT_FALSE(columnChangeRefusal("c", "d", checked).isEmpty());
    EXPECT_TRUE(columnChangeRefusal("c", "d", latin).isEmpty());
    for (const char *extra : { "VIRTUAL GENERATED", "STORED GENERATED", "PERSISTENT", "VIRTUAL" })
        EXPECT_TRUE(isGeneratedExtra(extra)) << extra;
    // "DEFAULT_GENERATED" marks a column with an expression default, not a generated column, so
    // looking for the word "GENERATED" alone would be wrong.
    for (const char *extra : { "", "DEFAULT_GENERATED", "auto_increment", "INVISIBLE" })
        EXPECT_FALSE(isGeneratedExtra(extra)) << extra;
    EXPECT_TRUE(isInvisibleExtra("INVISIBLE"));
    EXPECT_FALSE(isInvisibleExtra("on update current_timestamp()"));
}

TEST(DbaStatements, ColumnRenames)
{
    // Here nullability is the text "NOT NULL" or "NULL" and not a flag; "NULL" adds nothing to the
    // statement.
    const FieldDefinition f { "qty", "int(11)", "NOT NULL", "5", {} };
    EXPECT_EQ(renameColumnByChangeStatement("d", "t", f, "amount"),
              "alter table `d`.`t` change column `qty` `amount` int(11) not null default '5' ");
    const FieldDefinition id { "id", "int(11)", "NOT NULL", {}, "AUTO INCREMENT" };
    EXPECT_EQ(renameColumnByChangeStatement("d", "t", id, "key"),
              "alter table `d`.`t` change column `id` `key` int(11) not null AUTO_INCREMENT");
    // The last field says that the default is an expression, so it goes out without quotes.
    const FieldDefinition made { "made", "datetime", "NOT NULL", "current_timestamp()", {}, true };
    EXPECT_EQ(renameColumnByChangeStatement("d", "t", made, "at"),
              "alter table `d`.`t` change column `made` `at` datetime not null default "
              "current_timestamp() ");
    FieldDefinition kept { "at", "timestamp", "NOT NULL", "current_timestamp()", {}, true };
    // Options stated again follow the default, where they take the place after the separator
    // space.
    kept.keptOptions = "on update current_timestamp() comment 'x'";
    EXPECT_EQ(renameColumnByChangeStatement("d", "t", kept, "at2"),
              "alter table `d`.`t` change column `at` `at2` timestamp not null default "
              "current_timestamp() on update current_timestamp() comment 'x'");
    // The same kind of text without the flag is a plain string: a label whose default reads now()
    // must come back as 'now()' and not turn into a function call.
    const FieldDefinition label { "label", "varchar(9)", "NULL", "now()", {}, false };
    EXPECT_EQ(renameColumnByChangeStatement("d", "t", label, "l"),
              "alter table `d`.`t` change column `label` `l` varchar(9) default 'now()' ");
    EXPECT_EQ(renameColumnStatement("d", "t", "a`", "b"),
              "alter table `d`.`t` rename column `a``` to `b`");
}

// The change sheet's and the browser's decision, on a server that knows "rename column" and on
// one that does not.
TEST(DbaStatements, ColumnChangePlans)
{
    // The version text decides: the first server can rename a column without defining it again,
    // the second needs the full change statement.
    const QString newer = "10.11.6-MariaDB", older = "10.4.30-MariaDB";
    const ColumnDefinition before { "qty", "int(11)", true, "5", {} };
    ColumnDefinition checked = before;
    checked.kept.checkClause = "`qty` > 0";
    ColumnDefinition generated = before;
    generated.kept.generated = true;
    // Takes the definition by value, so the shared originals stay as they are for the other cases.
    const auto renamedTo = [](ColumnDefinition c, const QString &name) {
        c.name = name;
        return c;
    };
    ColumnDefinition retyped = before;
    retyped.type = "bigint";
    const QString rename = "alter table `d`.`t` rename column `qty` to `amount`";
    // Built with the function itself, whose text is pinned in the tests above; this test is about
    // which statement is chosen.
    const QString changeToAmount
        = changeColumnStatement("d", "t", "qty", renamedTo(before, "amount"));
    // The plan is made before the server is known, and statementFor settles it per version. So a
    // refusal text in the plan does not yet mean that nothing is sent.
    struct Case
    {
        const char *what;
        ColumnChangePlan plan;
        bool nameOnly;
        bool refused; // a refusal text is there
        QString onNewer, onOlder; // what each server is sent ("" : nothing)
    };
    // "name only, a CHECK kept" shows the difference: the plan has a refusal, yet the newer server
    // gets the plain rename, which states nothing again, and the older gets nothing. Without the
    // field there is no refusal text, but the older server still gets nothing, as its change
    // statement cannot be built.
    const Case cases[] = {
        { "name only", planColumnChange("d", "t", "qty", before, renamedTo(before, "amount")),
          true, false, rename, changeToAmount },
        { "name only, a CHECK kept", planColumnChange("d", "t", "qty", checked,
                                                      renamedTo(checked, "amount")),
          true, true, rename, "" },
        { "type change", planColumnChange("d", "t", "qty", before, retyped), false, false,
          changeColumnStatement("d", "t", "qty", retyped),
          changeColumnStatement("d", "t", "qty", retyped) },
        { "generated, type change", planColumnChange("d", "t", "qty", generated,
                                                      [&] {
                                                          // The lambda is called on the spot to make a retyped
                                                          // copy inside the table.
                                                          ColumnDefinition c = generated;
                                                          c.type = "bigint";
                                                          return c;
                                                      }()),
          false, true, "", "" },
        { "browser rename", planColumnRename("d", "t", "qty", "amount",
                                             FieldDefinition { "qty", "int(11)", "NOT NULL", "5", {} }),
          true, false, rename,
          renameColumnByChangeStatement("d", "t", { "qty", "int(11)", "NOT NULL", "5", {} },
                                        "amount") },
        { "browser rename without the field", planColumnRename("d", "t", "qty", "amount",
                                                               std::nullopt),
          true, false, rename, "" },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.plan.nameOnly, c.nameOnly) << c.what;
        EXPECT_EQ(!c.plan.refusal.isEmpty(), c.refused) << c.what;
        bool refused = false;
        EXPECT_EQ(c.plan.statementFor(newer, &refused), c.onNewer) << c.what;
        // On the newer server a refusal and a statement must not come together.
        EXPECT_FALSE(refused && !c.onNewer.isEmpty()) << c.what;
        // Reset so that the answer for the newer server cannot carry over into the check for the
        // older one.
        refused = false;
        EXPECT_EQ(c.plan.statementFor(older, &refused), c.onOlder) << c.what;
        // On the older server the flag must be set exactly when no statement comes back, so a
        // caller can tell a refusal by it even where the plan has no refusal text.
        EXPECT_EQ(refused, c.onOlder.isEmpty()) << c.what;
    }
}
