// The filter panel against the sandbox: settings made through the panel's own editors, the page
// read with them, and the rows of a page that does not show every field left alone.
#include "NavigatorFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

using namespace veldry;
using namespace veldry::test;

namespace {

class FilterPanelTest : public NavigatorTest
{
protected:
    void SetUp() override
    {
        NavigatorTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(
            recreate("filt", "(id int primary key, name varchar(20), qty int)",
                     { "(1,'ann',5),(2,'joanna',7),(3,'bob',5),(4,'a_nx',1),(5,'abn',2)" }));
        openNavigator();
        m_nav->show();
        ASSERT_TRUE(openTable("filt"));
        QTest::mouseClick(button("viewFilterButton"), Qt::LeftButton);
        ASSERT_TRUE(panel()->isVisible());
    }

    QWidget *panel() const { return m_nav->findChild<QWidget *>("filterWindow"); }
    QTableView *filterGrid() const { return qobject_cast<QTableView *>(list("filterList")); }
    QCheckBox *switchButton() const { return m_nav->findChild<QCheckBox *>("filterActiveButton"); }

    // Opens the grid's editor on a cell as a click does (the cell becomes current).
    QWidget *openFilterEditor(int row, int column)
    {
        QTableView *grid = filterGrid();
        const QModelIndex index = grid->model()->index(row, column);
        grid->setFocus();
        // Through the name cell, which opens nothing, so the cell becomes current anew.
        grid->setCurrentIndex(grid->model()->index(row, 1));
        grid->setCurrentIndex(index);
        return grid->indexWidget(index);
    }
    // Chooses an operator in the cell's pop-up by typing its first character, as a keyboard user
    // does ("C" is CONTAINS, "L" LIKE, "=" and "A" ALL).
    void chooseOperator(int row, const QString &key)
    {
        auto *combo = qobject_cast<QComboBox *>(openFilterEditor(row, 2));
        ASSERT_TRUE(combo);
        QTest::keyClicks(combo, key);
        QApplication::processEvents();
    }
    void typeValue(int row, const QString &value)
    {
        auto *editor = qobject_cast<QLineEdit *>(openFilterEditor(row, 3));
        ASSERT_TRUE(editor);
        editor->selectAll();
        QTest::keyClicks(editor, value);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents(); // the delegate commits the text on its next turn
    }
    void clickShowFlag(int row)
    {
        QTableView *grid = filterGrid();
        const QRect cellRect = grid->visualRect(grid->model()->index(row, 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellRect.center());
    }
    void apply() { QTest::mouseClick(button("filterApplyButton"), Qt::LeftButton); }
    QStringList column(int c) const
    {
        QStringList values;
        for (int r = 0; r < gridRows(); ++r)
            values << cell(r, c);
        return values;
    }
};

} // namespace

TEST_F(FilterPanelTest, ConditionsAndShownFieldsMadeInThePanelShapeThePage)
{
    EXPECT_FALSE(switchButton()->isChecked());
    const auto &settings = m_nav->filterSettings();
    ASSERT_EQ(settings.rowCount(), 3);
    EXPECT_EQ(filterGrid()->model()->index(1, 2).data().toString(), "ALL");
    EXPECT_FALSE(filterGrid()->model()->flags(filterGrid()->model()->index(1, 1))
                 & Qt::ItemIsEditable);

    // All shown, all ALL: the same rows and fields as without the filter.
    switchButton()->setChecked(true);
    apply();
    EXPECT_EQ(column(1), (QStringList { "ann", "joanna", "bob", "a_nx", "abn" }));
    EXPECT_EQ(list("resultsList")->model()->columnCount(), 3);

    // CONTAINS ann.
    chooseOperator(1, "C");
    typeValue(1, "ann");
    EXPECT_EQ(settings.value(2, 1), "8");
    EXPECT_EQ(settings.value(3, 1), "ann");
    apply();
    EXPECT_EQ(column(1), (QStringList { "ann", "joanna" }));
    EXPECT_EQ(text("resultsTotalText"), "5"); // the whole table, not the filtered rows
    EXPECT_EQ(text("resultsRowsText"), "0-20");

    // LIKE a_n%: the wildcards reach the server as typed.
    chooseOperator(1, "L");
    typeValue(1, "a_n%");
    EXPECT_EQ(settings.value(2, 1), "7");
    apply();
    EXPECT_EQ(column(1), (QStringList { "ann", "a_nx", "abn" }));

    // CONTAINS looks for the text as it stands: its "_" is no wildcard.
    chooseOperator(1, "C");
    typeValue(1, "a_n");
    apply();
    EXPECT_EQ(column(1), QStringList { "a_nx" });

    // A second condition is joined with and; a value with a quote stays a value.
    chooseOperator(1, "C");
    typeValue(1, "a");
    chooseOperator(2, "=");
    typeValue(2, "5");
    apply();
    EXPECT_EQ(column(1), QStringList { "ann" });
    typeValue(1, "x' or '1'='1");
    apply();
    EXPECT_EQ(gridRows(), 0);

    // The show flag: a click on its check box stores "0", and the field leaves the page.
    typeValue(1, "");
    chooseOperator(1, "A");
    chooseOperator(2, "A");
    clickShowFlag(2);
    EXPECT_EQ(settings.value(0, 2), "0");
    apply();
    ASSERT_EQ(list("resultsList")->model()->columnCount(), 2);
    EXPECT_EQ(list("resultsList")->model()->headerData(1, Qt::Horizontal).toString(), "name");
    clickShowFlag(2);
    EXPECT_EQ(settings.value(0, 2), "1");

    // No field shown: the server refuses the select, the grid is empty and the window lives on.
    for (int r = 0; r < 3; ++r)
        clickShowFlag(r);
    apply();
    EXPECT_EQ(gridRows(), 0);
    EXPECT_EQ(text("resultsTotalText"), "5");
}

TEST_F(FilterPanelTest, AClickOnAnOperatorOpensItsPopUpAtOnce)
{
    QTableView *grid = filterGrid();
    const QModelIndex op = grid->model()->index(2, 2);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(op).center());
    auto *combo = qobject_cast<QComboBox *>(grid->indexWidget(op));
    ASSERT_TRUE(combo);
    QTRY_VERIFY(combo->view()->isVisible());
    // Choosing an item in the pop-up stores its index.
    QAbstractItemView *items = combo->view();
    const QRect like = items->visualRect(items->model()->index(7, 0));
    QTest::mouseClick(items->viewport(), Qt::LeftButton, {}, like.center());
    QTRY_COMPARE(m_nav->filterSettings().value(2, 2), QString("7"));
}

