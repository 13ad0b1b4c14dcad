// Editing, adding and deleting rows in the navigator's result grid, against the sandbox.
#include "NavigatorFixture.h"

#include "grid/GridView.h"

#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

using namespace veldry;
using namespace veldry::test;
using manager::grid::CellEditorDelegate;
using manager::grid::MultiLineCellEditor;
using manager::navigator::DataViewController;

namespace {

// The item flag that tells cells which take text from those that do not.
constexpr auto Key = Qt::ItemIsEditable;

} // namespace

TEST_F(NavigatorTest, EditingACellUpdatesTheRowOfItsKey)
{
    // Row 7 sits between two others, so an update that reached a neighbour would show in the
    // group_concat below. The notes are NULL for the check on unchanged text.
    ASSERT_TRUE(recreate("edits", "(id int primary key, name varchar(40), note varchar(20))",
                         { "(6,'six',null), (7,'seven',null), (8,'eight',null)" }));
    openNavigator();
    ASSERT_TRUE(openTable("edits"));
    ASSERT_EQ(cell(1, 0), "7");
    QAbstractItemModel *model = list("resultsList")->model();
    EXPECT_TRUE(model->flags(model->index(1, 1)) & Key);

    // The value holds a quote, a backslash and double quotes, so it has to be escaped on its way
    // out and come back unchanged both in the grid and on the server.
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
    // This edit works only if the grid took over 70 as the row's key after the change. With the
    // old 7 the condition would match no row.
    EXPECT_TRUE(editCell(1, 1, "seventy"));
    EXPECT_EQ(m_sandbox->scalar("select name from nav_t.edits where id=70"), "seventy");
}

TEST_F(NavigatorTest, RefusedKeyEditKeepsTheOldKeyInTheGrid)
{
    ASSERT_TRUE(recreate("refused", "(id int primary key, name varchar(40))",
                         { "(7,'seven'), (8,'eight')" }));
    openNavigator();
    ASSERT_TRUE(openTable("refused"));
    EXPECT_FALSE(editCell(0, 0, "8")); // duplicate key
    EXPECT_TRUE(text("statusText").startsWith("ERROR: Duplicate entry"))
        << text("statusText").toStdString();
    EXPECT_EQ(cell(0, 0), "7");
    // The next edit of the row still addresses the row with 7, not the one with 8.
    EXPECT_TRUE(editCell(0, 1, "still seven"));
    EXPECT_EQ(m_sandbox->scalar("select name from nav_t.refused where id=7"), "still seven");
    EXPECT_EQ(m_sandbox->scalar("select name from nav_t.refused where id=8"), "eight");
}

TEST_F(NavigatorTest, TwoFieldKeyAddressesExactlyOneRow)
{
    // Neither field is unique alone: a=1 occurs twice and so does b='x'. Only both together single
    // out the middle row, and the other two values must stay as they are.
    ASSERT_TRUE(recreate("pair_edit", "(a int, b varchar(10), v varchar(20), primary key (a, b))",
                         { "(1,'x','1x'), (1,'y','1y'), (2,'x','2x')" }));
    openNavigator();
    ASSERT_TRUE(openTable("pair_edit"));
    ASSERT_EQ(cell(1, 2), "1y");
    EXPECT_TRUE(editCell(1, 2, "changed"));
    EXPECT_EQ(m_sandbox->scalar("select group_concat(v order by a, b) from nav_t.pair_edit"),
              "1x,changed,2x");
}

TEST_F(NavigatorTest, TableWithoutKeyCannotBeEditedAndItsDeleteIsRefused)
{
    ASSERT_TRUE(recreate("nokey", "(x int, y varchar(10))", { "(1,'a'), (2,'b')" }));
    openNavigator();
    ASSERT_TRUE(openTable("nokey"));
    QAbstractItemModel *model = list("resultsList")->model();
    // Without a key no condition can name the row, so the cell is not editable and a direct
    // setData fails as well.
    EXPECT_FALSE(model->flags(model->index(0, 1)) & Key);
    EXPECT_FALSE(editCell(0, 1, "z"));
    EXPECT_EQ(cell(0, 1), "a");

    // Refused before anything is asked, as editing is.
    selectRow("resultsList", 0);
    m_nav->delRecord();
    // The sheet exists from the start and is merely hidden, so its presence says nothing;
    // isVisible tells whether the question was asked.
    auto *sheet = m_nav->findChild<QDialog *>("delRecordWindow");
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(text("statusText"), DataViewController::noKeyDeleteText());
    m_nav->delRecordDoDelete(); // reached without the sheet: still nothing sent
    EXPECT_EQ(text("statusText"), DataViewController::noKeyDeleteText());
    EXPECT_EQ(m_sandbox->scalar("select count(*) from nav_t.nokey"), "2");
    EXPECT_EQ(gridRows(), 2);
}

