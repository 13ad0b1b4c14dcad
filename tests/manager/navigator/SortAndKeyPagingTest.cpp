// The navigator's header-click sort on the server, paging by key on tables estimated large, and
// the last page of a filtered table, against the sandbox.
#include "NavigatorFixture.h"

#include "mysql/StoredResult.h"
#include "prefs/PreferencesStore.h"
#include "shell/ManagerContext.h"
#include "shell/PreferenceKeys.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <functional>

using namespace veldry;
using namespace veldry::test;
using manager::ManagerContext;

namespace {

class SortAndKeyPagingTest : public NavigatorTest
{
protected:
    void setKeyPagingRows(const QString &rows)
    {
        ManagerContext::preferences().setText(
            QString::fromLatin1(manager::keys::NavKeyPagingRows), rows);
    }
    QHeaderView *header() const
    {
        return qobject_cast<QTableView *>(list("resultsList"))->horizontalHeader();
    }
    // A click on the header of `column`, as the user makes it.
    void clickHeader(int column)
    {
        QHeaderView *h = header();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(column) + 4, h->height() / 2));
    }
    QStringList column(int k) const
    {
        QStringList values;
        for (int r = 0; r < gridRows(); ++r)
            values.append(cell(r, k));
        return values;
    }
    // Whether each row of the page holds NULL in column k.
    QList<bool> nulls(int k) const
    {
        QList<bool> values;
        for (int r = 0; r < m_nav->results().rowCount(); ++r)
            values.append(m_nav->results().isNull(k, r));
        return values;
    }
    // Every page from the first to the first empty one, the values of column k of each row.
    QStringList walkPages(int k)
    {
        m_nav->navBegin();
        QStringList values;
        for (int guard = 0; gridRows() > 0 && guard < 100; ++guard) {
            values += column(k);
            m_nav->navNext();
        }
        return values;
    }
    QStringList serverColumn(const QString &statement)
    {
        auto c = m_sandbox->connectRoot("nav_t");
        QStringList values;
        if (!c || !c->query(statement.toUtf8()))
            return values;
        auto result = c->storeResult();
        mysql::StoredResult::Row row;
        while (result && result->fetch(row))
            values.append(QString::fromUtf8(row.value(0)));
        return values;
    }
};

// A column with ties and NULLs: pages of 4 put together are the server's own order of the whole
// table, NULL first upwards and last downwards, whether the table is paged by offset or by key.
TEST_F(SortAndKeyPagingTest, AHeaderClickSortsTheWholeTableOnTheServer)
{
    QStringList rows;
    for (int i = 1; i <= 23; ++i) {
        rows << QStringLiteral("(%1, %2, 'n%3')")
                    .arg(i)
                    .arg(i % 5 == 0 ? QStringLiteral("NULL") : QString::number(i % 3))
                    .arg(100 - i);
    }
    ASSERT_TRUE(recreate("sorted", "(id int primary key, v int, label varchar(8))",
                         { rows.join(", ") }));
    ASSERT_TRUE(m_sandbox->exec({ "analyze table nav_t.sorted" }));
    setPageSize("4");
    for (const QString threshold : { "1000000", "10" }) {
        SCOPED_TRACE(threshold.toStdString());
        setKeyPagingRows(threshold);
        openNavigator();
        m_nav->show();
        ASSERT_TRUE(openTable("sorted"));
        m_nav->navNext();
        clickHeader(1);
        // The page stays where it was, now in the new order.
        EXPECT_EQ(m_nav->viewStartPosition(), 4);
        EXPECT_EQ(text("resultsRowsText"), "4-8");
        EXPECT_TRUE(header()->isSortIndicatorShown());
        EXPECT_EQ(header()->sortIndicatorSection(), 1);
        EXPECT_EQ(header()->sortIndicatorOrder(), Qt::AscendingOrder);
        const QStringList upwards = serverColumn("select id from sorted order by v, id");
        EXPECT_EQ(walkPages(0), upwards);
        m_nav->navBegin();
        EXPECT_TRUE(m_nav->results().isNull(1, 0)) << "NULL first";

        clickHeader(1);
        EXPECT_EQ(header()->sortIndicatorOrder(), Qt::DescendingOrder);
        EXPECT_EQ(walkPages(0), serverColumn("select id from sorted order by v desc, id desc"));
        m_nav->navEnd();
        EXPECT_EQ(text("resultsRowsText"), "19-23");
        EXPECT_EQ(nulls(1), QList<bool>(4, true)) << "NULL last downwards";

        // Another column, with the filter: the condition stays, the order is the new column's.
        clickHeader(2);
        auto *settings = list("filterList")->model();
        settings->setData(settings->index(1, 2), QStringLiteral("1"), Qt::EditRole); // v =
        settings->setData(settings->index(1, 3), QStringLiteral("1"), Qt::EditRole);
        m_nav->findChild<QCheckBox *>("filterActiveButton")->setChecked(true);
        m_nav->filterApply();
        EXPECT_EQ(walkPages(0), serverColumn("select id from sorted where v = 1 order by label"));
        EXPECT_EQ(header()->sortIndicatorSection(), 2);

        // Another table starts unsorted.
        ASSERT_TRUE(select("tableList", "people"));
        EXPECT_FALSE(header()->isSortIndicatorShown());
        EXPECT_EQ(cell(0, 0), "1");
        delete m_nav.data();
    }
}

