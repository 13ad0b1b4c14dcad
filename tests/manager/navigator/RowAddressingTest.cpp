// Which row an edit or a delete reaches: key types, a table changed by someone else while it is
// shown, and values that must stay inside their literal. Through the grid's own editor, against
// the sandbox.
#include "NavigatorFixture.h"

#include "db/FieldGrid.h"
#include "shell/ManagerContext.h"
#include "db/ServerList.h"

#include <QDialog>
#include <QScopeGuard>
#include <QTest>

using namespace veldry;
using namespace veldry::test;
using manager::navigator::DataViewController;
using manager::db::DefDefault;
using manager::db::DefInvisible;
using manager::db::DefLength;
using manager::db::DefName;
using manager::db::DefPrimaryKey;

class RowAddressing : public NavigatorTest
{
protected:
    // Appends `typed` to the cell through the grid's editor and stores it with Return. False
    // when no editor opened.
    bool appendThroughEditor(int row, int column, const QString &typed)
    {
        QWidget *editor = openEditor(row, column);
        if (!editor)
            return false;
        QTest::keyClick(editor, Qt::Key_End);
        QTest::keyClicks(editor, typed);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the grid commits Return on its next pass
        return true;
    }
    // Delete Row on grid row `row`, confirmed when the sheet asks. False when it did not ask.
    bool deleteRow(int row)
    {
        selectRow("resultsList", row);
        m_nav->delRecord();
        auto *sheet = m_nav->findChild<QDialog *>("delRecordWindow");
        if (!sheet || !sheet->isVisible())
            return false;
        QTest::mouseClick(button("delRecordDoDeleteButton"), Qt::LeftButton);
        return true;
    }
};

// FLOAT values are shown with six significant digits: 1 and 1.0000001 both show "1", and
// `f='1'` names the other row.
TEST_F(RowAddressing, FloatKeysAreRefusedBeforeAnythingIsSent)
{
    ASSERT_TRUE(
        recreate("fk", "(f float primary key, v varchar(10))", { "(1,'one'),(1.0000001,'near')" }));
    openNavigator();
    ASSERT_TRUE(openTable("fk"));
    const int near = rowShowing(1, "near");
    ASSERT_GE(near, 0);
    ASSERT_EQ(cell(near, 0), "1");

    EXPECT_FALSE(appendThroughEditor(near, 1, "X")) << "an editor opened";
    EXPECT_EQ(text("statusText"), DataViewController::inexactKeyText("f"));
    EXPECT_FALSE(editCell(near, 1, "nearX"));
    EXPECT_EQ(cell(near, 1), "near");

    EXPECT_FALSE(deleteRow(near)) << "the delete was asked for";
    EXPECT_EQ(text("statusText"), DataViewController::inexactKeyText("f"));
    m_nav->delRecordDoDelete(); // reached without the sheet: still nothing sent
    EXPECT_EQ(text("statusText"), DataViewController::inexactKeyText("f"));
    EXPECT_EQ(m_sandbox->scalar("select group_concat(v order by f) from nav_t.fk"), "one,near");
}

// Every other key type names exactly its row: an edit of the second row changes that row.
TEST_F(RowAddressing, KeyTypesAddressExactlyTheirRow)
{
    struct Case
    {
        const char *type;
        const char *k1;
        const char *k2;
    };
    const Case cases[] = {
        { "decimal(10,3)", "1.5", "1.501" },
        { "decimal(30,10)", "1.5", "1.5000000001" },
        { "double", "0.1", "0.30000000000000004" },
        { "double", "1", "1.0000000000000002" },
        { "double(10,2)", "1.01", "1.02" },
        { "date", "'2024-01-01'", "'2024-01-02'" },
        { "datetime(6)", "'2024-01-01 00:00:00.000001'", "'2024-01-01 00:00:00.000002'" },
        { "time", "'-01:00:00'", "'838:59:59'" },
        { "bit(8)", "b'0'", "b'01000001'" }, // 'A' read as a number is 0: the first row
        { "bit(16)", "b'100000000'", "1" },
        { "enum('1','2','3')", "'3'", "'2'" }, // '2' as a number would be the first label
        { "set('a','b')", "'a'", "'a,b'" },
        { "varchar(10) collate utf8mb4_nopad_bin", "'x'", "'x  '" },
        { "varchar(10) collate utf8mb4_bin", "'\xF0\x9F\x98\x80'", "'\xF0\x9F\x98\x81'" },
        { "varchar(10) character set latin1 collate latin1_bin", "'e'", "'\xC3\xA9'" },
        { "varchar(10)", "'a\\\\'", "'a\\''" },
        { "year", "2000", "2001" },
        { "bigint unsigned", "18446744073709551614", "18446744073709551615" },
        { "char(5)", "'ab'", "'ab c'" },
        { "binary(4)", "'ab'", "'ab\\0\\1'" },
        { "varbinary(10)", "x'00'", "x'0000'" },
        { "inet6", "'::1'", "'::2'" },
        { "uuid", "'00000000-0000-0000-0000-000000000001'",
          "'00000000-0000-0000-0000-000000000002'" },
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        const QString table = QStringLiteral("kt%1").arg(n++);
        ASSERT_TRUE(
            recreate(table,
                     QStringLiteral("(k %1 primary key, v varchar(10)) character set utf8mb4")
                         .arg(QString::fromUtf8(c.type)),
                     { QStringLiteral("(%1,'first'),(%2,'second')")
                           .arg(QString::fromUtf8(c.k1), QString::fromUtf8(c.k2)) }));
        delete m_nav.data();
        openNavigator();
        ASSERT_TRUE(openTable(table));
        const int row = rowShowing(1, "second");
        ASSERT_GE(row, 0);
        ASSERT_TRUE(appendThroughEditor(row, 1, "Z")) << text("statusText").toStdString();
        EXPECT_EQ(text("statusText"), "Status: Idle.");
        EXPECT_EQ(m_sandbox->scalar("select group_concat(v order by v) from nav_t." + table),
                  "first,secondZ");
        // And the delete of the first row deletes that one.
        ASSERT_TRUE(deleteRow(rowShowing(1, "first")));
        EXPECT_EQ(m_sandbox->scalar("select group_concat(v) from nav_t." + table), "secondZ");
    }
}