TEST_F(NavigatorTest, DeleteAsksFirstAndShowsPageOneAfterwards)
{
    QStringList rows;
    // Fifty rows at 20 a page make three pages, the last starting at 40 with ten rows.
    for (int i = 1; i <= 50; ++i)
        rows << QStringLiteral("(%1,'r%1')").arg(i);
    ASSERT_TRUE(recreate("deletes", "(id int primary key, name varchar(10))", { rows.join(',') }));
    openNavigator();
    ASSERT_TRUE(openTable("deletes"));
    m_nav->delRecord(); // no row selected: nothing
    auto *sheet = m_nav->findChild<QDialog *>("delRecordWindow");
    EXPECT_FALSE(sheet->isVisible());

    m_nav->navNext();
    m_nav->navNext();
    // The text shows the range asked for, not the rows found, so it reads 40-60 although the table
    // ends at 50.
    ASSERT_EQ(text("resultsRowsText"), "40-60");
    selectRow("resultsList", 2); // id 43
    m_nav->delRecord();
    ASSERT_TRUE(sheet->isVisible());
    m_nav->delRecordCancel();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(m_sandbox->scalar("select count(*) from nav_t.deletes"), "50");

    // Cancelling leaves the selection alone, so the same row can be deleted without selecting it
    // again.
    m_nav->delRecord();
    m_nav->delRecordDoDelete();
    EXPECT_EQ(m_sandbox->scalar("select count(*) from nav_t.deletes"), "49");
    EXPECT_EQ(m_sandbox->scalar("select count(*) from nav_t.deletes where id=43"), "0");
    // The delete happened on the third page, yet the view is back at the start with a fresh total.
    EXPECT_EQ(m_nav->viewStartPosition(), 0);
    EXPECT_EQ(text("resultsRowsText"), "0-20");
    EXPECT_EQ(text("resultsTotalText"), "49");
    EXPECT_EQ(cell(0, 0), "1");
}

TEST_F(NavigatorTest, AddingARowInsertsOnlyTheTypedCells)
{
    // The three columns cover what an insert can leave out: a generated key, a typed name and a
    // column with a default.
    ASSERT_TRUE(recreate("adds",
                         "(id int auto_increment primary key, name varchar(20),"
                         " state varchar(10) not null default 'new')",
                         { "(1,'one','old')" }));
    openNavigator();
    ASSERT_TRUE(openTable("adds"));
    m_nav->addRecord();
    EXPECT_TRUE(m_nav->isAddingRecord());
    EXPECT_EQ(text("statusText"), "Line Edit Mode: Adding new row.");
    // The new row is appended to the grid alone; the server still has one row.
    EXPECT_EQ(gridRows(), 2);
    for (const char *b : { "navBeginButton", "navEndButton", "navNextButton", "navPrevButton",
                           "addRecordButton", "delRecordButton" })
        EXPECT_FALSE(button(b)->isEnabled()) << b;
    EXPECT_TRUE(button("addRecordSaveButton")->isEnabled());
    EXPECT_TRUE(button("addRecordCancelButton")->isEnabled());
    // The new row is at index 1, after the existing one, and is selected without the test doing
    // so.
    EXPECT_EQ(list("resultsList")->selectionModel()->selectedRows().value(0).row(), 1);

    // Only the new row takes text; nothing is sent while typing.
    QAbstractItemModel *model = list("resultsList")->model();
    EXPECT_FALSE(model->flags(model->index(0, 1)) & Key);
    EXPECT_TRUE(editCell(1, 1, "Ann"));
    EXPECT_EQ(m_sandbox->scalar("select count(*) from nav_t.adds"), "1");

    m_nav->addRecordSave();
    EXPECT_FALSE(m_nav->isAddingRecord());
    EXPECT_EQ(text("statusText"), "Line Edit Mode: Record saved.");
    // The id 2 and the state "new" come from the server, which shows that the untouched cells were
    // not named in the insert. Sent as empty text, state would be '' and not its default.
    EXPECT_EQ(m_sandbox->scalar("select concat(id, '/', state) from nav_t.adds where name='Ann'"),
              "2/new");
    // The page was read again: the grid shows the server's key and default.
    EXPECT_EQ(cell(1, 0), "2");
    EXPECT_EQ(cell(1, 2), "new");
    EXPECT_TRUE(button("navNextButton")->isEnabled());
    EXPECT_FALSE(button("addRecordSaveButton")->isEnabled());
    // The saved row can be edited at once, which needs the key 2 that came with the fresh page.
    EXPECT_TRUE(editCell(1, 1, "Anne"));
    EXPECT_EQ(m_sandbox->scalar("select name from nav_t.adds where id=2"), "Anne");
}

