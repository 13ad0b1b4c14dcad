// Index creation and the drops of tables and databases, through the navigator's sheets, against
// the sandbox.
#include "NavigatorFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QTest>

using namespace veldry;
using namespace veldry::test;

namespace {

// The tests open a sheet through the navigator's menu methods, answer it with clicks or keys, then
// compare two things: what the window shows and what the server itself reports through m_sandbox.
// Asking the server separately catches a window that only looks right. Statuses that are soon
// overwritten are caught by an event filter on the status label.
class StructureCommandsTest : public NavigatorTest
{
protected:
    // Finds a sheet whether or not it is open, so the tests ask isVisible() to tell the two apart.
    QDialog *sheet(const char *name) const
    {
        auto *dialog = m_nav->findChild<QDialog *>(QString::fromLatin1(name));
        EXPECT_TRUE(dialog) << name;
        return dialog;
    }
    void click(const char *name) { QTest::mouseClick(button(name), Qt::LeftButton); }
    // Rows count from 0 in the field list and are added to the selection in the given order. For a
    // table (id, name, note), { 2, 1 } picks note first and then name.
    void selectFields(const QList<int> &rows)
    {
        QAbstractItemView *fields = list("rowList");
        fields->clearSelection();
        for (int r : rows)
            fields->selectionModel()->select(fields->model()->index(r, 0),
                                             QItemSelectionModel::Select);
    }
    // The statuses the window drew, in order (each status text is drawn at once).
    QStringList recordStatuses()
    {
        // Starts a new recording. The watcher keeps appending to this same list, so calling this
        // just before an action leaves the statuses drawn from then on.
        m_statuses.clear();
        return m_statuses;
    }
    // Call it after the window is shown and before the action of interest. The filter is installed
    // before its pointers are set, which works because no event is handled in between.
    void watchStatus()
    {
        auto *label = m_nav->findChild<QLabel *>("statusText");
        ASSERT_TRUE(label);
        label->installEventFilter(&m_watcher);
        m_watcher.statuses = &m_statuses;
        m_watcher.label = label;
    }

    // Records the label's text at the moment it is painted, which also catches a status that is
    // replaced before the action returns.
    struct Watcher : QObject
    {
        QStringList *statuses = nullptr;
        QLabel *label = nullptr;
        bool eventFilter(QObject *, QEvent *event) override
        {
            // A repaint of the same text is recorded once: painting A, A, B, A leaves A, B, A.
            if (event->type() == QEvent::Paint
                && (statuses->isEmpty() || statuses->last() != label->text()))
                statuses->append(label->text());
            // False lets the event go on to the label, which still has to paint itself.
            return false;
        }
    } m_watcher;
    QStringList m_statuses;
};

// Sums an index up in one string, such as "0 BTREE name,note". The statistics table has a row for
// each indexed column, so min() reduces the values those rows share and group_concat() lists the
// columns by their position in the index. The names are pasted into the SQL as they are, so they
// must be plain.
QString indexColumns(const Sandbox &sb, const QString &table, const QString &index)
{
    return sb.scalar("select concat(min(non_unique), ' ', min(index_type), ' ',"
                     " group_concat(column_name order by seq_in_index))"
                     " from information_schema.statistics where table_schema='nav_t' and"
                     " table_name='"
                     + table + "' and index_name='" + index + "'");
}

} // namespace