// Someone adds a column in front while the table is shown; the page read afterwards has other
// columns than the field definitions.
TEST_F(RowAddressing, APageWhoseFieldsChangedIsNotChangedUntilTheTableIsReadAgain)
{
    ASSERT_TRUE(
        recreate("st", "(id int primary key, v varchar(10))", { "(1,'a'),(2,'b'),(3,'c')" }));
    openNavigator();
    ASSERT_TRUE(openTable("st"));
    ASSERT_TRUE(
        m_sandbox->exec({ "alter table nav_t.st add column z int not null default 3 first" }));
    m_nav->navBegin();
    ASSERT_EQ(cell(0, 1), "1");
    ASSERT_EQ(cell(0, 2), "a");

    EXPECT_FALSE(appendThroughEditor(0, 2, "X")) << "an editor opened"; // row id=1, column v
    EXPECT_EQ(text("statusText"), DataViewController::fieldsChangedText());
    EXPECT_FALSE(deleteRow(0)) << "the delete was asked for";
    EXPECT_EQ(text("statusText"), DataViewController::fieldsChangedText());
    m_nav->delRecordDoDelete();
    EXPECT_EQ(m_sandbox->scalar("select group_concat(id, v order by id) from nav_t.st"),
              "1a,2b,3c");

    // Selected again, the table is read whole and its rows are addressed by their own key.
    selectRow("tableList", 0);
    ASSERT_TRUE(select("tableList", "st"));
    ASSERT_TRUE(appendThroughEditor(0, 2, "X"));
    EXPECT_EQ(text("statusText"), "Status: Idle.");
    ASSERT_TRUE(deleteRow(1));
    EXPECT_EQ(m_sandbox->scalar("select group_concat(id, v order by id) from nav_t.st"), "1aX,3c");
}

// An invisible column is in the field definitions, marked so, but not in the grid ("select *"
// leaves it out): the grid's columns are the definitions of their names, so the key after it is
// still found, and an invisible key refuses the edit instead of naming rows without it.
TEST_F(RowAddressing, InvisibleColumnsAreDefinedButEditNothingInTheGrid)
{
    ASSERT_TRUE(recreate("inv",
                         "(secret int invisible default 7, v varchar(10), id int primary key)"));
    ASSERT_TRUE(m_sandbox->exec(
        { "insert into nav_t.inv (secret, v, id) values (1,'a',1),(2,'b',2)" }));
    ASSERT_TRUE(recreate("invkey", "(id int invisible auto_increment primary key, v varchar(10))"));
    ASSERT_TRUE(m_sandbox->exec({ "insert into nav_t.invkey (v) values ('a'),('b')" }));
    openNavigator();
    ASSERT_TRUE(openTable("inv"));
    const manager::ResultGrid &d = m_nav->fieldDefinitions();
    ASSERT_EQ(d.rowCount(), 3);
    const QStringList names { d.value(DefName, 0), d.value(DefName, 1), d.value(DefName, 2) };
    EXPECT_EQ(names, (QStringList { "secret", "v", "id" }));
    EXPECT_EQ(d.value(DefInvisible, 0), "INVISIBLE");
    EXPECT_EQ(d.value(DefDefault, 0), "7");
    EXPECT_EQ(d.value(DefLength, 0), "11");
    EXPECT_EQ(d.value(DefInvisible, 1), "");
    EXPECT_EQ(d.value(DefPrimaryKey, 2), "1");
    EXPECT_EQ(list("schemaList")->model()->rowCount(), 3);
    const int b = rowShowing(0, "b");
    ASSERT_GE(b, 0);
    ASSERT_EQ(cell(b, 1), "2");

    ASSERT_TRUE(appendThroughEditor(b, 0, "X"));
    EXPECT_EQ(text("statusText"), "Status: Idle.");
    EXPECT_EQ(m_sandbox->scalar("select group_concat(secret, v, id order by id) from nav_t.inv"),
              "1a1,2bX2");
    ASSERT_TRUE(deleteRow(rowShowing(0, "a")));
    EXPECT_EQ(m_sandbox->scalar("select group_concat(secret, v, id order by id) from nav_t.inv"),
              "2bX2");

    // The key itself invisible: the grid has no values to name a row by.
    ASSERT_TRUE(select("tableList", "invkey"));
    EXPECT_EQ(m_nav->fieldDefinitions().value(DefPrimaryKey, 0), "1");
    EXPECT_FALSE(appendThroughEditor(0, 0, "X")) << "an editor opened";
    EXPECT_EQ(text("statusText"), DataViewController::keyNotShownText("id"));
    EXPECT_FALSE(deleteRow(0)) << "the delete was asked for";
    EXPECT_EQ(text("statusText"), DataViewController::keyNotShownText("id"));
    EXPECT_EQ(m_sandbox->scalar("select group_concat(v order by id) from nav_t.invkey"), "a,b");
}

