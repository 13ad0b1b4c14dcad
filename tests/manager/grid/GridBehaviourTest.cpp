// The result grids as a user meets them, on rows read from the sandbox server: what a cell shows
// (NULL apart from '', numbers to the right, bytes as hex), sorting the rows held by a header
// click, selecting and copying with the keyboard, and the row filter.
#include "grid/GridView.h"
#include "grid/PageModel.h"
#include "grid/ResultGridModel.h"
#include "grid/RowOrder.h"
#include "mysql/StoredResult.h"
#include "support/SandboxDatabaseTest.h"

#include "db/ResultGrid.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

using namespace veldry;
using namespace veldry::manager::grid;

// Readable failures: texts as texts.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

const QByteArray Png = QByteArray::fromHex("89504E470D0A1A0A0000000D49484452");

class GridBehaviourTest : public test::SandboxDatabaseTest
{
protected:
    GridBehaviourTest()
        : SandboxDatabaseTest(QStringLiteral("grid_t"))
    { }

    void SetUp() override
    {
        SandboxDatabaseTest::SetUp();
        if (IsSkipped())
            return;
        // id, a nullable text, a BLOB holding the start of a PNG file, a decimal.
        ASSERT_TRUE(m_sandbox->exec(
            { "create table t (id int primary key, name varchar(20) null, pic blob null, "
              "price decimal(10,2) null)",
              "insert into t values (1, null, 0x" + QString::fromLatin1(Png.toHex())
                  + ", 10.50), (2, '', null, 9), (3, 'b', 'plain text', -1), (10, 'A', null, "
                    "100)" },
            m_database.toUtf8()));
    }

    RowPage read(const QByteArray &statement)
    {
        auto c = m_sandbox->connectRoot(m_database.toUtf8());
        EXPECT_TRUE(c && c->query(statement));
        auto result = c ? c->storeResult() : std::nullopt;
        EXPECT_TRUE(result);
        return result ? RowPage::fromResult(*result) : RowPage();
    }

    // A grid as the windows make one, shown so that clicks and keys reach it.
    void show(QAbstractItemModel *model)
    {
        m_view.setModel(model);
        m_view.resize(700, 300);
        m_view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_view));
        m_view.setFocus();
    }

    QStringList column(int c) const
    {
        QStringList texts;
        for (int r = 0; r < m_view.model()->rowCount(); ++r)
            texts << m_view.model()->index(r, c).data().toString();
        return texts;
    }

    void clickHeader(int section)
    {
        QHeaderView *header = m_view.horizontalHeader();
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }

    void clickCell(int row, int column, Qt::KeyboardModifiers modifiers = {})
    {
        const QRect r = m_view.visualRect(m_view.model()->index(row, column));
        QTest::mouseClick(m_view.viewport(), Qt::LeftButton, modifiers, r.center());
    }

    GridView m_view;
};