// Above the threshold a page follows the key of the page before it: a row inserted before the page
// shown does not move the next page, and the count is taken once, at the selection and when the
// page is read again. Below it, the offset and a count at every page, as always.
TEST_F(SortAndKeyPagingTest, LargeTablesArePagedByKeyAndCountedOnce)
{
    QStringList rows;
    for (int i = 1; i <= 45; ++i)
        rows << QStringLiteral("(%1, 'r%1')").arg(i * 10);
    struct Case
    {
        const char *threshold;
        bool byKey;
    };
    for (const Case c : { Case { "10", true }, Case { "1000000", false } }) {
        SCOPED_TRACE(c.threshold);
        ASSERT_TRUE(recreate("keyed", "(id int primary key, name varchar(8))",
                             { rows.join(", ") }));
        ASSERT_TRUE(m_sandbox->exec({ "analyze table nav_t.keyed" }));
        setKeyPagingRows(c.threshold);
        openNavigator();
        ASSERT_TRUE(openTable("keyed"));
        EXPECT_EQ(cell(19, 0), "200");
        ASSERT_TRUE(m_sandbox->exec({ "insert into nav_t.keyed values (5, 'early')" }));
        m_nav->navNext();
        EXPECT_EQ(text("resultsRowsText"), "20-40");
        EXPECT_EQ(cell(0, 0), c.byKey ? "210" : "200");
        EXPECT_EQ(text("resultsTotalText"), c.byKey ? "45" : "46");
        m_nav->navPrev();
        EXPECT_EQ(cell(0, 0), "5");
        m_nav->navEnd();
        // The count of the selection: the end is found from it, and the last row is the last.
        EXPECT_EQ(text("resultsRowsText"), c.byKey ? "25-45" : "26-46");
        EXPECT_EQ(cell(gridRows() - 1, 0), "450");
        EXPECT_EQ(gridRows(), 20);
        m_nav->navPrev();
        EXPECT_EQ(cell(0, 0), "60");
        m_nav->navNext();
        m_nav->navNext();
        EXPECT_EQ(gridRows(), 0);
        m_nav->navPrev();
        EXPECT_EQ(cell(gridRows() - 1, 0), "450");
        // Read again: counted again.
        m_nav->loadSelectedTable();
        EXPECT_EQ(text("resultsTotalText"), "46");
        delete m_nav.data();
    }
}

// The last page of a filtered table is the last page of the rows the filter lets through.
TEST_F(SortAndKeyPagingTest, TheLastPageOfAFilteredTableShowsItsLastRows)
{
    setPageSize("5");
    for (const QString threshold : { "1000000", "10" }) {
        SCOPED_TRACE(threshold.toStdString());
        ASSERT_TRUE(m_sandbox->exec({ "analyze table nav_t.people" }));
        setKeyPagingRows(threshold);
        openNavigator();
        ASSERT_TRUE(openTable("people"));
        auto *settings = list("filterList")->model();
        settings->setData(settings->index(1, 2), QStringLiteral("8"), Qt::EditRole); // CONTAINS
        settings->setData(settings->index(1, 3), QStringLiteral("person 1"), Qt::EditRole);
        m_nav->findChild<QCheckBox *>("filterActiveButton")->setChecked(true);
        m_nav->filterApply();
        ASSERT_EQ(cell(1, 1), "person 10");
        m_nav->navEnd();
        // person 1 and 10 to 19: eleven rows, the last five from the sixth on.
        EXPECT_EQ(text("resultsRowsText"), "6-11");
        EXPECT_EQ(column(1), (QStringList { "person 15", "person 16", "person 17", "person 18",
                                            "person 19" }));
        EXPECT_EQ(text("resultsTotalText"), "45"); // the whole table, as without the filter
        m_nav->navPrev();
        EXPECT_EQ(cell(0, 1), "person 10");
        delete m_nav.data();
    }
}

} // namespace

