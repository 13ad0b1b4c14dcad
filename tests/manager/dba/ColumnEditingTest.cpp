/*
 * Drives a database panel's column, index and table editing with simulated clicks and keys against
 * a live MariaDB server. A test recreates its tables in the dba_t schema, opens one, selects a
 * row, and then opens a sheet or an alert with a button and confirms it or lets it go. Results are
 * checked on two sides: in the panel's lists and status line, and in information_schema as the
 * server reports it. The selection has to come before the button, because sheets and alerts keep
 * the target they were opened for. Statements sent straight through m_sandbox bypass the panel, so
 * its lists can be stale on purpose afterwards.
 */
#include "DbaPanelFixture.h"

#include "dba/ColumnSheet.h"
#include "db/FieldGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace veldry::test {

namespace {

// The names come back as one comma-joined text in table order, so a single comparison such as
// "note,id,label" catches a column that is absent, extra or misplaced. The table name goes into
// the SQL as it is, so pass plain names without quotes.
QString columnsOf(const QString &table)
{
    return QStringLiteral("select group_concat(column_name order by ordinal_position) from "
                          "information_schema.columns where table_schema = 'dba_t' and "
                          "table_name = '%1'")
        .arg(table);
}

// The fact is pasted in as a bare column name of information_schema.columns, while the table and
// the column become string literals. The three-argument arg() replaces its markers in one pass, so
// a percent sign inside one value is not taken for another marker.
QString columnFact(const QString &table, const QString &column, const QString &fact)
{
    return QStringLiteral("select %3 from information_schema.columns where table_schema = "
                          "'dba_t' and table_name = '%1' and column_name = '%2'")
        .arg(table, column, fact);
}

// Everything information_schema knows of a table's columns, in one text.
QString columnsInFull(const QString &table)
{
    return QStringLiteral(
               "select group_concat(concat_ws('|', column_name, column_type, "
               "ifnull(character_set_name, '-'), ifnull(collation_name, '-'), is_nullable, "
               "ifnull(column_default, '-'), extra, column_comment, "
               "ifnull(generation_expression, '-')) order by ordinal_position separator ';') "
               "from information_schema.columns where table_schema = 'dba_t' and table_name = "
               "'%1'")
        .arg(table);
}

// MariaDB lists a column's own CHECK under the column's name, so the tests pass that name as the
// constraint.
QString checkClause(const QString &table, const QString &constraint)
{
    return QStringLiteral("select check_clause from information_schema.check_constraints where "
                          "constraint_schema = 'dba_t' and table_name = '%1' and "
                          "constraint_name = '%2'")
        .arg(table, constraint);
}

} // namespace

// Walks through the sheet's refusals in the order it makes them (title, datatype, position), then
// adds two columns. The same sheet object serves both openings, so the field pointers found at the
// start stay in use to the end.
TEST_F(DbaPanelTest, AddColumnChecksItsFieldsAndPlacesTheColumn)
{
    ASSERT_TRUE(recreate("cols", "(id int primary key, label varchar(10))"));
    ASSERT_TRUE(openTable("cols"));
    // Nothing has been selected in schemaList yet, and the refusal "No column selected." further
    // down depends on that.
    QTest::mouseClick(button("viewSchemaListDoAddColumnButton"), Qt::LeftButton);
    auto *sheet = panel()->findChild<manager::dba::ColumnSheet *>("addColumnWindow_");
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(sheet->isVisible());
    auto *name = sheet->findChild<QLineEdit *>("addColumnTitle");
    auto *type = sheet->findChild<QLineEdit *>("addColumnDatatype");
    auto *defaultValue = sheet->findChild<QLineEdit *>("addColumnDefault");
    auto *feedback = sheet->findChild<QLabel *>("addColumnFeedback");
    auto *add = sheet->findChild<QPushButton *>("addColumnDoAdd");
    // findChild gives null when no child has that name and type. Stopping here keeps a renamed
    // control from crashing the clicks below.
    ASSERT_TRUE(name && type && defaultValue && feedback && add);
    // A radio button takes clicks on its mark and its text only.
    const auto choose = [sheet](int position) {
        auto *radio
            = sheet->findChild<QRadioButton *>(QStringLiteral("addColumnPosition%1").arg(position));
        // Without a position mouseClick aims at the centre of the widget, which can lie beyond the
        // text when the layout stretches the button. Eight pixels from the left edge lands on the
        // mark.
        QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(8, radio->height() / 2));
        EXPECT_TRUE(radio->isChecked()) << position;
    };

    // Title and datatype are both empty here, and the title is the one reported: the sheet stops
    // at its first failed check.
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(feedback->text(), "No Title entered.");
    QTest::keyClicks(name, "note");
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(feedback->text(), "No valid datatype entered.");
    QTest::keyClicks(type, "varchar(20)");
    // After the selected column, with none selected in the definitions.
    choose(1);
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(feedback->text(), "No column selected.");
    EXPECT_TRUE(sheet->isVisible());

    // First needs no selected column; the default's quote reaches the server escaped.
    choose(2);
    QTest::keyClicks(defaultValue, "it's");
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible()) << feedback->text().toStdString();
    EXPECT_EQ(scalar(columnsOf("cols")), "note,id,label");
    // The row gives no value for note, so the server fills in the column's default. Reading it
    // back shows that the quote became part of the text and did not end the literal early.
    ASSERT_TRUE(m_sandbox->exec({ "insert into dba_t.cols (id) values (1)" }));
    EXPECT_EQ(scalar("select note from dba_t.cols where id = 1"), "it's");
    // Column 1 of schemaList holds the column names. The new one is there without a refresh by the
    // test, so the panel has read the definition again.
    EXPECT_EQ(values("schemaList", 1), QStringList({ "note", "id", "label" }));

    // After the column selected when the sheet opened; the fields kept their texts.
    ASSERT_TRUE(clickValue("schemaList", "id"));
    QTest::mouseClick(button("viewSchemaListDoAddColumnButton"), Qt::LeftButton);
    // The feedback line starts empty at a new opening, unlike the input fields, which still hold
    // what was entered last time.
    EXPECT_EQ(feedback->text(), "");
    EXPECT_EQ(type->text(), "varchar(20)");
    // setText replaces the kept "note"; keyClicks would type into it.
    name->setText("after_id");
    // The kept default "it's" has to go, or the second column would get it too. An empty field
    // means no default.
    defaultValue->clear();
    choose(1);
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(scalar(columnsOf("cols")), "note,id,after_id,label");
    // MariaDB reports a nullable column without a default as the word NULL, not as an SQL NULL,
    // hence the comparison with a text.
    EXPECT_EQ(scalar(columnFact("cols", "after_id", "column_default")), "NULL");
}