TEST_F(StructureCommandsTest, IndexOverTheSelectedFieldsInListOrder)
{
    struct Case
    {
        QString option;
        QString expected; // non_unique, type, columns
    } cases[] = {
        { "Unique", "0 BTREE name,note" },
        { "Fulltext", "1 FULLTEXT name,note" },
        { "Index", "1 BTREE name,note" },
    };
    ASSERT_TRUE(recreate("indexed", "(id int primary key, name varchar(20), note varchar(40))",
                         { "(1,'a','x'),(2,'b','y')" }));
    openNavigator();
    // Needed for more than looks: a hidden window gets no paint events, so no status would be
    // recorded, and its sheets are checked for being visible.
    m_nav->show();
    ASSERT_TRUE(openTable("indexed"));
    watchStatus();

    // No field selected: the notice, and nothing sent.
    m_nav->menuCreateIndex();
    ASSERT_TRUE(sheet("createIndexErrorWindow")->isVisible());
    EXPECT_FALSE(sheet("createIndexWindow")->isVisible());
    click("createIndexErrorDismiss");
    EXPECT_FALSE(sheet("createIndexErrorWindow")->isVisible());

    auto *name = m_nav->findChild<QLineEdit *>("createIndexName");
    auto *options = m_nav->findChild<QComboBox *>("createIndexOptions");
    ASSERT_TRUE(name && options);
    for (const Case &c : cases) {
        // Gives ix_unique, ix_fulltext and ix_index. The first is used again below as a name that
        // is already taken.
        const QString ix = "ix_" + c.option.toLower();
        // Stale text put in on purpose, to show that opening the sheet empties the field. The
        // typed name would otherwise be added to it.
        name->setText("left over");
        selectFields({ 2, 1 }); // chosen from the bottom up: the list's order counts
        m_nav->menuCreateIndex();
        ASSERT_TRUE(sheet("createIndexWindow")->isVisible()) << c.option.toStdString();
        EXPECT_EQ(name->text(), "");
        QTest::keyClicks(name, ix);
        options->setCurrentIndex(options->findText(c.option));
        // findText() gives -1 for an option that is not there, which would leave the box without a
        // choice.
        ASSERT_GE(options->currentIndex(), 0);
        // Recording starts once the sheet is open, so the list holds what the Create click caused.
        recordStatuses();
        click("createIndexCreate");
        EXPECT_FALSE(sheet("createIndexWindow")->isVisible());
        EXPECT_EQ(indexColumns(*m_sandbox, "indexed", ix), c.expected) << c.option.toStdString();
        // "Processing index..." first; nothing is read afterwards.
        EXPECT_TRUE(m_statuses.contains("Processing index..."))
            << m_statuses.join('|').toStdString();
        EXPECT_EQ(text("statusText"), "Status: Idle.");
    }

    // An empty name never reaches the server: the notice instead.
    selectFields({ 1 });
    m_nav->menuCreateIndex();
    recordStatuses();
    click("createIndexCreate");
    EXPECT_TRUE(sheet("createIndexErrorWindow")->isVisible());
    // After a reset even a repaint of the old text would be recorded, so an empty list means the
    // label was not painted at all.
    EXPECT_TRUE(m_statuses.isEmpty()) << m_statuses.join('|').toStdString();
    click("createIndexErrorDismiss");

    // A name the server refuses (it exists) shows the server's error.
    selectFields({ 1 });
    m_nav->menuCreateIndex();
    // The first case of the loop has created this index, so the server rejects the duplicate.
    QTest::keyClicks(name, "ix_unique");
    click("createIndexCreate");
    EXPECT_TRUE(text("statusText").startsWith("ERROR: ")) << text("statusText").toStdString();
}