// Someone widens the key while the table is shown: the old key values name two rows. Nothing
// may change, whether or not the engine can take a change back.
TEST_F(RowAddressing, AKeyWidenedMeanwhileChangesNoRow)
{
    for (const char *engine : { "InnoDB", "MyISAM" }) {
        SCOPED_TRACE(engine);
        ASSERT_TRUE(recreate("kw",
                             QStringLiteral("(id int, sub int not null default 1, v varchar(10), "
                                            "primary key (id)) engine=%1")
                                 .arg(engine),
                             { "(1,1,'a'),(2,1,'b')" }));
        delete m_nav.data();
        openNavigator();
        ASSERT_TRUE(openTable("kw"));
        ASSERT_TRUE(
            m_sandbox->exec({ "alter table nav_t.kw drop primary key, add primary key (id, sub)",
                              "insert into nav_t.kw values (1,2,'other')" }));
        ASSERT_TRUE(appendThroughEditor(0, 2, "X"));
        EXPECT_EQ(text("statusText"), DataViewController::severalRowsText(2, false));
        EXPECT_EQ(cell(0, 2), "a");
        EXPECT_EQ(m_sandbox->scalar("select group_concat(v order by id, sub) from nav_t.kw"),
                  "a,other,b");

        ASSERT_TRUE(deleteRow(0));
        EXPECT_EQ(text("statusText"), DataViewController::severalRowsText(2, true));
        EXPECT_EQ(m_sandbox->scalar("select group_concat(v order by id, sub) from nav_t.kw"),
                  "a,other,b");
        // The table was read again, its new key with it: each row is its own again.
        ASSERT_TRUE(deleteRow(rowShowing(2, "other")));
        EXPECT_EQ(m_sandbox->scalar("select group_concat(v order by id, sub) from nav_t.kw"),
                  "a,b");
    }
}

// A server whose init_connect puts NO_BACKSLASH_ESCAPES into each session of an ordinary account:
// a hostile value stays one value in one row.
TEST_F(RowAddressing, InitConnectNoBackslashEscapesCannotBreakTheLiteral)
{
    ASSERT_TRUE(recreate("inj", "(id int primary key, name varchar(40))",
                         { "(1,'one'),(2,'two'),(3,'three')" }));
    const auto restore = qScopeGuard([this] {
        m_sandbox->exec({ "set global init_connect = ''", "drop user if exists 'h_nav'@'%'" });
    });
    ASSERT_TRUE(m_sandbox->exec(
        { "drop user if exists 'h_nav'@'%'", "create user 'h_nav'@'%' identified by 'pw-nav'",
          "grant select, insert, update, delete, show databases on *.* to 'h_nav'@'%'",
          "set global init_connect = 'SET SESSION sql_mode = "
          "CONCAT(@@SESSION.sql_mode, \\',NO_BACKSLASH_ESCAPES\\')'" }));
    using manager::ManagerContext;
    manager::ServerList servers = manager::ServerList::loadShared();
    servers.setField(0, manager::ServerField::User, "h_nav");
    servers.setField(0, manager::ServerField::Password, "pw-nav");
    ASSERT_TRUE(servers.save(ManagerContext::preferences(), ManagerContext::credentials()).ok());
    openNavigator();
    ASSERT_TRUE(openTable("inj"));
    QWidget *editor = openEditor(rowShowing(0, "2"), 1);
    ASSERT_TRUE(editor);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "x', name=0x70776e6564 -- ");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(text("statusText"), "Status: Idle.");
    EXPECT_EQ(
        m_sandbox->scalar("select group_concat(name order by id separator '|') from nav_t.inj"),
        "one|x', name=0x70776e6564 -- |three");
}
