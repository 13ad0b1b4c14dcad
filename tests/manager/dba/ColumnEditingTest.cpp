#include "DbaPanelFixture.h"

#include "dba/ColumnSheet.h"
#include "navigator/GridBuilding.h"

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