// Changing a column replaces its whole definition on the server, so an attribute the statement
// does not repeat is lost. The rename here goes by that route and must carry auto_increment along.
TEST_F(DbaPanelTest, ChangingAnAutoIncrementColumnKeepsIt)
{
    ASSERT_TRUE(recreate("counter", "(id int not null auto_increment primary key, v int)"));
    ASSERT_TRUE(openTable("counter"));
    ASSERT_TRUE(clickValue("schemaList", "id"));
    QTest::mouseClick(button("viewSchemaListDoEditColumnButton"), Qt::LeftButton);
    auto *sheet = panel()->findChild<manager::dba::ColumnSheet *>("editColumnWindow_");
    ASSERT_TRUE(sheet && sheet->isVisible());
    auto *options = sheet->findChild<QLineEdit *>("editColumnOptions");
    EXPECT_EQ(options->text(), "AUTO INCREMENT");
    // Index 1 of the NULL box stands for NOT NULL, which is how id was created.
    EXPECT_EQ(sheet->findChild<QComboBox *>("editColumnNULL")->currentIndex(), 1);
    auto *name = sheet->findChild<QLineEdit *>("editColumnTitle");
    name->setText("ident");
    // The same type, written otherwise: the column is rebuilt (a new name alone would be a
    // "rename column").
    auto *type = sheet->findChild<QLineEdit *>("editColumnDatatype");
    // The sheet sees a different text, for example "INT(11)" for "int(11)", while the server sees
    // the same type.
    type->setText(type->text().toUpper());
    QTest::mouseClick(sheet->findChild<QPushButton *>("editColumnDoChange"), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(scalar(columnFact("counter", "ident", "extra")), "auto_increment");
    EXPECT_EQ(values("schemaList", 1), QStringList({ "ident", "v" }));
}

// An invisible column is a row of the table definition like any other, marked so, so the column
// sheets and the drop reach it, and the rows after it are still the columns of their names.
TEST_F(DbaPanelTest, AnInvisibleColumnIsDefinedChangedAndDropped)
{
    // The invisible column sits in the middle, so code that skipped it would show up as a shift in
    // the row after it. The three columns also differ in nullability and default, which makes a
    // mix-up visible.
    ASSERT_TRUE(recreate("hidden",
                         "(id int primary key, secret int invisible default 7, note int not null)"));
    ASSERT_TRUE(openTable("hidden"));
    EXPECT_EQ(values("schemaList", 1), QStringList({ "id", "secret", "note" }));
    EXPECT_EQ(values("schemaList", manager::db::DefInvisible),
              QStringList({ "", "INVISIBLE", "" }));
    EXPECT_EQ(values("schemaList", manager::db::DefNull),
              QStringList({ "NOT NULL", "NULL", "NOT NULL" }));
    // The first three entries of rowList are not columns, so the column at position n, counted
    // from zero, is at row 3 + n. The column note is at position 2 and so at row 5.
    ASSERT_EQ(values("rowList").mid(3), QStringList({ "id", "secret", "note" }));

    // Renamed in the browser, the column after it keeps its own definition.
    clickRow("rowList", 5);
    ASSERT_TRUE(renameInBrowser("rowList", 5, "remark"));
    // secret allows NULL and note does not. "NO" therefore shows that the rename used note's own
    // definition and not that of the invisible row before it.
    EXPECT_EQ(scalar(columnFact("hidden", "remark", "is_nullable")), "NO");

    ASSERT_TRUE(clickValue("schemaList", "secret"));
    QTest::mouseClick(button("viewSchemaListDoEditColumnButton"), Qt::LeftButton);
    auto *sheet = panel()->findChild<manager::dba::ColumnSheet *>("editColumnWindow_");
    ASSERT_TRUE(sheet && sheet->isVisible());
    EXPECT_EQ(sheet->findChild<QLineEdit *>("editColumnTitle")->text(), "secret");
    // The default goes from 7 to 8, so the sheet has a real change to send; a sheet confirmed as
    // it opened sends nothing.
    sheet->findChild<QLineEdit *>("editColumnDefault")->setText("8");
    QTest::mouseClick(sheet->findChild<QPushButton *>("editColumnDoChange"), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(scalar(columnFact("hidden", "secret", "column_default")), "8");
    // INVISIBLE survives a changed definition only when the statement states it again.
    EXPECT_EQ(scalar(columnFact("hidden", "secret", "extra")), "INVISIBLE");

    ASSERT_TRUE(clickValue("schemaList", "secret"));
    QTest::mouseClick(button("viewSchemaListDoDropColumnButton"), Qt::LeftButton);
    QMessageBox *alert = openAlert("dropColumnAlert");
    ASSERT_TRUE(alert);
    // The alert names the column, the schema and the table, so the user can check the target
    // before confirming.
    EXPECT_EQ(alert->informativeText(), "Column `secret` of `dba_t`.`hidden`");
    clickAlertButton(alert, "Drop");
    EXPECT_EQ(scalar(columnsOf("hidden")), "id,remark");
    EXPECT_EQ(values("schemaList", 1), QStringList({ "id", "remark" }));
}

TEST_F(DbaPanelTest, RenamingAColumnInTheBrowserKeepsItsDefinition)
{
    ASSERT_TRUE(recreate("stock",
                         "(id int primary key, qty int not null default 5,"
                         " changed timestamp not null default current_timestamp"
                         " on update current_timestamp comment 'kept')"));
    ASSERT_TRUE(openTable("stock"));
    ASSERT_EQ(values("rowList").mid(3), QStringList({ "id", "qty", "changed" }));

    clickRow("rowList", 4);
    ASSERT_TRUE(renameInBrowser("rowList", 4, "amount"));
    EXPECT_EQ(values("rowList").value(4), "amount");
    // fields() counts columns from zero without the three leading browser entries, so its row 1 is
    // rowList's row 4. The browser's text and the stored definitions must both have the new name,
    // since later edits start from the latter.
    EXPECT_EQ(panel()->fields().value(manager::db::DefName, 1), "amount");
    EXPECT_EQ(scalar(columnFact("stock", "amount", "is_nullable")), "NO");
    EXPECT_EQ(scalar(columnFact("stock", "amount", "column_default")), "5");

    clickRow("rowList", 5);
    ASSERT_TRUE(renameInBrowser("rowList", 5, "touched"));
    // The table was created with a bare current_timestamp; MariaDB lists it with parentheses.
    EXPECT_EQ(scalar(columnFact("stock", "touched", "extra")), "on update current_timestamp()");
    EXPECT_EQ(scalar(columnFact("stock", "touched", "column_comment")), "kept");
}

TEST_F(DbaPanelTest, AColumnRenameToItsOwnNameSendsNothingAndARefusedOneKeepsTheName)
{
    ASSERT_TRUE(recreate("pair", "(id int primary key, qty int)"));
    ASSERT_TRUE(openTable("pair"));
    clickRow("rowList", 4);
    // Plants a marker in the status line. Had the rename to the same name been sent, its outcome
    // would have replaced the marker.
    panel()->findChild<QLabel *>("statusText")->setText("untouched");
    ASSERT_TRUE(renameInBrowser("rowList", 4, "qty"));
    EXPECT_EQ(text("statusText"), "untouched");

    // The name id is taken, so the server refuses. The browser row and the stored definition must
    // both fall back to qty, or the next edit would address a column that does not exist.
    ASSERT_TRUE(renameInBrowser("rowList", 4, "id"));
    EXPECT_EQ(values("rowList").value(4), "qty");
    EXPECT_EQ(panel()->fields().value(manager::db::DefName, 1), "qty");
    EXPECT_EQ(text("statusText"), "ERROR: Duplicate column name 'id'.");
    EXPECT_EQ(scalar(columnsOf("pair")), "id,qty");
}

TEST_F(DbaPanelTest, DroppingColumnsAndIndexesAsksFirstAndSparesThePrimaryKey)
{
    ASSERT_TRUE(recreate("indexed", "(id int primary key, a int, b int, key a_idx (a))"));
    ASSERT_TRUE(openTable("indexed"));
    // No index covers b, so dropping it leaves a_idx in place for the index part below.
    ASSERT_TRUE(clickValue("schemaList", "b"));
    QTest::mouseClick(button("viewSchemaListDoDropColumnButton"), Qt::LeftButton);
    QMessageBox *alert = openAlert("dropColumnAlert");
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->windowTitle(), "Drop Column");
    clickAlertButton(alert, "Drop");
    EXPECT_EQ(scalar(columnsOf("indexed")), "id,a");
    EXPECT_EQ(values("schemaList", 1), QStringList({ "id", "a" }));

    // Row 2 of the browser's column level is the table's index list. Index names are in column 2
    // of idxList, hence the third argument to clickValue.
    clickRow("rowList", 2);
    EXPECT_EQ(text("idxResultsText"), "Indexes for dba_t.indexed");
    ASSERT_TRUE(clickValue("idxList", "PRIMARY", 2));
    QTest::mouseClick(button("viewIndexListDoKillButton"), Qt::LeftButton);
    alert = openAlert("primaryKeyAlert");
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->windowTitle(), "Primary Key Selected");
    EXPECT_EQ(alert->text(), "Primary Keys cannot be deleted.");
    EXPECT_EQ(alert->informativeText(), "Index `PRIMARY` of `dba_t`.`indexed`");
    // OK is the sole button: the alert for a primary key informs and offers no way to go on with
    // the deletion.
    ASSERT_EQ(alert->buttons().size(), 1);
    clickAlertButton(alert, "OK");

    ASSERT_TRUE(clickValue("idxList", "a_idx", 2));
    QTest::mouseClick(button("viewIndexListDoKillButton"), Qt::LeftButton);
    alert = openAlert("deleteIndexAlert");
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->informativeText(), "Index `a_idx` of `dba_t`.`indexed`");
    clickAlertButton(alert, "Delete");
    // The index list has been read again after the deletion, and the primary key is what remains.
    EXPECT_EQ(values("idxList", 2), QStringList({ "PRIMARY" }));
}