TEST_F(GridBehaviourTest, CellsShowNullApartNumbersRightAndBytesAsHex)
{
    PageModel model;
    model.setPage(read("select * from t order by id"));
    show(&model);
    const auto at = [&](int r, int c) {
        return model.index(r, c);
    };

    EXPECT_EQ(at(0, 1).data().toString(), "NULL");
    EXPECT_EQ(at(0, 1).data(Qt::EditRole).toString(), ""); // an edit of NULL starts empty
    EXPECT_TRUE(at(0, 1).data(Qt::ForegroundRole).isValid()); // drawn grey
    EXPECT_TRUE(at(0, 1).data(PageModel::NullRole).toBool());
    EXPECT_EQ(at(1, 1).data().toString(), ""); // the empty text stays empty
    EXPECT_FALSE(at(1, 1).data(Qt::ForegroundRole).isValid());
    EXPECT_FALSE(at(1, 1).data(PageModel::NullRole).toBool());

    // The PNG bytes as hex, display only: the value's own bytes stay what the server sent.
    EXPECT_EQ(at(0, 2).data().toString(), "0x" + QString::fromLatin1(Png.toHex().toUpper()));
    EXPECT_EQ(at(0, 2).data(PageModel::BytesRole).toByteArray(), Png);
    EXPECT_TRUE(at(0, 2).data(Qt::ToolTipRole).toString().startsWith("0x89504E47"));
    EXPECT_EQ(at(2, 2).data().toString(), "plain text"); // a BLOB of text reads as text

    for (int c : { 0, 3 })
        EXPECT_EQ(at(0, c).data(Qt::TextAlignmentRole).toInt(),
                  int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_FALSE(at(0, 1).data(Qt::TextAlignmentRole).isValid());

    // The cell editor of a NULL cell opens empty.
    auto *editors = new CellEditorDelegate(&m_view);
    m_view.setItemDelegate(editors);
    model.setEditable([](int, int) { return true; });
    m_view.setCurrentIndex(at(0, 1));
    QTest::keyClick(&m_view, Qt::Key_F2);
    auto *editor = qobject_cast<QLineEdit *>(m_view.indexWidget(at(0, 1)));
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->text(), "");
}

