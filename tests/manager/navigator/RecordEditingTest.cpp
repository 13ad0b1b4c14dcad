// Editing, adding and deleting rows in the navigator's result grid, against the sandbox.
#include "NavigatorFixture.h"

#include <QDialog>
#include <QLineEdit>
#include <QTableView>

using namespace veldry;
using namespace veldry::test;

namespace {

constexpr auto Key = Qt::ItemIsEditable;

} // namespace

TEST_F(NavigatorTest, EditingACellUpdatesTheRowOfItsKey)
{
    ASSERT_TRUE(recreate("edits", "(id int primary key, name varchar(40), note varchar(20))",
                         {"(6,'six',null), (7,'seven',null), (8,'eight',null)"}));
    openNavigator();
    ASSERT_TRUE(openTable("edits"));
    ASSERT_EQ(cell(1, 0), "7");
    QAbstractItemModel *model = list("resultsList")->model();
    EXPECT_TRUE(model->flags(model->index(1, 1)) & Key);

    EXPECT_TRUE(editCell(1, 1, "O'Brien \\ \"x\""));
    EXPECT_EQ(text("statusText"), "Status: Idle.");
    EXPECT_EQ(cell(1, 1), "O'Brien \\ \"x\"");
    EXPECT_EQ(m_sandbox->scalar("select name from nav_t.edits where id=7"), "O'Brien \\ \"x\"");
    EXPECT_EQ(m_sandbox->scalar("select group_concat(name order by id) from nav_t.edits"),
              "six,O'Brien \\ \"x\",eight");

    // Committing an unchanged editor sends nothing: the NULL stays NULL.
    EXPECT_FALSE(editCell(1, 2, ""));
    EXPECT_EQ(m_sandbox->scalar("select count(*) from nav_t.edits where note is null"), "3");

    // A key edit is matched by the old key.
    EXPECT_TRUE(editCell(1, 0, "70"));
    EXPECT_EQ(m_sandbox->scalar("select name from nav_t.edits where id=70"), "O'Brien \\ \"x\"");
    EXPECT_TRUE(editCell(1, 1, "seventy"));
    EXPECT_EQ(m_sandbox->scalar("select name from nav_t.edits where id=70"), "seventy");
}

TEST_F(NavigatorTest, RefusedKeyEditKeepsTheOldKeyInTheGrid)
{
    ASSERT_TRUE(recreate("refused", "(id int primary key, name varchar(40))",
                         {"(7,'seven'), (8,'eight')"}));
    openNavigator();
    ASSERT_TRUE(openTable("refused"));
    EXPECT_FALSE(editCell(0, 0, "8")); // duplicate key
    EXPECT_TRUE(text("statusText").startsWith("ERROR: Duplicate entry")) << text("statusText").toStdString();
    EXPECT_EQ(cell(0, 0), "7");
    // The next edit of the row still addresses the row with 7, not the one with 8.
    EXPECT_TRUE(editCell(0, 1, "still seven"));
    EXPECT_EQ(m_sandbox->scalar("select name from nav_t.refused where id=7"), "still seven");
    EXPECT_EQ(m_sandbox->scalar("select name from nav_t.refused where id=8"), "eight");
}

TEST_F(NavigatorTest, TwoFieldKeyAddressesExactlyOneRow)
{
    ASSERT_TRUE(recreate("pair_edit", "(a int, b varchar(10), v varchar(20), primary key (a, b))",
                         {"(1,'x','1x'), (1,'y','1y'), (2,'x','2x')"}));
    openNavigator();
    ASSERT_TRUE(openTable("pair_edit"));
    ASSERT_EQ(cell(1, 2), "1y");
    EXPECT_TRUE(editCell(1, 2, "changed"));
    EXPECT_EQ(m_sandbox->scalar("select group_concat(v order by a, b) from nav_t.pair_edit"),
              "1x,changed,2x");
}

TEST_F(NavigatorTest, TableWithoutKeyCannotBeEditedAndItsDeleteIsRefused)
{
    ASSERT_TRUE(recreate("nokey", "(x int, y varchar(10))", {"(1,'a'), (2,'b')"}));
    openNavigator();
    ASSERT_TRUE(openTable("nokey"));
    QAbstractItemModel *model = list("resultsList")->model();
    EXPECT_FALSE(model->flags(model->index(0, 1)) & Key);
    EXPECT_FALSE(editCell(0, 1, "z"));
    EXPECT_EQ(cell(0, 1), "a");

    selectRow("resultsList", 0);
    m_nav->delRecord();
    auto *sheet = m_nav->findChild<QDialog *>("delRecordWindow");
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    m_nav->delRecordDoDelete();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(text("statusText").startsWith("Accessing Server ")); // re-read after the refusal
    EXPECT_EQ(m_sandbox->scalar("select count(*) from nav_t.nokey"), "2");
    EXPECT_EQ(gridRows(), 2);
}