TEST_F(NavigatorTest, RejectedInsertStaysInAddMode)
{
    // The name is left empty in the first try, but the duplicate id alone is enough for the server
    // to refuse the row.
    ASSERT_TRUE(
        recreate("add_fail", "(id int primary key, name varchar(20) not null)", { "(1,'one')" }));
    openNavigator();
    ASSERT_TRUE(openTable("add_fail"));
    m_nav->addRecord();
    ASSERT_TRUE(editCell(1, 0, "1")); // duplicate key
    m_nav->addRecordSave();
    // A refused insert must not lose what was typed: the row, its text and the save button stay,
    // so the user can correct the cells and save again.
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
    // The table is empty, so the row being added is row 0.
    ASSERT_TRUE(recreate("add_editor", "(id int primary key, name varchar(20))"));
    openNavigator();
    ASSERT_TRUE(openTable("add_editor"));
    m_nav->show();
    m_nav->addRecord();
    auto *grid = qobject_cast<QTableView *>(list("resultsList"));
    const QModelIndex idCell = grid->model()->index(0, 0);
    // The name goes in through the model, while the id below is typed in an editor that is still
    // open when the row is saved.
    ASSERT_TRUE(editCell(0, 1, "typed"));
    grid->setCurrentIndex(idCell);
    grid->edit(idCell);
    auto *editor = qobject_cast<QLineEdit *>(grid->indexWidget(idCell));
    ASSERT_TRUE(editor);
    editor->setText("42");
    // Nothing has closed the editor at this point. Saving must first take the 42 from it, or the
    // row would be sent without its id.
    m_nav->addRecordSave();
    EXPECT_EQ(m_sandbox->scalar("select name from nav_t.add_editor where id=42"), "typed");
}

