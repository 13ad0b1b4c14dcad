// The DBA panel's long server lists as a user works them: a filter box, a header click that sorts
// the rows, and the actions on the selected row still reaching that row.
#include "DbaPanelFixture.h"

#include "grid/GridView.h"
#include "mysql/Connection.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

namespace veldry::test {

namespace {

QStringList shownValues(QTableView *list, int column)
{
    QStringList texts;
    for (int r = 0; r < list->model()->rowCount(); ++r) {
        if (!list->isRowHidden(r))
            texts << list->model()->index(r, column).data().toString();
    }
    return texts;
}

// The session still answers (the result read, so the next statement is in step).
bool alive(mysql::Connection &c)
{
    return c.query("select 1") && c.storeResult().has_value();
}

void clickHeader(QTableView *list, int section)
{
    QHeaderView *header = list->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
}

} // namespace

TEST_F(DbaPanelTest, TheVariablesFilterShowsTheMatchingRowsFromTheTop)
{
    clickRow("serverList", 0);
    clickRow("databaseList", 2);
    QTableView *vars = list("sVarList");
    auto *filter = panel()->findChild<QLineEdit *>("sVarListFilter");
    ASSERT_TRUE(filter);
    ASSERT_GT(vars->model()->rowCount(), 100);
    vars->scrollToBottom();
    ASSERT_GT(vars->verticalScrollBar()->value(), 0);

    filter->setFocus();
    QTest::keyClicks(filter, "MAX_CONNECT");
    const QStringList names = shownValues(vars, 0);
    EXPECT_TRUE(names.contains("max_connections"));
    EXPECT_TRUE(names.contains("max_connect_errors"));
    for (const QString &name : names)
        EXPECT_TRUE(name.contains("max_connect", Qt::CaseInsensitive)) << name.toStdString();
    EXPECT_EQ(vars->verticalScrollBar()->value(), 0);

    // The list read again keeps the filter.
    QMetaObject::invokeMethod(panel(), "viewServerVariablesList");
    EXPECT_EQ(shownValues(vars, 0), names);
    filter->clear();
    EXPECT_EQ(shownValues(vars, 0).size(), vars->model()->rowCount());
    for (const char *name : { "pcListFilter", "sStatusListFilter" })
        EXPECT_TRUE(panel()->findChild<QLineEdit *>(name)) << name;
}

TEST_F(DbaPanelTest, KillReachesTheThreadOfTheRowChosenInASortedAndFilteredList)
{
    mysql::Connection victim, bystander;
    ASSERT_TRUE(victim.connect(m_sandbox->rootParams()));
    ASSERT_TRUE(bystander.connect(m_sandbox->rootParams()));
    const QString id = QString::number(victim.threadId());
    clickRow("serverList", 0);
    clickRow("databaseList", 0);
    QTableView *pc = list("pcList");

    // Ids descending: the rows move in the list and in the grid the kill reads.
    clickHeader(pc, 0);
    clickHeader(pc, 0);
    const QStringList ids = shownValues(pc, 0);
    ASSERT_GT(ids.size(), 2);
    EXPECT_GT(ids.first().toLongLong(), ids.last().toLongLong());

    // A filter that hides the chosen row takes it out of the selection: Kill does nothing.
    ASSERT_TRUE(clickValue("pcList", id, 0));
    auto *filter = panel()->findChild<QLineEdit *>("pcListFilter");
    ASSERT_TRUE(filter);
    filter->setText(QString::number(bystander.threadId()) + "-no-such-row");
    QTest::mouseClick(button("viewProcesslistDoKillButton"), Qt::LeftButton);
    EXPECT_TRUE(alive(victim));
    EXPECT_TRUE(alive(bystander));
    filter->clear();

    // The refill after the kill keeps the order.
    ASSERT_TRUE(clickValue("pcList", id, 0));
    QTest::mouseClick(button("viewProcesslistDoKillButton"), Qt::LeftButton);
    for (int i = 0; i < 20 && shownValues(pc, 0).contains(id); ++i) {
        QTest::qWait(100);
        QMetaObject::invokeMethod(panel(), "viewProcesslist");
    }
    EXPECT_FALSE(shownValues(pc, 0).contains(id));
    EXPECT_FALSE(alive(victim));
    EXPECT_TRUE(alive(bystander));
    const QStringList after = shownValues(pc, 0);
    EXPECT_GT(after.first().toLongLong(), after.last().toLongLong());
}

} // namespace veldry::test