TEST_F(FilterPanelTest, TheSwitchIsReadOnlyWhenAPageLoads)
{
    chooseOperator(1, "C");
    typeValue(1, "ann");
    switchButton()->setChecked(true);
    EXPECT_EQ(gridRows(), 5); // nothing read yet
    setPageSize("1");
    m_nav->navNext();
    EXPECT_EQ(column(1), QStringList { "joanna" }); // paging uses the filter and its limit
    switchButton()->setChecked(false);
    EXPECT_EQ(column(1), QStringList { "joanna" });
    apply();
    EXPECT_EQ(column(1), QStringList { "joanna" }); // offset 1 of the unfiltered table

    // Clear reads the table again: initial settings, first page, switch off.
    switchButton()->setChecked(true);
    QTest::mouseClick(m_nav->findChild<QPushButton *>("filterClearButton"), Qt::LeftButton);
    EXPECT_FALSE(switchButton()->isChecked());
    EXPECT_EQ(m_nav->filterSettings().value(2, 1), "0");
    EXPECT_EQ(m_nav->filterSettings().value(3, 1), "");
    EXPECT_EQ(m_nav->viewStartPosition(), 0);
    EXPECT_EQ(column(1), QStringList { "ann" });

    // Showing the panel again turns the switch off; so does hiding it.
    switchButton()->setChecked(true);
    m_nav->viewFilter();
    EXPECT_FALSE(switchButton()->isChecked());
    EXPECT_TRUE(panel()->isVisible());
    switchButton()->setChecked(true);
    QTest::mouseClick(button("viewFilterButton"), Qt::LeftButton);
    EXPECT_FALSE(switchButton()->isChecked());
    EXPECT_FALSE(panel()->isVisible());

    // While a row is typed, Apply reads nothing, as paging does: the new row stays.
    QTest::mouseClick(button("viewFilterButton"), Qt::LeftButton);
    m_nav->addRecord();
    ASSERT_TRUE(m_nav->isAddingRecord());
    const int rows = gridRows();
    switchButton()->setChecked(true);
    apply();
    EXPECT_EQ(gridRows(), rows);
    EXPECT_TRUE(m_nav->isAddingRecord());
    m_nav->addRecordCancel();
}