TEST_F(NavigatorTest, CancellingAddModeRemovesTheRowAndHoldsNoSelection)
{
    openNavigator();
    ASSERT_TRUE(openTable("people"));
    // Starts on the second page, so that cancelling can be seen to return to that page and not to
    // the first.
    m_nav->navNext();
    ASSERT_EQ(gridRows(), 20);
    m_nav->addRecord();
    ASSERT_EQ(gridRows(), 21);

    // While the row is typed, other rows, columns and lists cannot be chosen, and paging waits.
    selectRow("resultsList", 3);
    EXPECT_EQ(list("resultsList")->selectionModel()->selectedRows().value(0).row(), 20);
    // Selecting a whole column takes another path than selecting a row, so it is tried separately.
    list("resultsList")
        ->selectionModel()
        ->select(list("resultsList")->model()->index(0, 1),
                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Columns);
    EXPECT_EQ(list("resultsList")->selectionModel()->selectedRows().value(0).row(), 20);
    selectRow("tableList", 1);
    EXPECT_EQ(list("tableList")->selectionModel()->selectedRows().value(0).data().toString(),
              "people");
    selectRow("serverList", 1);
    EXPECT_EQ(list("serverList")->selectionModel()->selectedRows().value(0).row(), 0);
    // Calls the slot directly, past the disabled button: the view itself has to refuse while a row
    // is being added.
    m_nav->navNext();
    EXPECT_EQ(m_nav->viewStartPosition(), 20);

    m_nav->addRecordCancel();
    EXPECT_FALSE(m_nav->isAddingRecord());
    EXPECT_EQ(text("statusText"), "Line Edit Mode: aborted.");
    EXPECT_EQ(gridRows(), 20);
    // The selected row is gone, and no neighbour may take its place, or a delete right afterwards
    // would hit a row the user never chose.
    EXPECT_TRUE(list("resultsList")->selectionModel()->selectedRows().isEmpty());
    for (const char *b : { "navBeginButton", "navEndButton", "navNextButton", "navPrevButton",
                           "addRecordButton", "delRecordButton" })
        EXPECT_TRUE(button(b)->isEnabled()) << b;
    EXPECT_FALSE(button("addRecordCancelButton")->isEnabled());
    EXPECT_EQ(m_sandbox->scalar("select count(*) from nav_t.people"), "45");
    // Paging goes on from 20 to 40, so the cancelled row did not shift the position.
    m_nav->navNext();
    EXPECT_EQ(text("resultsRowsText"), "40-60");
}

// Database, table, key and value names hold backquotes, quotes, blanks and letters outside ASCII,
// so a statement that leaves one of them unquoted fails or reaches the wrong thing.
TEST_F(NavigatorTest, HostileNamesBrowseEditAndDeleteTheRightRow)
{
    const QString db = QStringLiteral("nav_h`q'\" ü");
    const QString table = QStringLiteral("t`a 'b\" é");
    const QString key = QStringLiteral("k`e y'ü");
    const QString value = QStringLiteral("v`a\"l' ß");
    // Quotes a name for the test's own statements by doubling its backquotes, independently of the
    // code under test.
    auto q = [](QString name) {
        return '`' + name.replace('`', "``") + '`';
    };
    ASSERT_TRUE(m_sandbox->exec({
        "drop database if exists " + q(db),
        "create database " + q(db) + " character set utf8mb4",
        "create table " + q(db) + "." + q(table) + " (" + q(key) + " varchar(10) primary key, "
            + q(value) + " varchar(20))",
        "insert into " + q(db) + "." + q(table)
            + " values ('a''1', 'x'), ('b\\\\', 'y'), ('ç', 'z')",
    }));
    openNavigator();
    selectRow("serverList", 0);
    ASSERT_TRUE(select("databaseList", db));
    ASSERT_TRUE(select("tableList", table));
    EXPECT_EQ(listValues("rowList"), (QStringList { key, value }));
    ASSERT_EQ(gridRows(), 3);
    EXPECT_EQ(text("resultsTotalText"), "3");
    EXPECT_EQ(m_nav->fieldDefinitions().value(0, 0), "1");

    const QString where = " from " + q(db) + "." + q(table);
    // The row is looked up by its key text, since the order in which the server returns such keys
    // is not assumed.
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

    // Searched afresh for the key with the quote; the same statement parts now have to work in a
    // delete.
    int quoteRow = -1;
    for (int r = 0; r < 3; ++r) {
        if (cell(r, 0) == "a'1")
            quoteRow = r;
    }
    ASSERT_GE(quoteRow, 0);
    selectRow("resultsList", quoteRow);
    m_nav->delRecord();
    m_nav->delRecordDoDelete();
    EXPECT_EQ(
        m_sandbox->scalar("select group_concat(" + q(key) + " order by " + q(key) + ")" + where),
        "b\\,ç");
    EXPECT_EQ(gridRows(), 2);
    // This database lies outside nav_t and would not be cleared by the shared setup, so the test
    // drops it itself.
    ASSERT_TRUE(m_sandbox->exec({ "drop database " + q(db) }));
}

