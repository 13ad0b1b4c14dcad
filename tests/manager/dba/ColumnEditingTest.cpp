#include "DbaPanelFixture.h"

#include "dba/ColumnSheet.h"
#include "navigator/GridBuilding.h"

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

QString columnsOf(const QString &table)
{
    return QStringLiteral("select group_concat(column_name order by ordinal_position) from "
                          "information_schema.columns where table_schema = 'dba_t' and "
                          "table_name = '%1'")
        .arg(table);
}

QString columnFact(const QString &table, const QString &column, const QString &fact)
{
    return QStringLiteral("select %3 from information_schema.columns where table_schema = "
                          "'dba_t' and table_name = '%1' and column_name = '%2'")
        .arg(table, column, fact);
}

} // namespace

TEST_F(DbaPanelTest, AddColumnChecksItsFieldsAndPlacesTheColumn)
{
    ASSERT_TRUE(recreate("cols", "(id int primary key, label varchar(10))"));
    ASSERT_TRUE(openTable("cols"));
    QTest::mouseClick(button("viewSchemaListDoAddColumnButton"), Qt::LeftButton);
    auto *sheet = panel()->findChild<manager::dba::ColumnSheet *>("addColumnWindow_");
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(sheet->isVisible());
    auto *name = sheet->findChild<QLineEdit *>("addColumnTitle");
    auto *type = sheet->findChild<QLineEdit *>("addColumnDatatype");
    auto *defaultValue = sheet->findChild<QLineEdit *>("addColumnDefault");
    auto *feedback = sheet->findChild<QLabel *>("addColumnFeedback");
    auto *add = sheet->findChild<QPushButton *>("addColumnDoAdd");
    ASSERT_TRUE(name && type && defaultValue && feedback && add);
    // A radio button takes clicks on its mark and its text only.
    const auto choose = [sheet](int position) {
        auto *radio
            = sheet->findChild<QRadioButton *>(QStringLiteral("addColumnPosition%1").arg(position));
        QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(8, radio->height() / 2));
        EXPECT_TRUE(radio->isChecked()) << position;
    };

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
    ASSERT_TRUE(m_sandbox->exec({ "insert into dba_t.cols (id) values (1)" }));
    EXPECT_EQ(scalar("select note from dba_t.cols where id = 1"), "it's");
    EXPECT_EQ(values("schemaList", 1), QStringList({ "note", "id", "label" }));

    // After the column selected when the sheet opened; the fields kept their texts.
    ASSERT_TRUE(clickValue("schemaList", "id"));
    QTest::mouseClick(button("viewSchemaListDoAddColumnButton"), Qt::LeftButton);
    EXPECT_EQ(feedback->text(), "");
    EXPECT_EQ(type->text(), "varchar(20)");
    name->setText("after_id");
    defaultValue->clear();
    choose(1);
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(scalar(columnsOf("cols")), "note,id,after_id,label");
    EXPECT_EQ(scalar(columnFact("cols", "after_id", "column_default")), "NULL");
}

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
    EXPECT_EQ(sheet->findChild<QComboBox *>("editColumnNULL")->currentIndex(), 1);
    auto *name = sheet->findChild<QLineEdit *>("editColumnTitle");
    name->setText("ident");
    QTest::mouseClick(sheet->findChild<QPushButton *>("editColumnDoChange"), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(scalar(columnFact("counter", "ident", "extra")), "auto_increment");
    EXPECT_EQ(values("schemaList", 1), QStringList({ "ident", "v" }));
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
    EXPECT_EQ(panel()->fields().value(manager::navigator::DefName, 1), "amount");
    EXPECT_EQ(scalar(columnFact("stock", "amount", "is_nullable")), "NO");
    EXPECT_EQ(scalar(columnFact("stock", "amount", "column_default")), "5");

    clickRow("rowList", 5);
    ASSERT_TRUE(renameInBrowser("rowList", 5, "touched"));
    EXPECT_EQ(scalar(columnFact("stock", "touched", "extra")), "on update current_timestamp()");
    EXPECT_EQ(scalar(columnFact("stock", "touched", "column_comment")), "kept");
}