TEST_F(DbaPanelTest, TheChangeColumnSheetKeepsExpressionDefaultsExpressions)
{
    // The server lists both defaults of `made` and `label` as the same text.
    ASSERT_TRUE(recreate("stamps",
                         "(id int primary key, made datetime not null default current_timestamp,"
                         " label varchar(30) default 'current_timestamp()',"
                         " blank varchar(5) not null default '', qty int default 5,"
                         " quoted varchar(10) default 'it''s',"
                         " touched timestamp not null default current_timestamp"
                         " on update current_timestamp comment 'it''s kept')"));
    ASSERT_TRUE(openTable("stamps"));
    // The sheet exists before it is first opened, so it can be looked up once and used for the
    // whole loop.
    auto *sheet = panel()->findChild<manager::dba::ColumnSheet *>("editColumnWindow_");
    ASSERT_TRUE(sheet);
    auto *name = sheet->findChild<QLineEdit *>("editColumnTitle");
    auto *defaultValue = sheet->findChild<QLineEdit *>("editColumnDefault");
    auto *expression = sheet->findChild<QCheckBox *>("editColumnDefaultExpression");
    auto *options = sheet->findChild<QLineEdit *>("editColumnOptions");
    auto *type = sheet->findChild<QLineEdit *>("editColumnDatatype");
    ASSERT_TRUE(name && defaultValue && expression && options && type);
    // One column with what the sheet must show for it and what the server must hold afterwards.
    // The first two cases show the same text and differ in the expression box alone, which decides
    // whether the text is sent bare or as a quoted literal.
    struct Case
    {
        const char *column;
        QString shown; // in the sheet's default field
        bool isExpression;
        QString kept; // information_schema's COLUMN_DEFAULT after the change
    };
    // An empty-string default is shown as '' with the box ticked, because an empty field already
    // means no default. For quoted, the server's literal 'it''s' is shown as it's and has to come
    // back as 'it''s'.
    const Case cases[] = {
        { "made", "current_timestamp()", true, "current_timestamp()" },
        { "label", "current_timestamp()", false, "'current_timestamp()'" },
        { "blank", "''", true, "''" },
        { "qty", "5", false, "5" },
        { "quoted", "it's", false, "'it''s'" },
        { "touched", "current_timestamp()", true, "current_timestamp()" },
    };
    // Each pass renames its column with "_2", and the following pass finds its own column still
    // under the old name. The case touched must stay last, since the check of the options after
    // the loop reads what that opening left in the sheet.
    for (const Case &c : cases) {
        const QString column = QString::fromLatin1(c.column);
        ASSERT_TRUE(clickValue("schemaList", column));
        QTest::mouseClick(button("viewSchemaListDoEditColumnButton"), Qt::LeftButton);
        ASSERT_TRUE(sheet->isVisible()) << c.column;
        EXPECT_EQ(defaultValue->text(), c.shown) << c.column;
        EXPECT_EQ(expression->isChecked(), c.isExpression) << c.column;
        // Only the name and the way the type is written change, so the column is rebuilt, and
        // the change goes through only when the default does.
        name->setText(column + "_2");
        type->setText(type->text().toUpper());
        QTest::mouseClick(sheet->findChild<QPushButton *>("editColumnDoChange"), Qt::LeftButton);
        // The lookup uses the new name, so a refused change fails here as well: no column of that
        // name would exist.
        EXPECT_EQ(scalar(columnFact("stamps", column + "_2", "column_default")), c.kept)
            << c.column;
    }
    // What the definitions do not show is in the options, and stays.
    EXPECT_EQ(options->text(), "on update current_timestamp() comment 'it\\'s kept'");
    EXPECT_EQ(scalar(columnFact("stamps", "touched_2", "extra")), "on update current_timestamp()");
    EXPECT_EQ(scalar(columnFact("stamps", "touched_2", "column_comment")), "it's kept");
}