TEST_F(GridBehaviourTest, LongValuesHaveTheirTooltipOnlyWhenTheCellCutsThem)
{
    const QString longText(300, u'x');
    PageModel model;
    model.setPage(RowPage::fromRows({ "short", "long" }, { { "abc", longText } }));
    show(&model);
    m_view.setColumnWidth(1, 80);
    EXPECT_EQ(model.index(0, 0).data(Qt::ToolTipRole).toString(), "");
    EXPECT_TRUE(
        model.index(0, 1).data(Qt::ToolTipRole).toString().remove(u'\n').startsWith(longText));
    const auto tipAt = [&](int column) {
        QToolTip::hideText();
        for (int i = 0; i < 50 && QToolTip::isVisible(); ++i)
            QTest::qWait(20);
        const QRect r = m_view.visualRect(model.index(0, column));
        const QPoint at(r.left() + 10, r.center().y());
        QHelpEvent help(QEvent::ToolTip, at, m_view.viewport()->mapToGlobal(at));
        QApplication::sendEvent(m_view.viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_TRUE(tipAt(1).startsWith("xxxx"));
    m_view.setColumnWidth(1, 6000); // wide enough: the cell shows it all
    EXPECT_EQ(tipAt(1), "");
}

TEST_F(GridBehaviourTest, HeaderClicksSortTheHeldRowsAscendingThenDescending)
{
    PageModel model;
    model.setPage(read("select * from t order by id desc"));
    show(&model);
    QSignalSpy requested(&m_view, &GridView::sortRequested);

    clickHeader(0); // sort mode None: nothing moves
    EXPECT_EQ(column(0), QStringList({ "10", "3", "2", "1" }));
    EXPECT_EQ(requested.count(), 0);

    m_view.setSortMode(GridView::SortMode::HeldRows);
    clickHeader(0);
    EXPECT_EQ(column(0), QStringList({ "1", "2", "3", "10" })); // as numbers
    clickHeader(0);
    EXPECT_EQ(column(0), QStringList({ "10", "3", "2", "1" }));
    clickHeader(1); // another column starts ascending: NULL first, case aside
    EXPECT_EQ(column(1), QStringList({ "NULL", "", "A", "b" }));
    EXPECT_EQ(column(0), QStringList({ "1", "2", "10", "3" })); // whole rows move
    EXPECT_EQ(model.page().bytes(2, 0), Png);
    clickHeader(1);
    EXPECT_EQ(column(1), QStringList({ "b", "A", "", "NULL" }));
    EXPECT_EQ(requested.count(), 4);
    EXPECT_EQ(m_view.horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);

    // The selection stays on its row; filled anew with the same columns, the order is kept.
    m_view.setSelectionBehavior(QAbstractItemView::SelectRows); // a header click selects no column
    m_view.selectRow(1); // id 10
    clickHeader(3);
    EXPECT_EQ(column(3), QStringList({ "-1.00", "9.00", "10.50", "100.00" }));
    EXPECT_EQ(m_view.selectionModel()->selectedRows().value(0).row(), 3);
    EXPECT_EQ(column(0).value(3), "10");
    model.setPage(read("select * from t"));
    EXPECT_EQ(column(3), QStringList({ "-1.00", "9.00", "10.50", "100.00" }));

    // Owner: the view only shows the order and tells its owner.
    m_view.setSortMode(GridView::SortMode::Owner);
    clickHeader(0);
    EXPECT_EQ(requested.last().value(0).toInt(), 0);
    EXPECT_EQ(requested.last().value(1).value<Qt::SortOrder>(), Qt::AscendingOrder);
    EXPECT_EQ(column(3), QStringList({ "-1.00", "9.00", "10.50", "100.00" }));
}

TEST_F(GridBehaviourTest, ServerListsSortNumbersAmongTextsByValue)
{
    // As "show status" gives them: texts that are mostly numbers.
    auto c = m_sandbox->connectRoot();
    ASSERT_TRUE(c->query("select * from (select 'a' as Variable_name, '9' as Value union all "
                         "select 'b', '10' union all select 'c', 'ON' union all "
                         "select 'd', '-2.5' union all select 'e', '18446744073709551615' "
                         "union all select 'f', '18446744073709551614' union all "
                         "select 'g', 'off') s"));
    auto result = c->storeResult();
    ASSERT_TRUE(result);
    ResultGridModel model;
    model.setGrid(manager::resultGridFrom(*result));
    show(&model);
    m_view.setSortMode(GridView::SortMode::HeldRows);
    clickHeader(1);
    EXPECT_EQ(column(1),
              QStringList({ "-2.5", "9", "10", "18446744073709551614", "18446744073709551615",
                            "off", "ON" }));
    EXPECT_EQ(model.grid().value(0, 0), "d"); // the grid itself is in the new order
    clickHeader(1);
    EXPECT_EQ(column(0), QStringList({ "c", "g", "e", "f", "b", "a", "d" }));
}

TEST(SortKey, OrdersNumbersExactlyAndTextsWithoutCase)
{
    // Each row sorts strictly before the next.
    const std::vector<std::pair<QByteArray, bool>> ascending {
        { "", true },
        { "-1e3", false },
        { "-999.5", false },
        { "-0.001", false },
        { "0", false },
        { "0.00", false },
        { "1e-3", false },
        { "2", false },
        { "10", false },
        { "1.5e2", false },
        { "9007199254740993", false },
        { "9007199254740994", false },
        { "", false },
        { "abc", false },
        { "ABD", false },
        { "\xff\xfe", false },
    };
    std::vector<SortKey> keys;
    for (const auto &[text, null] : ascending)
        keys.push_back(SortKey::of(QByteArrayView(text), null));
    for (size_t i = 0; i + 1 < keys.size(); ++i) {
        const int c = SortKey::compare(keys[i], keys[i + 1]);
        if (ascending[i].first == "0" && ascending[i + 1].first == "0.00")
            EXPECT_EQ(c, 0) << "equal numbers";
        else
            EXPECT_LT(c, 0) << ascending[i].first.constData() << " before "
                            << ascending[i + 1].first.constData();
    }
    // Descending turns the order round; equal values keep their order either way.
    const std::vector<int> down = sortedOrder(keys, Qt::DescendingOrder);
    EXPECT_EQ(down.front(), int(keys.size()) - 1);
    EXPECT_EQ(down.back(), 0);
    const auto zero = std::find(down.begin(), down.end(), 4);
    ASSERT_NE(zero, down.end());
    EXPECT_EQ(*(zero + 1), 5);
}

TEST_F(GridBehaviourTest, ShiftCtrlAndCtrlASelectAndCtrlCCopiesWithAHeaderLine)
{
    PageModel model;
    model.setPage(read("select id, name, pic, price from t order by id"));
    show(&model);
    QClipboard *clipboard = QGuiApplication::clipboard();

    // A block: a click, then Shift+click.
    clickCell(0, 0);
    clickCell(1, 1, Qt::ShiftModifier);
    QTest::keyClick(&m_view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), "id\tname\n1\tNULL\n2\t\n");
    EXPECT_EQ(clipboard->mimeData()->data("text/csv"), "id,name\r\n1,\r\n2,\"\"\r\n");

    // Ctrl+click adds a cell of another row and column: the cells between stay empty.
    clickCell(3, 3, Qt::ControlModifier);
    QTest::keyClick(&m_view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), "id\tname\tprice\n1\tNULL\t\n2\t\t\n\t\t100.00\n");

    // Ctrl+A: everything; bytes whole as hex, a text with a tab quoted.
    model.setEditable([](int, int) { return true; });
    model.setEditHandler([](int, int, const QString &) { return true; });
    model.setData(model.index(2, 1), "tab\there", Qt::EditRole);
    QTest::keyClick(&m_view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&m_view, Qt::Key_C, Qt::ControlModifier);
    const QStringList lines = clipboard->text().split(u'\n');
    ASSERT_EQ(lines.size(), 6); // header, four rows, the end of the last line
    EXPECT_EQ(lines[0], "id\tname\tpic\tprice");
    EXPECT_EQ(lines[1], "1\tNULL\t0x" + QString::fromLatin1(Png.toHex().toUpper()) + "\t10.50");
    EXPECT_EQ(lines[3], "3\t\"tab\there\"\tplain text\t-1.00");
    const QByteArray csv = clipboard->mimeData()->data("text/csv");
    EXPECT_TRUE(csv.contains("1,,0x89504E47")) << csv.constData();

    // Rows: Shift and Ctrl pick whole rows.
    m_view.setSelectionBehavior(QAbstractItemView::SelectRows);
    clickCell(0, 2);
    clickCell(2, 2, Qt::ControlModifier);
    QTest::keyClick(&m_view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text().count(u'\n'), 3);
    EXPECT_TRUE(clipboard->text().startsWith("id\tname\tpic\tprice\n1\t"));
    EXPECT_TRUE(clipboard->text().endsWith("\t-1.00\n"));
}