TEST_F(NavigatorTest, DeleteAsksFirstAndShowsPageOneAfterwards)
{
    QStringList rows;
    for (int i = 1; i <= 50; ++i)
        rows << QStringLiteral("(%1,'r%1')").arg(i);
    ASSERT_TRUE(recreate("deletes", "(id int primary key, name varchar(10))", {rows.join(',')}));
    openNavigator();
    ASSERT_TRUE(openTable("deletes"));
    m_nav->delRecord(); // no row selected: nothing
    auto *sheet = m_nav->findChild<QDialog *>("delRecordWindow");
    EXPECT_FALSE(sheet->isVisible());

    m_nav->navNext();
    m_nav->navNext();
    ASSERT_EQ(text("resultsRowsText"), "40-60");
    selectRow("resultsList", 2); // id 43
    m_nav->delRecord();
    ASSERT_TRUE(sheet->isVisible());
    m_nav->delRecordCancel();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(m_sandbox->scalar("select count(*) from nav_t.deletes"), "50");

    m_nav->delRecord();
    m_nav->delRecordDoDelete();
    EXPECT_EQ(m_sandbox->scalar("select count(*) from nav_t.deletes"), "49");
    EXPECT_EQ(m_sandbox->scalar("select count(*) from nav_t.deletes where id=43"), "0");
    EXPECT_EQ(m_nav->viewStartPosition(), 0);
    EXPECT_EQ(text("resultsRowsText"), "0-20");
    EXPECT_EQ(text("resultsTotalText"), "49");
    EXPECT_EQ(cell(0, 0), "1");
}

TEST_F(NavigatorTest, AddingARowInsertsOnlyTheTypedCells)
{
    ASSERT_TRUE(recreate("adds",
                         "(id int auto_increment primary key, name varchar(20),"
                         " state varchar(10) not null default 'new')",
                         {"(1,'one','old')"}));
    openNavigator();
    ASSERT_TRUE(openTable("adds"));
    m_nav->addRecord();
    EXPECT_TRUE(m_nav->isAddingRecord());
    EXPECT_EQ(text("statusText"), "Line Edit Mode: Adding new row.");
    EXPECT_EQ(gridRows(), 2);
    for (const char *b : {"navBeginButton", "navEndButton", "navNextButton", "navPrevButton",
                          "addRecordButton", "delRecordButton"})
        EXPECT_FALSE(button(b)->isEnabled()) << b;
    EXPECT_TRUE(button("addRecordSaveButton")->isEnabled());
    EXPECT_TRUE(button("addRecordCancelButton")->isEnabled());
    EXPECT_EQ(list("resultsList")->selectionModel()->selectedRows().value(0).row(), 1);

    // Only the new row takes text; nothing is sent while typing.
    QAbstractItemModel *model = list("resultsList")->model();
    EXPECT_FALSE(model->flags(model->index(0, 1)) & Key);
    EXPECT_TRUE(editCell(1, 1, "Ann"));
    EXPECT_EQ(m_sandbox->scalar("select count(*) from nav_t.adds"), "1");

    m_nav->addRecordSave();
    EXPECT_FALSE(m_nav->isAddingRecord());
    EXPECT_EQ(text("statusText"), "Line Edit Mode: Record saved.");
    EXPECT_EQ(m_sandbox->scalar("select concat(id, '/', state) from nav_t.adds where name='Ann'"),
              "2/new");
    // The page was read again: the grid shows the server's key and default.
    EXPECT_EQ(cell(1, 0), "2");
    EXPECT_EQ(cell(1, 2), "new");
    EXPECT_TRUE(button("navNextButton")->isEnabled());
    EXPECT_FALSE(button("addRecordSaveButton")->isEnabled());
    EXPECT_TRUE(editCell(1, 1, "Anne"));
    EXPECT_EQ(m_sandbox->scalar("select name from nav_t.adds where id=2"), "Anne");
}

TEST_F(NavigatorTest, RejectedInsertStaysInAddMode)
{
    ASSERT_TRUE(recreate("add_fail", "(id int primary key, name varchar(20) not null)",
                         {"(1,'one')"}));
    openNavigator();
    ASSERT_TRUE(openTable("add_fail"));
    m_nav->addRecord();
    ASSERT_TRUE(editCell(1, 0, "1")); // duplicate key
    m_nav->addRecordSave();
    EXPECT_TRUE(m_nav->isAddingRecord());
    EXPECT_TRUE(text("statusText").startsWith("ERROR: ")) << text("statusText").toStdString();
    EXPECT_EQ(cell(1, 0), "1");
    EXPECT_TRUE(button("addRecordSaveButton")->isEnabled());
    EXPECT_TRUE(editCell(1, 0, "2"));
    EXPECT_TRUE(editCell(1, 1, "two"));
    m_nav->addRecordSave();
    EXPECT_FALSE(m_nav->isAddingRecord());
    EXPECT_EQ(m_sandbox->scalar("select name from nav_t.add_fail where id=2"), "two");
}