// Keys whose values do not compare as the column orders them (an ENUM or SET orders by its
// members' places, compares with a text as text): paged by key, every row once, in the server's
// order.
TEST_F(SortAndKeyPagingTest, KeysThatOrderOtherwiseThanTheirTextPageEveryRowOnce)
{
    QStringList members;
    QStringList rows;
    for (int i = 44; i >= 0; --i) {
        members << QStringLiteral("'m%1'").arg(i, 2, 10, QLatin1Char('0'));
        rows << QStringLiteral("('m%1', %2)").arg(i, 2, 10, QLatin1Char('0')).arg(i);
    }
    setKeyPagingRows(QStringLiteral("10"));
    for (const QString &type : { QStringLiteral("enum"), QStringLiteral("set") }) {
        SCOPED_TRACE(type.toStdString());
        ASSERT_TRUE(recreate("odd", QStringLiteral("(k %1(%2) primary key, n int)")
                                        .arg(type, members.mid(type == "set" ? 5 : 0).join(u',')),
                             { (type == "set" ? rows.mid(5) : rows).join(", ") }));
        ASSERT_TRUE(m_sandbox->exec({ "analyze table nav_t.odd" }));
        openNavigator();
        ASSERT_TRUE(openTable("odd"));
        const QStringList expected = serverColumn(QStringLiteral("select k from odd order by k"));
        ASSERT_EQ(expected.size(), type == "set" ? 40 : 45);
        EXPECT_EQ(walkPages(0), expected);
        delete m_nav.data();
    }
}

// Keys of types whose text orders otherwise than their values (decimals, times, bytes that are
// not UTF-8, letters of either case under a case-blind collation, a key of two columns): paged by
// key, every row once, in the server's order; a cell edited through the grid's editor on a later
// page changes the row it shows.
TEST_F(SortAndKeyPagingTest, KeysOfEveryKindPageEveryRowOnceAndEditTheRowShown)
{
    struct Case
    {
        const char *name;
        const char *definition;
        std::function<QString(int)> key; // the key's values of row i, as SQL
    };
    const Case cases[] = {
        { "decimal", "(k decimal(8,2) primary key, n varchar(20))",
          [](int i) { return QStringLiteral("%1.5").arg((i * 37) % 45 - 20); } },
        { "datetime", "(k datetime(6) primary key, n varchar(20))",
          [](int i) {
              return QStringLiteral("'2024-01-01 00:00:00' + interval %1 microsecond")
                  .arg(qint64((i * 29) % 45) * 1234567);
          } },
        { "bytes", "(k varbinary(4) primary key, n varchar(20))",
          [](int i) { return QStringLiteral("unhex('%1')").arg((i * 83) % 256 + 1, 2, 16, QChar(u'0')); } },
        { "caseblind", "(k varchar(8) collate utf8mb4_general_ci primary key, n varchar(20))",
          [](int i) {
              return QStringLiteral("'%1%2'").arg(i % 2 ? u'a' : u'B').arg(i, 2, 10, QChar(u'0'));
          } },
        { "nopad", "(k varchar(16) collate utf8mb4_nopad_bin primary key, n varchar(20))",
          [](int i) { return QStringLiteral("'%1'").arg(QString(i % 9 + 1, u'x') + QString(i / 9, u' ')); } },
        { "twocolumns", "(k int, k2 varchar(8), n varchar(20), primary key (k, k2))",
          [](int i) { return QStringLiteral("%1, 'x%2'").arg(i % 3).arg(44 - i); } },
    };
    setKeyPagingRows(QStringLiteral("10"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList rows;
        for (int i = 0; i < 45; ++i)
            rows << QStringLiteral("(%1, 'row %2')").arg(c.key(i)).arg(i);
        const bool twoColumns = QByteArray(c.name) == "twocolumns";
        ASSERT_TRUE(recreate("kinds", c.definition, { rows.join(", ") }));
        ASSERT_TRUE(m_sandbox->exec({ "analyze table nav_t.kinds" }));
        openNavigator();
        ASSERT_TRUE(openTable("kinds"));
        const int n = twoColumns ? 2 : 1;
        const QString order = twoColumns ? "k, k2" : "k";
        EXPECT_EQ(walkPages(n), serverColumn("select n from kinds order by " + order));

        m_nav->navBegin();
        m_nav->navNext();
        ASSERT_EQ(gridRows(), 20);
        const QString shown = cell(7, n);
        QWidget *editor = openEditor(7, n);
        ASSERT_TRUE(qobject_cast<QLineEdit *>(editor));
        qobject_cast<QLineEdit *>(editor)->selectAll();
        QTest::keyClicks(editor, "edited");
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_EQ(text("statusText"), "Status: Idle.");
        EXPECT_EQ(serverColumn("select n from kinds where n = 'edited' or n = '" + shown + "'"),
                  QStringList { "edited" });
        EXPECT_EQ(serverColumn("select n from kinds order by " + order).value(27), "edited");
        // Paged by key indeed: counted once, so a row another client took away stays counted.
        ASSERT_TRUE(m_sandbox->exec({ "delete from nav_t.kinds where n = 'edited'" }));
        m_nav->navBegin();
        EXPECT_EQ(text("resultsTotalText"), "45");
        delete m_nav.data();
    }
}