TEST_F(NavigatorTest, LongTextIsEditedWholeInTheGridsEditor)
{
    // Far beyond the 32,767 characters a line editor keeps unless told otherwise.
    ASSERT_TRUE(recreate("long_t", "(id int primary key, body longtext)",
                         { "(1, repeat('abcdefgh', 131072))" }));
    openNavigator();
    ASSERT_TRUE(openTable("long_t"));
    // Eight letters repeated 131072 times are 1048576 characters, and the cell must hold them all,
    // not a shortened preview.
    ASSERT_EQ(cell(0, 1).size(), 1048576);
    // Its column is as wide as a column can be (a wider width would not be taken at all).
    QHeaderView *header = qobject_cast<QTableView *>(list("resultsList"))->horizontalHeader();
    EXPECT_EQ(header->sectionSize(1), header->maximumSectionSize());
    QWidget *editor = openEditor(0, 1);
    ASSERT_TRUE(qobject_cast<QLineEdit *>(editor));
    // End puts the cursor behind the last character, so the Z is added and does not replace the
    // text.
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClicks(editor, "Z");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the grid commits Return on its next pass
    EXPECT_EQ(text("statusText"), "Status: Idle.");
    // The comparison runs on the server: its length must have grown by exactly one and the content
    // must equal the original plus Z, which gives "1048577 1".
    EXPECT_EQ(m_sandbox->scalar("select concat(char_length(body), ' ',"
                                " body = concat(repeat('abcdefgh', 131072), 'Z'))"
                                " from nav_t.long_t"),
              "1048577 1");
    EXPECT_EQ(cell(0, 1).size(), 1048577);
}

TEST_F(NavigatorTest, ValuesWithLineBreaksAreEditedInAMultiLineEditor)
{
    // Each row has its own kind of line break: plain line feeds with a tab and an empty line,
    // carriage return with line feed, and a lone carriage return. The word NBSP only marks a place
    // that the next statement fills.
    ASSERT_TRUE(recreate("lines_t", "(id int primary key, body text)",
                         { "(1, 'one\\n-- two\\n\\nthree\\tnoNBSPbreak\\n'), (2, 'dos\\r\\nlines'),"
                           " (3, 'lone\\rreturn')" }));
    // A no-break space, which a plain-text editor would give back as a blank.
    ASSERT_TRUE(m_sandbox->exec({ "update nav_t.lines_t set body = replace(body, 'NBSP', "
                                  "char(0xC2A0 using utf8mb4)) where id = 1" }));
    // The expected text is built on what the server holds, so the no-break space need not be
    // written again here.
    const QString first = m_sandbox->scalar("select body from nav_t.lines_t where id = 1");
    ASSERT_TRUE(first.contains(QChar(0xA0)));
    openNavigator();
    ASSERT_TRUE(openTable("lines_t"));

    struct Case
    {
        int id;
        QString expected;
    } cases[] = {
        { 1, first + "Z\nend" }, // Return is a new line, Ctrl+Return stores
        { 2, "dos\r\nlinesZ\r\nend" }, // the value's own line breaks come back
    };
    for (const Case &c : cases) {
        // The row is searched by id each time, so the cases do not depend on the order of the
        // rows.
        const int row = rowShowing(0, QString::number(c.id));
        auto *editor = qobject_cast<MultiLineCellEditor *>(openEditor(row, 1));
        ASSERT_TRUE(editor) << c.id;
        // Ctrl+End goes to the end of the whole text, while End alone would stop at the end of the
        // first line.
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(editor, "Z");
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClicks(editor, "end");
        // In the single-line editor Return would finish the edit; here it must only add a line.
        EXPECT_FALSE(editor->isHidden()); // still editing
        QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
        EXPECT_EQ(text("statusText"), "Status: Idle.") << c.id;
        EXPECT_EQ(
            m_sandbox->scalar("select body from nav_t.lines_t where id = " + QString::number(c.id)),
            c.expected);
    }

    // A lone carriage return has no faithful form in the editor: refused, nothing opens.
    const QString before = m_sandbox->scalar("select body from nav_t.lines_t where id = 3");
    // There is text to edit, but giving it back would change the carriage return, so the grid
    // reports this in the status line and opens no editor.
    EXPECT_EQ(openEditor(rowShowing(0, "3"), 1), nullptr);
    EXPECT_EQ(text("statusText"), CellEditorDelegate::unfaithfulText());
    EXPECT_EQ(m_sandbox->scalar("select body from nav_t.lines_t where id = 3"), before);
}