TEST_F(StructureCommandsTest, DroppingATableDropsOnlyItAndReadsTheTablesAgain)
{
    // The doubled backquote stands for one inside a quoted name, so the third table is called
    // odd`; name. Both databases have a gone_t, which is what lets the test tell which of the two
    // was dropped.
    ASSERT_TRUE(m_sandbox->exec({ "drop database if exists nav_drop", "create database nav_drop",
                                  "create table nav_drop.keep_t (x int)",
                                  "create table nav_drop.gone_t (x int)",
                                  "create table nav_drop.`odd``; name` (x int)",
                                  "drop database if exists nav_drop2", "create database nav_drop2",
                                  "create table nav_drop2.gone_t (x int)" }));
    // Counts gone_t alone, so the answer is "1" while it exists in that database and "0" once it
    // is dropped.
    const auto tableCount = [this](const char *database) {
        return m_sandbox->scalar(QStringLiteral("select count(*) from information_schema.tables "
                                                "where table_schema='%1' and table_name='gone_t'")
                                     .arg(QLatin1String(database)));
    };
    openNavigator();
    m_nav->show();
    selectRow("serverList", 0);
    ASSERT_TRUE(select("databaseList", "nav_drop"));
    ASSERT_TRUE(select("tableList", "gone_t"));

    // The question, and what it is about; Cancel and Escape keep everything.
    m_nav->menuDropTable();
    ASSERT_TRUE(sheet("dropTableWindow")->isVisible());
    EXPECT_EQ(text("dropTableMessage"),
              "Do you really want to drop the selected Table? This Operation cannot be undone.");
    EXPECT_EQ(text("dropTableTBName"), "gone_t");
    EXPECT_EQ(text("dropTableDBName"), "nav_drop");
    EXPECT_EQ(text("dropTableServerName"), "Sandbox");
    EXPECT_FALSE(sheet("dropDBWindow")->isVisible());
    click("dropTableCancel");
    EXPECT_FALSE(sheet("dropTableWindow")->isVisible());
    EXPECT_TRUE(listValues("tableList").contains("gone_t"));
    m_nav->menuDropTable();
    QTest::keyClick(sheet("dropTableWindow"), Qt::Key_Escape);
    EXPECT_FALSE(sheet("dropTableWindow")->isVisible());
    EXPECT_EQ(tableCount("nav_drop"), "1");

    // Drop is the default, and it drops what the sheet named, even when the lists have moved on
    // to a table of the same name in another database meanwhile.
    m_nav->menuDropTable();
    // Taken before the lists move on, so that Return goes to the button that had the focus when
    // the sheet opened.
    QWidget *focused = sheet("dropTableWindow")->focusWidget();
    EXPECT_EQ(focused, button("dropTableDoDrop"));
    ASSERT_TRUE(select("databaseList", "nav_drop2"));
    ASSERT_TRUE(select("tableList", "gone_t"));
    QTest::keyClick(focused ? focused : sheet("dropTableWindow"), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(sheet("dropTableWindow")->isVisible());
    // The sheet was opened for nav_drop while the lists now stand on nav_drop2, so the drop must
    // use the names kept by the sheet and not the current selection.
    EXPECT_EQ(tableCount("nav_drop"), "0");
    EXPECT_EQ(tableCount("nav_drop2"), "1");
    ASSERT_TRUE(m_sandbox->exec({ "drop database nav_drop2" }));
    // A confirmation without an open sheet drops nothing.
    m_nav->dropTableDoDrop();
    // Three tables were created and gone_t was dropped, which leaves two.
    EXPECT_EQ(m_sandbox->scalar("select count(*) from information_schema.tables"
                                " where table_schema='nav_drop'"),
              "2");

    ASSERT_TRUE(select("databaseList", "nav_drop"));
    EXPECT_EQ(listValues("tableList"), (QStringList { "keep_t", "odd`; name" }));
    ASSERT_TRUE(select("tableList", "keep_t"));
    m_nav->menuDropTable();
    click("dropTableDoDrop");
    EXPECT_EQ(listValues("tableList"), (QStringList { "odd`; name" }));
    // With its table gone, nothing may stay selected, and the fields and rows shown for it have to
    // go as well.
    EXPECT_TRUE(list("tableList")->selectionModel()->selectedRows().isEmpty());
    EXPECT_TRUE(listValues("rowList").isEmpty());
    EXPECT_EQ(gridRows(), 0);
    EXPECT_EQ(m_sandbox->scalar("select count(*) from information_schema.schemata"
                                " where schema_name='nav_drop'"),
              "1");

    // A name with a backquote is one name.
    ASSERT_TRUE(m_sandbox->exec({ "create table nav_drop.keep_t (x int)" }));
    ASSERT_TRUE(select("tableList", "odd`; name"));
    m_nav->menuDropTable();
    click("dropTableDoDrop");
    // The dropped name is gone and keep_t, unknown to the window until now, has appeared, so the
    // list came from the server and was not just shortened by a row.
    EXPECT_EQ(listValues("tableList"), QStringList { "keep_t" });

    // Dropped meanwhile by another client: the server's error, then the list read again.
    ASSERT_TRUE(select("tableList", "keep_t"));
    ASSERT_TRUE(m_sandbox->exec({ "drop table nav_drop.keep_t" }));
    watchStatus();
    m_nav->menuDropTable();
    recordStatuses();
    click("dropTableDoDrop");
    // The error is soon replaced by the status of reading the tables again, so it is looked for
    // among the recorded texts and not in the label.
    bool errorShown = false;
    for (const QString &s : m_statuses)
        errorShown = errorShown || s.startsWith("ERROR: ");
    EXPECT_TRUE(errorShown) << m_statuses.join('|').toStdString();
    EXPECT_TRUE(text("statusText").startsWith("Accessing Server "));
    // The failed drop still leads to a fresh list, and nav_drop has no table left by now.
    EXPECT_TRUE(listValues("tableList").isEmpty());
}

TEST_F(StructureCommandsTest, DroppingADatabaseReadsTheDatabasesAgain)
{
    ASSERT_TRUE(
        m_sandbox->exec({ "drop database if exists nav_dropdb", "create database nav_dropdb",
                          "create table nav_dropdb.t (x int)" }));
    openNavigator();
    m_nav->show();
    // Nothing selected: nothing asked.
    m_nav->menuDropTable();
    EXPECT_FALSE(sheet("dropTableWindow")->isVisible());
    EXPECT_FALSE(sheet("dropDBWindow")->isVisible());

    selectRow("serverList", 0);
    // No table is selected after this, so the next menu call is about the database.
    ASSERT_TRUE(select("databaseList", "nav_dropdb"));
    m_nav->menuDropTable();
    ASSERT_TRUE(sheet("dropDBWindow")->isVisible());
    EXPECT_EQ(text("dropDBMessage"),
              "Do you really want to drop the selected Database? This Operation cannot be undone.");
    EXPECT_EQ(text("dropDBName"), "nav_dropdb");
    EXPECT_EQ(text("dropDBServerName"), "Sandbox");
    // The drop button has the focus when the sheet opens, as in the table sheet, so Return
    // confirms.
    EXPECT_EQ(sheet("dropDBWindow")->focusWidget(), button("dropDBDoDrop"));
    click("dropDBCancel");
    EXPECT_FALSE(sheet("dropDBWindow")->isVisible());
    EXPECT_TRUE(listValues("databaseList").contains("nav_dropdb"));

    m_nav->menuDropTable();
    click("dropDBDoDrop");
    EXPECT_FALSE(listValues("databaseList").contains("nav_dropdb"));
    // Another database is still listed, so the list was read again and not merely emptied.
    EXPECT_TRUE(listValues("databaseList").contains("nav_t"));
    EXPECT_TRUE(listValues("tableList").isEmpty());
    EXPECT_EQ(m_sandbox->scalar("select count(*) from information_schema.schemata"
                                " where schema_name='nav_dropdb'"),
              "0");
}