TEST_F(GridBehaviourTest, TheRowFilterHidesOtherRowsDropsThemFromTheSelectionAndShowsTheTop)
{
    QList<QStringList> rows;
    for (int i = 0; i < 400; ++i)
        rows.append({ QStringLiteral("var_%1").arg(i), i % 100 == 7 ? "wanted" : "other" });
    PageModel model;
    model.setPage(RowPage::fromRows({ "Variable_name", "Value" }, rows));
    show(&model);
    m_view.setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view.selectRow(399);
    m_view.scrollToBottom();
    ASSERT_GT(m_view.verticalScrollBar()->value(), 0);

    m_view.setRowFilter("WANTED");
    EXPECT_EQ(m_view.verticalScrollBar()->value(), 0);
    int shown = 0;
    for (int r = 0; r < 400; ++r)
        shown += m_view.isRowHidden(r) ? 0 : 1;
    EXPECT_EQ(shown, 4);
    EXPECT_FALSE(m_view.isRowHidden(107));
    EXPECT_FALSE(m_view.selectionModel()->hasSelection()); // row 399 is hidden now
    // Copies leave the hidden rows out.
    QTest::keyClick(&m_view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&m_view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text().count(u'\n'), 5);
    // A new fill keeps the filter; an empty filter shows every row.
    model.setPage(RowPage::fromRows({ "Variable_name", "Value" }, rows));
    EXPECT_TRUE(m_view.isRowHidden(0));
    m_view.setRowFilter(QString());
    EXPECT_FALSE(m_view.isRowHidden(0));
}

} // namespace