TEST_F(DbaPanelTest, RenamingByChangeColumnKeepsAnExpressionDefaultOnUpdateAndTheComment)
{
    // Servers without "rename column" rebuild the column from the field definitions.
    ASSERT_TRUE(recreate("renamed_by_change",
                         "(id int primary key, made datetime not null default current_timestamp"
                         " on update current_timestamp comment 'kept',"
                         " label varchar(30) default 'now()')"));
    ASSERT_TRUE(openTable("renamed_by_change"));
    const manager::ResultGrid &defs = panel()->fields();
    ASSERT_EQ(defs.rowCount(), 3);
    // Rows 1 and 2 are made and label; row 0, the key, is left alone. The default of made is an
    // expression and that of label is a text that looks like one, so the statement has to treat
    // the two differently.
    for (int f : { 1, 2 }) {
        const manager::dba::FieldDefinition field = panel()->fieldDefinition(f);
        EXPECT_EQ(field.name, defs.value(manager::db::DefName, f));
        // The statement runs outside the panel, which tests the builder itself whichever rename
        // the server at hand supports.
        ASSERT_TRUE(m_sandbox->exec({ manager::dba::renameColumnByChangeStatement(
            "dba_t", "renamed_by_change", field, field.name + "_new") }))
            << field.name.toStdString();
    }
    EXPECT_EQ(scalar(columnFact("renamed_by_change", "made_new", "column_default")),
              "current_timestamp()");
    EXPECT_EQ(scalar(columnFact("renamed_by_change", "made_new", "is_nullable")), "NO");
    EXPECT_EQ(scalar(columnFact("renamed_by_change", "made_new", "extra")),
              "on update current_timestamp()");
    EXPECT_EQ(scalar(columnFact("renamed_by_change", "made_new", "column_comment")), "kept");
    // The quotes are the point: label's default is still the text now() and has not turned into a
    // call.
    EXPECT_EQ(scalar(columnFact("renamed_by_change", "label_new", "column_default")), "'now()'");
}

TEST_F(DbaPanelTest, AutoIncrementAsTheListingWritesItIsSentAsTheKeyword)
{
    // The table starts without a key, so the new column can be its primary key. The server accepts
    // auto_increment only on a column that is a key.
    ASSERT_TRUE(recreate("numbered", "(label varchar(10))"));
    ASSERT_TRUE(openTable("numbered"));
    QTest::mouseClick(button("viewSchemaListDoAddColumnButton"), Qt::LeftButton);
    auto *sheet = panel()->findChild<manager::dba::ColumnSheet *>("addColumnWindow_");
    ASSERT_TRUE(sheet && sheet->isVisible());
    sheet->findChild<QLineEdit *>("addColumnTitle")->setText("id");
    sheet->findChild<QLineEdit *>("addColumnDatatype")->setText("int");
    sheet->findChild<QComboBox *>("addColumnNULL")->setCurrentIndex(1);
    // Typed with a blank, as the panel lists it. The server knows only the spelling
    // auto_increment, so the sheet has to translate before it sends.
    QTest::keyClicks(sheet->findChild<QLineEdit *>("addColumnOptions"),
                     "AUTO INCREMENT primary key");
    QTest::mouseClick(sheet->findChild<QPushButton *>("addColumnDoAdd"), Qt::LeftButton);
    EXPECT_EQ(scalar(columnFact("numbered", "id", "extra")), "auto_increment");

    // The change sheet shows the listing's text and sends the keyword, also among other options.
    ASSERT_TRUE(clickValue("schemaList", "id"));
    QTest::mouseClick(button("viewSchemaListDoEditColumnButton"), Qt::LeftButton);
    auto *edit = panel()->findChild<manager::dba::ColumnSheet *>("editColumnWindow_");
    auto *options = edit->findChild<QLineEdit *>("editColumnOptions");
    EXPECT_EQ(options->text(), "AUTO INCREMENT");
    // Two blanks and small letters must still be read as the keyword, while the same words inside
    // the quoted comment must stay untouched. The two checks below cover one half each.
    options->setText("auto  increment comment 'AUTO INCREMENT'");
    QTest::mouseClick(edit->findChild<QPushButton *>("editColumnDoChange"), Qt::LeftButton);
    EXPECT_EQ(scalar(columnFact("numbered", "id", "extra")), "auto_increment");
    EXPECT_EQ(scalar(columnFact("numbered", "id", "column_comment")), "AUTO INCREMENT");
}