TEST_F(NavigatorTest, OpenCellEditorIsCommittedBeforeTheInsert)
{
    ASSERT_TRUE(recreate("add_editor", "(id int primary key, name varchar(20))"));
    openNavigator();
    ASSERT_TRUE(openTable("add_editor"));
    m_nav->show();
    m_nav->addRecord();
    auto *grid = qobject_cast<QTableView *>(list("resultsList"));
    const QModelIndex idCell = grid->model()->index(0, 0);
    ASSERT_TRUE(editCell(0, 1, "typed"));
    grid->setCurrentIndex(idCell);
    grid->edit(idCell);
    auto *editor = qobject_cast<QLineEdit *>(grid->indexWidget(idCell));
    ASSERT_TRUE(editor);
    editor->setText("42");
    m_nav->addRecordSave();
    EXPECT_EQ(m_sandbox->scalar("select name from nav_t.add_editor where id=42"), "typed");
}

TEST_F(NavigatorTest, CancellingAddModeRemovesTheRowAndHoldsNoSelection)
{
    openNavigator();
    ASSERT_TRUE(openTable("people"));
    m_nav->navNext();
    ASSERT_EQ(gridRows(), 20);
    m_nav->addRecord();
    ASSERT_EQ(gridRows(), 21);

    // While the row is typed, other rows, columns and lists cannot be chosen, and paging waits.
    selectRow("resultsList", 3);
    EXPECT_EQ(list("resultsList")->selectionModel()->selectedRows().value(0).row(), 20);
    list("resultsList")->selectionModel()->select(
        list("resultsList")->model()->index(0, 1),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Columns);
    EXPECT_EQ(list("resultsList")->selectionModel()->selectedRows().value(0).row(), 20);
    selectRow("tableList", 1);
    EXPECT_EQ(list("tableList")->selectionModel()->selectedRows().value(0).data().toString(), "people");
    selectRow("serverList", 1);
    EXPECT_EQ(list("serverList")->selectionModel()->selectedRows().value(0).row(), 0);
    m_nav->navNext();
    EXPECT_EQ(m_nav->viewStartPosition(), 20);

    m_nav->addRecordCancel();
    EXPECT_FALSE(m_nav->isAddingRecord());
    EXPECT_EQ(text("statusText"), "Line Edit Mode: aborted.");
    EXPECT_EQ(gridRows(), 20);
    EXPECT_TRUE(list("resultsList")->selectionModel()->selectedRows().isEmpty());
    for (const char *b : {"navBeginButton", "navEndButton", "navNextButton", "navPrevButton",
                          "addRecordButton", "delRecordButton"})
        EXPECT_TRUE(button(b)->isEnabled()) << b;
    EXPECT_FALSE(button("addRecordCancelButton")->isEnabled());
    EXPECT_EQ(m_sandbox->scalar("select count(*) from nav_t.people"), "45");
    m_nav->navNext();
    EXPECT_EQ(text("resultsRowsText"), "40-60");
}

TEST_F(NavigatorTest, HostileNamesBrowseEditAndDeleteTheRightRow)
{
    const QString db = QStringLiteral("nav_h`q'\" ü");
    const QString table = QStringLiteral("t`a 'b\" é");
    const QString key = QStringLiteral("k`e y'ü");
    const QString value = QStringLiteral("v`a\"l' ß");
    auto q = [](QString name) { return '`' + name.replace('`', "``") + '`'; };
    ASSERT_TRUE(m_sandbox->exec({
        "drop database if exists " + q(db),
        "create database " + q(db) + " character set utf8mb4",
        "create table " + q(db) + "." + q(table) + " (" + q(key) + " varchar(10) primary key, "
            + q(value) + " varchar(20))",
        "insert into " + q(db) + "." + q(table) + " values ('a''1', 'x'), ('b\\\\', 'y'), ('ç', 'z')",
    }));
    openNavigator();
    selectRow("serverList", 0);
    ASSERT_TRUE(select("databaseList", db));
    ASSERT_TRUE(select("tableList", table));
    EXPECT_EQ(listValues("rowList"), (QStringList{key, value}));
    ASSERT_EQ(gridRows(), 3);
    EXPECT_EQ(text("resultsTotalText"), "3");
    EXPECT_EQ(m_nav->fieldDefinitions().value(0, 0), "1");

    const QString where = " from " + q(db) + "." + q(table);
    int backslashRow = -1;
    for (int r = 0; r < 3; ++r) {
        if (cell(r, 0) == "b\\")
            backslashRow = r;
    }
    ASSERT_GE(backslashRow, 0);
    EXPECT_TRUE(editCell(backslashRow, 1, "it's \\ new"));
    EXPECT_EQ(m_sandbox->scalar("select group_concat(" + q(value) + " order by " + q(value) + ")"
                                + where),
              "it's \\ new,x,z");

    int quoteRow = -1;
    for (int r = 0; r < 3; ++r) {
        if (cell(r, 0) == "a'1")
            quoteRow = r;
    }
    ASSERT_GE(quoteRow, 0);
    selectRow("resultsList", quoteRow);
    m_nav->delRecord();
    m_nav->delRecordDoDelete();
    EXPECT_EQ(m_sandbox->scalar("select group_concat(" + q(key) + " order by " + q(key) + ")" + where),
              "b\\,ç");
    EXPECT_EQ(gridRows(), 2);
    ASSERT_TRUE(m_sandbox->exec({"drop database " + q(db)}));
}