TEST_F(NavigatorTest, BinaryKeysAddressTheirRowAndBinaryCellsAreNotEditedAsText)
{
    // Keys and values whose bytes are not UTF-8, as UUIDs in binary(16) are.
    ASSERT_TRUE(recreate("bin_t",
                         "(id binary(16) primary key, name varchar(20), raw varbinary(20))",
                         { "(X'00FF10E29C93C32800FF10E29C93C328', 'first', X'00FF10E29C93C328'),"
                           " (X'00FF10E29C93C32800FF10E29C93C329', 'second', X'FF')" }));
    openNavigator();
    ASSERT_TRUE(openTable("bin_t"));
    // The row is found by its name, because the key has no text form to compare with.
    const int firstRow = rowShowing(1, "first");
    ASSERT_GE(firstRow, 0);

    // Another column of that row, through the grid's editor.
    QWidget *editor = openEditor(firstRow, 1);
    ASSERT_TRUE(qobject_cast<QLineEdit *>(editor));
    // Selects the old text, so that typing replaces it.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "renamed");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(text("statusText"), "Status: Idle.");
    EXPECT_EQ(m_sandbox->scalar("select name from nav_t.bin_t"
                                " where id = X'00FF10E29C93C32800FF10E29C93C328'"),
              "renamed");
    EXPECT_EQ(cell(firstRow, 1), "renamed");

    // The binary cell does not open as text, through the editor or otherwise.
    EXPECT_EQ(openEditor(firstRow, 2), nullptr);
    EXPECT_EQ(text("statusText"), DataViewController::binaryCellText());
    // The model refuses as well, so a caller that goes round the editor cannot store text over the
    // bytes.
    EXPECT_FALSE(editCell(firstRow, 2, "Y"));
    EXPECT_EQ(m_sandbox->scalar("select hex(raw) from nav_t.bin_t where name = 'renamed'"),
              "00FF10E29C93C328");

    // Deleting the row deletes that row and no other.
    selectRow("resultsList", firstRow);
    m_nav->delRecord();
    m_nav->delRecordDoDelete();
    // The deleted row is named by its binary key; the remaining one, whose key is almost the same,
    // must still be there.
    EXPECT_EQ(m_sandbox->scalar("select group_concat(name) from nav_t.bin_t"), "second");
    EXPECT_EQ(gridRows(), 1);
}

TEST_F(NavigatorTest, ChangesThatMatchNoRowSaySoAndKeepTheGrid)
{
    // Rows another client deleted meanwhile.
    ASSERT_TRUE(recreate("gone_t", "(id int primary key, name varchar(10))",
                         { "(1, 'a'), (2, 'b'), (3, 'c')" }));
    openNavigator();
    ASSERT_TRUE(openTable("gone_t"));
    // Done behind the window's back: its grid still shows three rows while the server has only id
    // 2.
    ASSERT_TRUE(m_sandbox->exec({ "delete from nav_t.gone_t where id in (1, 3)" }));
    // The update runs without an error but matches no row. That counts as a failure, and the cell
    // keeps "a" so the grid does not show a value nobody stored.
    EXPECT_FALSE(editCell(0, 1, "z"));
    EXPECT_EQ(text("statusText"), DataViewController::noRowUpdatedText());
    EXPECT_EQ(cell(0, 1), "a");
    // The failed edit did not reload the page, so id 2 is still at row 1, and its success clears
    // the message.
    EXPECT_TRUE(editCell(1, 1, "bb"));
    EXPECT_EQ(text("statusText"), "Status: Idle.");

    selectRow("resultsList", 2);
    m_nav->delRecord();
    m_nav->delRecordDoDelete();
    EXPECT_EQ(text("statusText"), DataViewController::noRowDeletedText());
    // group_concat joins id and name without a separator, so "2bb" is the one row with id 2 and
    // name bb.
    EXPECT_EQ(m_sandbox->scalar("select group_concat(id, name) from nav_t.gone_t"), "2bb");
    EXPECT_EQ(gridRows(), 1); // read again
    EXPECT_EQ(text("resultsTotalText"), "1");
}