// Follows the browser's column level and its chosen row through an add, a rename, a drop and a
// change from outside, and checks that the rows still stand for the right columns afterwards.
TEST_F(DbaPanelTest, TheColumnLevelListsTheColumnsAgainAfterEachChange)
{
    ASSERT_TRUE(recreate("shifting", "(id int primary key, a int, b int)"));
    ASSERT_TRUE(openTable("shifting"));
    const auto columns = [this] {
        return values("rowList").mid(3);
    };
    QTableView *rowList = list("rowList");
    // Gives the selected row, or -1 when none or several are selected. As no check expects -1, a
    // lost or doubled selection fails.
    const auto chosen = [rowList] {
        const QModelIndexList rows = rowList->selectionModel()->selectedRows();
        return rows.size() == 1 ? rows.first().row() : -1;
    };
    // Opening a table chooses row 0, its definition.
    EXPECT_EQ(chosen(), 0);

    QTest::mouseClick(button("viewSchemaListDoAddColumnButton"), Qt::LeftButton);
    auto *add = panel()->findChild<manager::dba::ColumnSheet *>("addColumnWindow_");
    add->findChild<QLineEdit *>("addColumnTitle")->setText("c");
    add->findChild<QLineEdit *>("addColumnDatatype")->setText("int");
    QTest::mouseClick(add->findChild<QPushButton *>("addColumnDoAdd"), Qt::LeftButton);
    EXPECT_EQ(columns(), QStringList({ "id", "a", "b", "c" }));

    // The browser's chosen column is the one changed: the new name stays chosen.
    clickRow("rowList", 4);
    ASSERT_TRUE(clickValue("schemaList", "a"));
    QTest::mouseClick(button("viewSchemaListDoEditColumnButton"), Qt::LeftButton);
    auto *edit = panel()->findChild<manager::dba::ColumnSheet *>("editColumnWindow_");
    edit->findChild<QLineEdit *>("editColumnTitle")->setText("a2");
    QTest::mouseClick(edit->findChild<QPushButton *>("editColumnDoChange"), Qt::LeftButton);
    EXPECT_EQ(columns(), QStringList({ "id", "a2", "b", "c" }));
    // Row 4 held a and now holds a2, so the selection survived the new listing.
    EXPECT_EQ(chosen(), 4);

    // The chosen column dropped: the level chooses its first entry, the table definition.
    clickRow("rowList", 5);
    ASSERT_TRUE(clickValue("schemaList", "b"));
    QTest::mouseClick(button("viewSchemaListDoDropColumnButton"), Qt::LeftButton);
    QMessageBox *alert = openAlert("dropColumnAlert");
    ASSERT_TRUE(alert);
    clickAlertButton(alert, "Drop");
    EXPECT_EQ(columns(), QStringList({ "id", "a2", "c" }));
    // Keeping row 5 chosen would have pointed at c, which moved up from row 6 when b went. Falling
    // back to row 0 avoids editing a column nobody picked.
    EXPECT_EQ(chosen(), 0);
    EXPECT_EQ(currentView(), "tableDefinitionWindow_");
    EXPECT_EQ(values("schemaList", 1), QStringList({ "id", "a2", "c" }));

    // A rename of the row that now shows "c" renames "c".
    ASSERT_TRUE(renameInBrowser("rowList", 5, "c2"));
    EXPECT_EQ(scalar(columnsOf("shifting")), "id,a2,c2");

    // A change made elsewhere shows in both at the view's Refresh.
    ASSERT_TRUE(m_sandbox->exec({ "alter table dba_t.shifting drop column a2, add column d int" }));
    // The Refresh button belongs to the table definition view, so row 0 is chosen first to show
    // it.
    clickRow("rowList", 0);
    QTest::mouseClick(button("viewSchemaListButton"), Qt::LeftButton);
    EXPECT_EQ(columns(), QStringList({ "id", "c2", "d" }));
    EXPECT_EQ(values("schemaList", 1), QStringList({ "id", "c2", "d" }));
    EXPECT_EQ(chosen(), 0);
}

} // namespace veldry::test