TEST_F(DbaPanelTest, AColumnRenameToItsOwnNameSendsNothingAndARefusedOneKeepsTheName)
{
    ASSERT_TRUE(recreate("pair", "(id int primary key, qty int)"));
    ASSERT_TRUE(openTable("pair"));
    clickRow("rowList", 4);
    panel()->findChild<QLabel *>("statusText")->setText("untouched");
    ASSERT_TRUE(renameInBrowser("rowList", 4, "qty"));
    EXPECT_EQ(text("statusText"), "untouched");

    ASSERT_TRUE(renameInBrowser("rowList", 4, "id"));
    EXPECT_EQ(values("rowList").value(4), "qty");
    EXPECT_EQ(panel()->fields().value(manager::navigator::DefName, 1), "qty");
    EXPECT_EQ(text("statusText"), "ERROR: Duplicate column name 'id'.");
    EXPECT_EQ(scalar(columnsOf("pair")), "id,qty");
}

TEST_F(DbaPanelTest, DroppingColumnsAndIndexesAsksFirstAndSparesThePrimaryKey)
{
    ASSERT_TRUE(recreate("indexed", "(id int primary key, a int, b int, key a_idx (a))"));
    ASSERT_TRUE(openTable("indexed"));
    ASSERT_TRUE(clickValue("schemaList", "b"));
    QTest::mouseClick(button("viewSchemaListDoDropColumnButton"), Qt::LeftButton);
    QMessageBox *alert = openAlert("dropColumnAlert");
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), "Drop Column");
    clickAlertButton(alert, "Drop");
    EXPECT_EQ(scalar(columnsOf("indexed")), "id,a");
    EXPECT_EQ(values("schemaList", 1), QStringList({ "id", "a" }));

    clickRow("rowList", 2);
    EXPECT_EQ(text("idxResultsText"), "Indexes for dba_t.indexed");
    ASSERT_TRUE(clickValue("idxList", "PRIMARY", 2));
    QTest::mouseClick(button("viewIndexListDoKillButton"), Qt::LeftButton);
    alert = openAlert("primaryKeyAlert");
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), "Primary Key Selected");
    EXPECT_EQ(alert->informativeText(), "Primary Keys cannot be deleted.");
    clickAlertButton(alert, "OK");

    ASSERT_TRUE(clickValue("idxList", "a_idx", 2));
    QTest::mouseClick(button("viewIndexListDoKillButton"), Qt::LeftButton);
    alert = openAlert("deleteIndexAlert");
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->informativeText(), "Do you really want to delete the selected Index?");
    clickAlertButton(alert, "Delete");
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
    auto *sheet = panel()->findChild<manager::dba::ColumnSheet *>("editColumnWindow_");
    ASSERT_TRUE(sheet);
    auto *name = sheet->findChild<QLineEdit *>("editColumnTitle");
    auto *defaultValue = sheet->findChild<QLineEdit *>("editColumnDefault");
    auto *expression = sheet->findChild<QCheckBox *>("editColumnDefaultExpression");
    auto *options = sheet->findChild<QLineEdit *>("editColumnOptions");
    ASSERT_TRUE(name && defaultValue && expression && options);
    struct Case
    {
        const char *column;
        QString shown; // in the sheet's default field
        bool isExpression;
        QString kept; // information_schema's COLUMN_DEFAULT after the change
    };
    const Case cases[] = {
        { "made", "current_timestamp()", true, "current_timestamp()" },
        { "label", "current_timestamp()", false, "'current_timestamp()'" },
        { "blank", "''", true, "''" },
        { "qty", "5", false, "5" },
        { "quoted", "it's", false, "'it''s'" },
        { "touched", "current_timestamp()", true, "current_timestamp()" },
    };
    for (const Case &c : cases) {
        const QString column = QString::fromLatin1(c.column);
        ASSERT_TRUE(clickValue("schemaList", column));
        QTest::mouseClick(button("viewSchemaListDoEditColumnButton"), Qt::LeftButton);
        ASSERT_TRUE(sheet->isVisible()) << c.column;
        EXPECT_EQ(defaultValue->text(), c.shown) << c.column;
        EXPECT_EQ(expression->isChecked(), c.isExpression) << c.column;
        // Only the name changes, so the change goes through only when the default does.
        name->setText(column + "_2");
        QTest::mouseClick(sheet->findChild<QPushButton *>("editColumnDoChange"), Qt::LeftButton);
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
    for (int f : { 1, 2 }) {
        const manager::dba::FieldDefinition field = panel()->fieldDefinition(f);
        EXPECT_EQ(field.name, defs.value(manager::navigator::DefName, f));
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
    EXPECT_EQ(scalar(columnFact("renamed_by_change", "label_new", "column_default")), "'now()'");
}

TEST_F(DbaPanelTest, AutoIncrementAsTheListingWritesItIsSentAsTheKeyword)
{
    ASSERT_TRUE(recreate("numbered", "(label varchar(10))"));
    ASSERT_TRUE(openTable("numbered"));
    QTest::mouseClick(button("viewSchemaListDoAddColumnButton"), Qt::LeftButton);
    auto *sheet = panel()->findChild<manager::dba::ColumnSheet *>("addColumnWindow_");
    ASSERT_TRUE(sheet && sheet->isVisible());
    sheet->findChild<QLineEdit *>("addColumnTitle")->setText("id");
    sheet->findChild<QLineEdit *>("addColumnDatatype")->setText("int");
    sheet->findChild<QComboBox *>("addColumnNULL")->setCurrentIndex(1);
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
    options->setText("auto  increment comment 'AUTO INCREMENT'");
    QTest::mouseClick(edit->findChild<QPushButton *>("editColumnDoChange"), Qt::LeftButton);
    EXPECT_EQ(scalar(columnFact("numbered", "id", "extra")), "auto_increment");
    EXPECT_EQ(scalar(columnFact("numbered", "id", "column_comment")), "AUTO INCREMENT");
}

TEST_F(DbaPanelTest, TheColumnLevelListsTheColumnsAgainAfterEachChange)
{
    ASSERT_TRUE(recreate("shifting", "(id int primary key, a int, b int)"));
    ASSERT_TRUE(openTable("shifting"));
    const auto columns = [this] {
        return values("rowList").mid(3);
    };
    QTableView *rowList = list("rowList");
    const auto chosen = [rowList] {
        const QModelIndexList rows = rowList->selectionModel()->selectedRows();
        return rows.size() == 1 ? rows.first().row() : -1;
    };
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
    EXPECT_EQ(chosen(), 4);

    // The chosen column dropped: the level chooses its first entry, the table definition.
    clickRow("rowList", 5);
    ASSERT_TRUE(clickValue("schemaList", "b"));
    QTest::mouseClick(button("viewSchemaListDoDropColumnButton"), Qt::LeftButton);
    QMessageBox *alert = openAlert("dropColumnAlert");
    ASSERT_TRUE(alert);
    clickAlertButton(alert, "Drop");
    EXPECT_EQ(columns(), QStringList({ "id", "a2", "c" }));
    EXPECT_EQ(chosen(), 0);
    EXPECT_EQ(currentView(), "tableDefinitionWindow_");
    EXPECT_EQ(values("schemaList", 1), QStringList({ "id", "a2", "c" }));

    // A rename of the row that now shows "c" renames "c".
    ASSERT_TRUE(renameInBrowser("rowList", 5, "c2"));
    EXPECT_EQ(scalar(columnsOf("shifting")), "id,a2,c2");

    // A change made elsewhere shows in both at the view's Refresh.
    ASSERT_TRUE(m_sandbox->exec({ "alter table dba_t.shifting drop column a2, add column d int" }));
    clickRow("rowList", 0);
    QTest::mouseClick(button("viewSchemaListButton"), Qt::LeftButton);
    EXPECT_EQ(columns(), QStringList({ "id", "c2", "d" }));
    EXPECT_EQ(values("schemaList", 1), QStringList({ "id", "c2", "d" }));
    EXPECT_EQ(chosen(), 0);
}

} // namespace veldry::test

namespace veldry::test {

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
    EXPECT_EQ(text("schemaResultsText"), "Table Schema for dba_t.sheet_b");
    QTest::mouseClick(sheet->findChild<QPushButton *>("addColumnDoAdd"), Qt::LeftButton);
    EXPECT_EQ(scalar(columnsOf("sheet_a")), "id,extra");
    EXPECT_EQ(scalar(columnsOf("sheet_b")), "id");
}

} // namespace veldry::test