TEST_F(FilterPanelTest, TheFilterButtonFollowsThePanel)
{
    QPushButton *filterButton = button("viewFilterButton");
    ASSERT_TRUE(filterButton->isChecked());
    // Another database hides the panel: the button goes off with it, and the next table does not
    // bring the panel back.
    ASSERT_TRUE(select("databaseList", "mysql"));
    EXPECT_FALSE(panel()->isVisible());
    EXPECT_FALSE(filterButton->isChecked());
    ASSERT_TRUE(openTable("filt"));
    EXPECT_FALSE(panel()->isVisible());
    EXPECT_FALSE(filterButton->isChecked());

    // Closed from its own title bar, the panel takes the button and the switch with it.
    QTest::mouseClick(filterButton, Qt::LeftButton);
    ASSERT_TRUE(panel()->isVisible());
    switchButton()->setChecked(true);
    ASSERT_TRUE(panel()->close());
    EXPECT_FALSE(filterButton->isChecked());
    EXPECT_FALSE(switchButton()->isChecked());
    ASSERT_TRUE(openTable("filt"));
    EXPECT_FALSE(panel()->isVisible());

    // The BLOB button likewise.
    QPushButton *blobButton = button("viewBLOBButton");
    QTest::mouseClick(blobButton, Qt::LeftButton);
    QWidget *blob = m_nav->findChild<QWidget *>("blobWindow_");
    ASSERT_TRUE(blob && blob->isVisible() && blobButton->isChecked());
    ASSERT_TRUE(blob->close());
    EXPECT_FALSE(blobButton->isChecked());
}

TEST_F(FilterPanelTest, RowsOfAPageThatHidesAFieldAreNeitherEditedNorDeleted)
{
    // The key field hidden: the first column would be taken for the key.
    clickShowFlag(0);
    switchButton()->setChecked(true);
    apply();
    ASSERT_EQ(cell(1, 0), "joanna");
    // Showing it again changes nothing until a page is read: the page on screen decides.
    clickShowFlag(0);
    EXPECT_EQ(openEditor(1, 0), nullptr);
    EXPECT_EQ(text("statusText"), manager::navigator::DataViewController::filteredPageText());
    EXPECT_FALSE(editCell(1, 0, "changed"));
    selectRow("resultsList", 1);
    m_nav->delRecord();
    EXPECT_EQ(text("statusText"), manager::navigator::DataViewController::filteredPageText());
    EXPECT_FALSE(m_nav->findChild<QWidget *>("delRecordWindow")->isVisible());
    EXPECT_EQ(m_sandbox->scalar("select group_concat(name order by id) from nav_t.filt"),
              "ann,joanna,bob,a_nx,abn");

    // Every field shown, with a condition: the rows are the table's and can be edited.
    chooseOperator(1, "C");
    typeValue(1, "ann");
    apply();
    ASSERT_EQ(cell(1, 1), "joanna");
    QWidget *editor = openEditor(1, 1);
    ASSERT_TRUE(editor);
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClicks(editor, "Z");
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(m_sandbox->scalar("select name from nav_t.filt where id=2"), "joannaZ");
}