namespace veldry::test {

// The target table is fixed when the sheet opens. Reading it from the browser at the moment of Add
// would put the column into sheet_b.
TEST_F(DbaPanelTest, AColumnSheetAddsToTheTableItOpenedForWhateverTheBrowserShowsMeanwhile)
{
    ASSERT_TRUE(recreate("sheet_a", "(id int primary key)"));
    ASSERT_TRUE(recreate("sheet_b", "(id int primary key)"));
    ASSERT_TRUE(openTable("sheet_a"));
    QTest::mouseClick(button("viewSchemaListDoAddColumnButton"), Qt::LeftButton);
    auto *sheet = panel()->findChild<manager::dba::ColumnSheet *>("addColumnWindow_");
    ASSERT_TRUE(sheet && sheet->isVisible());
    sheet->findChild<QLineEdit *>("addColumnTitle")->setText("extra");
    sheet->findChild<QLineEdit *>("addColumnDatatype")->setText("int");
    // The browser stays live while the sheet is open.
    ASSERT_TRUE(clickValue("tableList", "sheet_b"));
    // Confirms that the browser has really moved to the other table; otherwise the checks below
    // would prove nothing.
    EXPECT_EQ(text("schemaResultsText"), "Table Schema for dba_t.sheet_b");
    QTest::mouseClick(sheet->findChild<QPushButton *>("addColumnDoAdd"), Qt::LeftButton);
    EXPECT_EQ(scalar(columnsOf("sheet_a")), "id,extra");
    EXPECT_EQ(scalar(columnsOf("sheet_b")), "id");
}

TEST_F(DbaPanelTest, AChangeColumnSheetConfirmedAsItOpenedSendsNothing)
{
    // The columns carry things a rebuilt definition could lose or alter: a character set and
    // collation, a comment, an ON UPDATE clause and a default with both a backslash and a quote.
    // That default is 'x\\y''z' in SQL and so the text x\y'z.
    ASSERT_TRUE(
        recreate("cc_same",
                 "(id int primary key, c varchar(20) character set latin1 collate latin1_bin"
                 " not null default '' comment 'keep me', n varchar(10) default 'x\\\\y''z',"
                 " ts timestamp not null default current_timestamp"
                 " on update current_timestamp)"));
    // Taken before the first sheet opens, so the comparison in the loop also catches damage left
    // by an earlier pass.
    const QString before = scalar(columnsInFull("cc_same"));
    ASSERT_TRUE(openTable("cc_same"));
    auto *sheet = panel()->findChild<manager::dba::ColumnSheet *>("editColumnWindow_");
    ASSERT_TRUE(sheet);
    for (const char *column : { "id", "c", "n", "ts" }) {
        ASSERT_TRUE(clickValue("schemaList", column));
        QTest::mouseClick(button("viewSchemaListDoEditColumnButton"), Qt::LeftButton);
        ASSERT_TRUE(sheet->isVisible()) << column;
        QTest::mouseClick(sheet->findChild<QPushButton *>("editColumnDoChange"), Qt::LeftButton);
        EXPECT_FALSE(sheet->isVisible()) << column;
        // The message contains the column's name, so text left from the pass before cannot satisfy
        // the check.
        EXPECT_EQ(text("statusText"),
                  QStringLiteral("Column `%1` not changed: the sheet was confirmed as it opened.")
                      .arg(column));
        EXPECT_EQ(scalar(columnsInFull("cc_same")), before) << column;
    }
}

TEST_F(DbaPanelTest, AChangeThroughTheSheetKeepsWhatTheSheetDoesNotShow)
{
    // Each column after the key has something the sheet does not show: a collation, a CHECK, the
    // JSON type's built-in check and a generated expression. The row with 'Abc' is there for the
    // comparison further down.
    ASSERT_TRUE(
        recreate("cc_keep",
                 "(id int primary key, c varchar(20) character set latin1 collate latin1_bin"
                 " not null default '', qty int not null check (qty >= 0), j json,"
                 " g int as (qty * 2) persistent)",
                 { "(1, 'Abc', 3, null, default)" }));
    ASSERT_TRUE(openTable("cc_keep"));
    auto *sheet = panel()->findChild<manager::dba::ColumnSheet *>("editColumnWindow_");
    ASSERT_TRUE(sheet);
    auto *name = sheet->findChild<QLineEdit *>("editColumnTitle");
    auto *type = sheet->findChild<QLineEdit *>("editColumnDatatype");
    auto *options = sheet->findChild<QLineEdit *>("editColumnOptions");
    // Opens the sheet for a column, fills in what is given and confirms. A null QString, written
    // {} by the callers, leaves its field as the sheet filled it, which is different from an empty
    // text that would clear it. The ASSERT lines end this lambda only, not the test that calls it.
    const auto change = [&](const QString &column, const QString &newName, const QString &newType,
                            const QString &newOptions) {
        ASSERT_TRUE(clickValue("schemaList", column));
        QTest::mouseClick(button("viewSchemaListDoEditColumnButton"), Qt::LeftButton);
        ASSERT_TRUE(sheet->isVisible()) << column.toStdString();
        if (!newName.isNull())
            name->setText(newName);
        if (!newType.isNull())
            type->setText(newType);
        if (!newOptions.isNull())
            options->setText(newOptions);
        QTest::mouseClick(sheet->findChild<QPushButton *>("editColumnDoChange"), Qt::LeftButton);
        // The sheet closes for refused changes too; their reason goes to the status line, where
        // the calls below look for it.
        EXPECT_FALSE(sheet->isVisible()) << column.toStdString();
    };

    // A longer text column keeps its character set and collation (and so its data and its
    // comparisons).
    change("c", {}, "varchar(30)", {});
    EXPECT_EQ(scalar(columnFact("cc_keep", "c", "column_type")), "varchar(30)");
    EXPECT_EQ(scalar(columnFact("cc_keep", "c", "collation_name")), "latin1_bin");
    // Under latin1_bin 'Abc' and 'abc' differ, so the count is 0. A case-insensitive collation
    // would give 1.
    EXPECT_EQ(scalar("select count(*) from dba_t.cc_keep where c = 'abc'"), "0");
    // A column's own CHECK stays, here and on the JSON column that MariaDB checks itself.
    change("qty", {}, "bigint", {});
    // The server adds its display width to the type, so bigint is listed as bigint(20).
    EXPECT_EQ(scalar(columnFact("cc_keep", "qty", "column_type")), "bigint(20)");
    EXPECT_EQ(scalar(checkClause("cc_keep", "qty")), "`qty` >= 0");
    // The options alone differ here; name and type stay as the sheet filled them.
    change("j", {}, {}, "comment 'doc'");
    EXPECT_EQ(scalar(columnFact("cc_keep", "j", "column_comment")), "doc");
    // In MariaDB JSON is a long text in utf8mb4_bin with a json_valid check. A rebuild that named
    // the type alone could lose either of the two.
    EXPECT_EQ(scalar(columnFact("cc_keep", "j", "collation_name")), "utf8mb4_bin");
    EXPECT_EQ(scalar(checkClause("cc_keep", "j")), "json_valid(`j`)");

    // What a change cannot keep stops it, and the status line says why.
    const QString generated = scalar(columnsInFull("cc_keep"));
    // The snapshot above is compared after both refusals, so neither may have changed anything, in
    // these columns or in others.
    change("g", {}, "bigint", {});
    EXPECT_EQ(text("statusText"),
              "Column `g` not changed: it is a generated column, whose expression a change here "
              "would drop. Only its name can change here.");
    // Both name and type change, so the column would have to be rebuilt, and its CHECK still
    // speaks of `qty`. The same rename without a new type goes through below.
    change("qty", "amount", "int", {});
    EXPECT_EQ(text("statusText"),
              "Column `qty` not changed: its CHECK constraint names the column, and a change here "
              "cannot carry it to a new name.");
    EXPECT_EQ(scalar(columnsInFull("cc_keep")), generated);
    // A new name alone keeps the whole column.
    change("g", "doubled", {}, {});
    EXPECT_EQ(scalar(columnFact("cc_keep", "doubled", "generation_expression")), "`qty` * 2");
    // The column was created as persistent, which MariaDB lists as STORED GENERATED.
    EXPECT_EQ(scalar(columnFact("cc_keep", "doubled", "extra")), "STORED GENERATED");
    change("qty", "amount", {}, {});
    // The clause now names amount, but the constraint is still looked up as qty: the rename
    // altered the expression and not the constraint's name.
    EXPECT_EQ(scalar(checkClause("cc_keep", "qty")), "`amount` >= 0");
    EXPECT_EQ(values("schemaList", 1), QStringList({ "id", "c", "amount", "j", "doubled" }));

    // INVISIBLE, which the sheet does not show, is stated again by the statement.
    ASSERT_TRUE(m_sandbox->exec({ "alter table dba_t.cc_keep add column hidden int invisible" }));
    manager::dba::ColumnDefinition hidden { "hidden", "bigint", false, "7", {} };
    // The flag is set by hand because this definition does not come from a sheet. Without it the
    // statement would leave INVISIBLE out and the server would make the column visible.
    hidden.kept.invisible = true;
    ASSERT_TRUE(m_sandbox->exec(
        { manager::dba::changeColumnStatement("dba_t", "cc_keep", "hidden", hidden) }));
    EXPECT_EQ(scalar(columnFact("cc_keep", "hidden", "extra")), "INVISIBLE");
}

// Has the server refuse an add, a change and three drops. The server's message must reach the
// status line, and the panel must stay usable for the step that follows.
TEST_F(DbaPanelTest, RefusedColumnTableAndIndexChangesStayInTheStatusLine)
{
    ASSERT_TRUE(recreate("refused", "(id int primary key, a int, b int, key a_idx (a))"));
    ASSERT_TRUE(openTable("refused"));

    QTest::mouseClick(button("viewSchemaListDoAddColumnButton"), Qt::LeftButton);
    auto *add = panel()->findChild<manager::dba::ColumnSheet *>("addColumnWindow_");
    ASSERT_TRUE(add && add->isVisible());
    // Title and datatype are both filled in, so the sheet's own checks pass and the duplicate is
    // refused by the server.
    add->findChild<QLineEdit *>("addColumnTitle")->setText("id");
    add->findChild<QLineEdit *>("addColumnDatatype")->setText("int");
    QTest::mouseClick(add->findChild<QPushButton *>("addColumnDoAdd"), Qt::LeftButton);
    EXPECT_EQ(text("statusText"), "ERROR: Duplicate column name 'id'.");

    ASSERT_TRUE(clickValue("schemaList", "a"));
    QTest::mouseClick(button("viewSchemaListDoEditColumnButton"), Qt::LeftButton);
    auto *edit = panel()->findChild<manager::dba::ColumnSheet *>("editColumnWindow_");
    ASSERT_TRUE(edit && edit->isVisible());
    edit->findChild<QLineEdit *>("editColumnDatatype")->setText("no_such_type");
    QTest::mouseClick(edit->findChild<QPushButton *>("editColumnDoChange"), Qt::LeftButton);
    EXPECT_EQ(text("statusText"), "ERROR: Unknown data type: 'no_such_type'.");

    // Gone meanwhile, by another client.
    ASSERT_TRUE(clickValue("schemaList", "b"));
    // The row is selected first and the column dropped behind the panel's back afterwards, so the
    // list still offers b when the button is clicked.
    ASSERT_TRUE(m_sandbox->exec({ "alter table dba_t.refused drop column b" }));
    QTest::mouseClick(button("viewSchemaListDoDropColumnButton"), Qt::LeftButton);
    QMessageBox *alert = openAlert("dropColumnAlert");
    ASSERT_TRUE(alert);
    clickAlertButton(alert, "Drop");
    EXPECT_EQ(text("statusText"), "ERROR: Can't DROP COLUMN `b`; check that it exists.");
    // b has left the list although the panel's own drop failed, so the definition is read again
    // after a refusal as well.
    EXPECT_EQ(values("schemaList", 1), QStringList({ "id", "a" }));

    clickRow("rowList", 2);
    ASSERT_TRUE(clickValue("idxList", "a_idx", 2));
    // The same order as for the column: select, remove from outside, then ask the panel to delete
    // what is already gone.
    ASSERT_TRUE(m_sandbox->exec({ "alter table dba_t.refused drop index a_idx" }));
    QTest::mouseClick(button("viewIndexListDoKillButton"), Qt::LeftButton);
    alert = openAlert("deleteIndexAlert");
    ASSERT_TRUE(alert);
    clickAlertButton(alert, "Delete");
    EXPECT_EQ(text("statusText"), "ERROR: Can't DROP INDEX `a_idx`; check that it exists.");

    ASSERT_TRUE(clickValue("tableList", "Table Status"));
    ASSERT_TRUE(pickStatusRow("refused"));
    // The status row was picked while the table existed, so the drop is sent for a table the
    // server no longer knows.
    ASSERT_TRUE(m_sandbox->exec({ "drop table dba_t.refused" }));
    QTest::mouseClick(button("viewTableStatusDoDropButton"), Qt::LeftButton);
    alert = openAlert("dropTableAlert");
    ASSERT_TRUE(alert);
    clickAlertButton(alert, "Drop");
    EXPECT_EQ(text("statusText"), "ERROR: Unknown table 'dba_t.refused'.");
}

TEST_F(DbaPanelTest, DropAlertsAskTheirQuestionNameTheirTargetAndReturnDropsThatOnly)
{
    // Both tables have the same columns and the same index, so a drop aimed at the wrong one would
    // succeed without an error. The comparisons of both tables are what would reveal it.
    ASSERT_TRUE(
        recreate("alert_t1", "(id int primary key, note int, extra int, key note_idx (note))"));
    ASSERT_TRUE(recreate("alert_t2",
                         "(id int primary key, note int, extra int, key note_idx (note))"));
    // Keys go where a user's keys go: to the control with the focus.
    const auto press = [](QMessageBox *alert, Qt::Key key) {
        // focusWidget() is null when no child has the focus; the key then goes to the alert
        // itself.
        QWidget *focus = alert->focusWidget();
        QTest::keyClick(focus ? focus : alert, key);
    };
    // The default button is what Return presses and the escape button what Escape presses, so the
    // two are checked by their texts. The ASSERT lines keep a null button from being read, and end
    // this lambda only.
    const auto expectAlert = [](QMessageBox *alert, const QString &title, const QString &message,
                                const QString &about, const QString &defaultButton) {
        EXPECT_EQ(alert->windowTitle(), title);
        EXPECT_EQ(alert->text(), message);
        EXPECT_EQ(alert->informativeText(), about);
        ASSERT_TRUE(alert->defaultButton());
        EXPECT_EQ(alert->defaultButton()->text(), defaultButton);
        ASSERT_TRUE(alert->escapeButton());
        EXPECT_EQ(alert->escapeButton()->text(), "Cancel");
    };

    // Escape keeps the column.
    ASSERT_TRUE(openTable("alert_t1"));
    ASSERT_TRUE(clickValue("schemaList", "note"));
    QTest::mouseClick(button("viewSchemaListDoDropColumnButton"), Qt::LeftButton);
    // A QPointer turns null when its object is deleted, so the visibility checks below hold
    // whether a closed alert is merely hidden or already destroyed.
    QPointer<QMessageBox> alert = openAlert("dropColumnAlert");
    ASSERT_TRUE(alert);
    expectAlert(alert, "Drop Column",
                "Do you really want to drop the selected Column? This Operation cannot be undone.",
                "Column `note` of `dba_t`.`alert_t1`", "Drop");
    press(alert, Qt::Key_Escape);
    EXPECT_FALSE(alert && alert->isVisible());
    EXPECT_EQ(scalar(columnsOf("alert_t1")), "id,note,extra");

    // Return drops the column the alert named, though the browser has moved on to another
    // table with a column of that name.
    QTest::mouseClick(button("viewSchemaListDoDropColumnButton"), Qt::LeftButton);
    alert = openAlert("dropColumnAlert");
    ASSERT_TRUE(alert);
    ASSERT_TRUE(clickValue("tableList", "alert_t2"));
    EXPECT_EQ(text("schemaResultsText"), "Table Schema for dba_t.alert_t2");
    // Selecting a column of the same name in the other table makes the trap complete: only the
    // table kept by the alert tells the two apart.
    ASSERT_TRUE(clickValue("schemaList", "note"));
    press(alert, Qt::Key_Return);
    EXPECT_FALSE(alert && alert->isVisible());
    EXPECT_EQ(scalar(columnsOf("alert_t1")), "id,extra");
    EXPECT_EQ(scalar(columnsOf("alert_t2")), "id,note,extra");

    // The browser is on alert_t2 since the step before, so the index part works on that table,
    // whose note column and index are still there.
    clickRow("rowList", 2);
    ASSERT_TRUE(clickValue("idxList", "note_idx", 2));
    QTest::mouseClick(button("viewIndexListDoKillButton"), Qt::LeftButton);
    alert = openAlert("deleteIndexAlert");
    ASSERT_TRUE(alert);
    expectAlert(alert, "Delete Index", "Do you really want to delete the selected Index?",
                "Index `note_idx` of `dba_t`.`alert_t2`", "Delete");
    press(alert, Qt::Key_Return);
    EXPECT_FALSE(alert && alert->isVisible());
    EXPECT_EQ(values("idxList", 2), QStringList({ "PRIMARY" }));

    ASSERT_TRUE(clickValue("tableList", "Table Status"));
    ASSERT_TRUE(pickStatusRow("alert_t2"));
    QTest::mouseClick(button("viewTableStatusDoDropButton"), Qt::LeftButton);
    alert = openAlert("dropTableAlert");
    ASSERT_TRUE(alert);
    expectAlert(alert, "Drop Table",
                "Do you really want to drop the selected Table? This Operation cannot be undone.",
                "Table `dba_t`.`alert_t2`", "Drop");
    // Moves the selection to the other table while the alert for alert_t2 is open. Return must
    // still drop alert_t2.
    ASSERT_TRUE(pickStatusRow("alert_t1"));
    press(alert, Qt::Key_Return);
    EXPECT_FALSE(alert && alert->isVisible());
    // In LIKE an underscore stands for any one character, so the first is escaped to be literal
    // and the last is left as a wildcard. The pattern matches alert_t1 and alert_t2, and the
    // remaining name shows which one was dropped.
    EXPECT_EQ(scalar("select group_concat(table_name order by table_name) from "
                     "information_schema.tables where table_schema = 'dba_t' and table_name "
                     "like 'alert\\_t_'"),
              "alert_t1");
}

} // namespace veldry::test
