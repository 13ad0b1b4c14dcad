// The navigator's browse lists, result grid, paging and field definitions, against the sandbox.
#include "NavigatorFixture.h"

#include "launch/AppLauncher.h"
#include "prefs/PreferencesStore.h"
#include "shell/ManagerContext.h"
#include "db/ServerList.h"
#include "shell/ToolRegistry.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QFile>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>

using namespace veldry;
using namespace veldry::test;
using manager::ManagerContext;
using manager::ResultGrid;

namespace {

// Reads a column title through the view's model, so it works for plain item views as well as
// tables. Passing another role fetches extra data that the model keeps on the same section.
QVariant header(QAbstractItemView *view, int section, int role = Qt::DisplayRole)
{
    return view->model()->headerData(section, Qt::Horizontal, role);
}

// The server keeps this counter running for as long as the statistics last, so a single reading
// says little. Callers take one reading before a step and subtract it from a later one.
int userConnections(const Sandbox &sb, const QString &user)
{
    return sb
        .scalar("select total_connections from information_schema.user_statistics where user='"
                + user + "'")
        .toInt();
}

} // namespace

// Walks down server, database and table in that order, since each choice fills the next list.
// After that it checks which selections wipe the paging texts and which are refused.
TEST_F(NavigatorTest, OpensWithNothingSelectedAndDrillsDown)
{
    openNavigator();
    EXPECT_EQ(listValues("serverList"), (QStringList { "Sandbox", "Wrong Password" }));
    EXPECT_TRUE(listValues("databaseList").isEmpty());
    EXPECT_EQ(text("resultsRowsText"), "-");
    EXPECT_EQ(text("resultsTotalText"), "-");

    selectRow("serverList", 0);
    EXPECT_TRUE(listValues("databaseList").contains("nav_t"));
    EXPECT_TRUE(text("statusText")
                    .startsWith("Accessing Server " + m_sandbox->host + ":" + m_sandbox->port
                                + " with user root"));
    ASSERT_TRUE(select("databaseList", "nav_t"));
    EXPECT_TRUE(listValues("tableList").contains("people"));
    ASSERT_TRUE(select("tableList", "people"));

    EXPECT_EQ(listValues("rowList"), (QStringList { "id", "name" }));
    EXPECT_EQ(text("resultsTotalText"), "45");
    // The text gives offset and offset plus page size, counted from 0, so rows 1 to 20 read as
    // "0-20".
    EXPECT_EQ(text("resultsRowsText"), "0-20");
    EXPECT_EQ(gridRows(), 20);
    EXPECT_EQ(cell(0, 0), "1");
    EXPECT_EQ(cell(19, 1), "person 20");
    QAbstractItemView *grid = list("resultsList");
    EXPECT_EQ(header(grid, 1).toString(), "name");
    // Beside its title, each checked section carries a second value under a custom role; for
    // section 1 that is the text "1".
    EXPECT_EQ(header(grid, 1, Qt::UserRole + 1).toString(), "1");
    EXPECT_EQ(list("schemaList")->model()->rowCount(), 2);
    EXPECT_EQ(m_nav->filterSettings().rowCount(), 2);

    // Clicking a row of the grid, or of the filter grid, resets the paging texts.
    selectRow("resultsList", 3);
    EXPECT_EQ(text("resultsRowsText"), "-");
    EXPECT_EQ(text("resultsTotalText"), "-");
    // Reads the first page again and so fills both texts, otherwise the filter grid check below
    // would start from dashes and prove nothing.
    m_nav->navBegin();
    ASSERT_EQ(text("resultsRowsText"), "0-20");
    selectRow("filterList", 1);
    EXPECT_EQ(text("resultsRowsText"), "-");
    EXPECT_EQ(text("resultsTotalText"), "-");

    // While a row is added, the filter grid's selection is held as every other list's.
    m_nav->addRecord();
    // Row 1 was chosen above, so finding row 1 still selected afterwards shows that this attempt
    // to move to row 0 was turned back.
    selectRow("filterList", 0);
    EXPECT_EQ(list("filterList")->selectionModel()->selectedRows().value(0).row(), 1);
    m_nav->addRecordCancel();
}

// Counts logins on the server itself, using an account that nothing else in the test logs in with.
// The difference between two readings is then the navigator's own cost.
TEST_F(NavigatorTest, SelectingATableCostsFiveConnectionsAndAPageChangeOne)
{
    // Statistics have to be switched on before the account connects, or its logins would not be
    // counted. Dropping the user first lets the test run again on a sandbox that still has it.
    ASSERT_TRUE(m_sandbox->exec({ "set global userstat=1", "drop user if exists 'nav_count'@'%'",
                                  "create user 'nav_count'@'%' identified by 'nav-count-pw'",
                                  "grant all on nav_t.* to 'nav_count'@'%'" }));
    // The entry must be saved before the navigator opens, because an open navigator shows the list
    // as it was when loaded.
    manager::ServerList servers = manager::ServerList::loadShared();
    servers.add({ m_sandbox->host, "nav_count", "nav-count-pw", "Counted", m_sandbox->port });
    ASSERT_TRUE(servers.save(ManagerContext::preferences(), ManagerContext::credentials()).ok());
    openNavigator();
    ASSERT_TRUE(select("serverList", "Counted"));
    ASSERT_TRUE(select("databaseList", "nav_t"));
    // Read only after the server and database are chosen, so the connections those two steps make
    // stay out of the difference.
    const int before = userConnections(*m_sandbox, "nav_count");
    ASSERT_TRUE(select("tableList", "people"));
    EXPECT_EQ(userConnections(*m_sandbox, "nav_count") - before, 5);
    // A page change costs one: the page and the count on the same connection.
    m_nav->navNext();
    // Still measured from the same starting point: 5 for the table plus 1 for the page gives 6.
    EXPECT_EQ(userConnections(*m_sandbox, "nav_count") - before, 6);
}

TEST_F(NavigatorTest, WrongPasswordClearsTheLists)
{
    openNavigator();
    ASSERT_TRUE(openTable("people"));
    // Makes sure there is something to clear, so that the zero counts below mean the failed login
    // emptied the lists.
    ASSERT_EQ(gridRows(), 20);

    // Row 1 is the "Wrong Password" entry, as the order of the server list in the first test
    // shows.
    selectRow("serverList", 1);
    EXPECT_EQ(text("statusText"), "Login failed. Check preferences.");
    for (const char *name : { "databaseList", "tableList", "rowList", "resultsList", "schemaList" })
        EXPECT_EQ(list(name)->model()->rowCount(), 0) << name;
    EXPECT_EQ(text("resultsRowsText"), "-");
    EXPECT_EQ(text("resultsTotalText"), "-");
    // The filter grid keeps its content until another table is chosen.
    EXPECT_EQ(m_nav->filterSettings().rowCount(), 2);
}

TEST_F(NavigatorTest, ChangingTableOrDatabaseSwitchesTheFilterOff)
{
    ASSERT_TRUE(m_sandbox->exec({ "create database if not exists nav_other",
                                  "create table if not exists nav_other.t (x int)" }));
    openNavigator();
    ASSERT_TRUE(openTable("people"));
    auto *filterActive = m_nav->findChild<QCheckBox *>("filterActiveButton");
    ASSERT_TRUE(filterActive);
    // Another table: read unfiltered from its first page, the filter grid rebuilt, the switch off.
    filterActive->setChecked(true);
    // Moves the offset away from 0, so the check for 0 after the table change shows a real reset.
    m_nav->navNext();
    ASSERT_TRUE(select("tableList", "empty_t"));
    EXPECT_FALSE(filterActive->isChecked());
    // The arguments are column first, then row: column 1 holds the field name, and row 1 is the
    // second field of the new table.
    EXPECT_EQ(m_nav->filterSettings().value(1, 1), "label");
    EXPECT_EQ(m_nav->viewStartPosition(), 0);

    filterActive->setChecked(true);
    ASSERT_TRUE(select("databaseList", "nav_other"));
    EXPECT_EQ(listValues("tableList"), QStringList { "t" });
    // The new database's only table is listed but not chosen, which is why the field list and the
    // grid below are empty.
    EXPECT_EQ(list("tableList")->selectionModel()->selectedRows().size(), 0);
    EXPECT_TRUE(listValues("rowList").isEmpty());
    EXPECT_EQ(gridRows(), 0);
    EXPECT_FALSE(filterActive->isChecked());
    EXPECT_FALSE(m_nav->findChild<QWidget *>("filterWindow")->isVisible());
}

// With 45 rows and pages of 20, the offset can leave the multiples of 20. Going to the end and
// stepping back from there shows how it is worked out and where it is held at 0.
TEST_F(NavigatorTest, PagingThroughFortyFiveRows)
{
    openNavigator();
    ASSERT_TRUE(openTable("people"));

    m_nav->navPrev(); // already on the first page
    EXPECT_EQ(m_nav->viewStartPosition(), 0);
    EXPECT_EQ(text("resultsRowsText"), "0-20");

    m_nav->navNext();
    EXPECT_EQ(text("resultsRowsText"), "20-40");
    EXPECT_EQ(cell(0, 0), "21");
    m_nav->navNext();
    // The upper figure is the offset plus the page size, not the last row present: this page holds
    // only the 5 rows from 41 to 45.
    EXPECT_EQ(text("resultsRowsText"), "40-60");
    EXPECT_EQ(gridRows(), 5);
    // Stepping forward is not stopped at the last row; the offset goes on to 60 and the page is
    // simply empty.
    m_nav->navNext();
    EXPECT_EQ(text("resultsRowsText"), "60-80");
    EXPECT_EQ(gridRows(), 0);
    EXPECT_EQ(text("resultsTotalText"), "45");

    // The end is a full page that finishes on the last row, so the offset is 45 - 20 = 25, and the
    // first id shown is 26.
    m_nav->navEnd();
    EXPECT_EQ(text("resultsRowsText"), "25-45");
    ASSERT_EQ(gridRows(), 20);
    EXPECT_EQ(cell(0, 0), "26");
    EXPECT_EQ(cell(19, 0), "45");

    m_nav->navPrev();
    EXPECT_EQ(text("resultsRowsText"), "5-25");
    // From 5 a whole step back would give -15, so the offset is held at 0.
    m_nav->navPrev();
    EXPECT_EQ(text("resultsRowsText"), "0-20");
    m_nav->navNext();
    m_nav->navBegin();
    EXPECT_EQ(text("resultsRowsText"), "0-20");
    EXPECT_EQ(cell(0, 0), "1");

    // Selecting the table again starts from the first page.
    m_nav->navEnd();
    ASSERT_TRUE(select("tableList", "empty_t"));
    ASSERT_TRUE(select("tableList", "people"));
    EXPECT_EQ(m_nav->viewStartPosition(), 0);
}

// The preference is read at each move, not once when the navigator opens. Each block changes it
// and then checks both the range text and the offset.
TEST_F(NavigatorTest, PageSizeComesFromThePreferenceEachTime)
{
    openNavigator();
    ASSERT_TRUE(openTable("people"));
    setPageSize("7");
    // The page on screen was read with 20 rows, yet the step uses the new size: 0 + 7 = 7, so the
    // first id is 8.
    m_nav->navNext();
    EXPECT_EQ(text("resultsRowsText"), "7-14");
    EXPECT_EQ(gridRows(), 7);
    EXPECT_EQ(cell(0, 0), "8");
    // Not a number: pages are empty and the offset stays.
    setPageSize("lots");
    // A size of 0 makes the step 0 too, so the offset stays at 7 and the range reads "7-7".
    m_nav->navNext();
    EXPECT_EQ(text("resultsRowsText"), "7-7");
    EXPECT_EQ(gridRows(), 0);
    m_nav->navPrev();
    EXPECT_EQ(m_nav->viewStartPosition(), 7);
    // Below 0 reads as 0 as well, not as a range running backwards.
    setPageSize("-5");
    m_nav->navNext();
    EXPECT_EQ(text("resultsRowsText"), "7-7");
    EXPECT_EQ(gridRows(), 0);
    // If -5 were used as it stands, stepping back would move forward, to 7 + 5 = 12.
    m_nav->navPrev();
    EXPECT_EQ(m_nav->viewStartPosition(), 7);
    // A new table starts from offset 0 while the page size still counts as 0, hence "0-0".
    ASSERT_TRUE(select("tableList", "empty_t"));
    EXPECT_EQ(text("resultsRowsText"), "0-0");
}

TEST_F(NavigatorTest, NavEndOnAnEmptyTableDoesNothing)
{
    openNavigator();
    ASSERT_TRUE(openTable("empty_t"));
    EXPECT_EQ(text("resultsTotalText"), "0");
    EXPECT_EQ(text("resultsRowsText"), "0-20");
    // The usual sum would give 0 - 20 = -20 here; the offset must not go below 0, and the range
    // text stays as it was.
    m_nav->navEnd();
    EXPECT_EQ(m_nav->viewStartPosition(), 0);
    EXPECT_EQ(text("resultsRowsText"), "0-20");
    // The columns are there even without rows, and so are the definitions.
    EXPECT_EQ(list("resultsList")->model()->columnCount(), 2);
    EXPECT_EQ(list("schemaList")->model()->rowCount(), 2);
}

// A column is as wide as the longer of its title and its longest value, at 8 points a character.
// Each column of the table covers one case of that comparison.
TEST_F(NavigatorTest, ColumnWidthsFollowHeaderOrLongestValue)
{
    ASSERT_TRUE(recreate("widths",
                         "(id int primary key, allnull varchar(30), equal4 varchar(9),"
                         " longheadername int, shortest varchar(30))",
                         { "(1, null, 'abcdef', 5, 'x'), (22, null, 'ab', 7, 'y')" }));
    openNavigator();
    ASSERT_TRUE(openTable("widths"));
    auto *grid = qobject_cast<QTableView *>(list("resultsList"));
    ASSERT_TRUE(grid);
    // A point is 1/72 inch, so at 96 dots per inch this is about 1.33 and a two-character column
    // comes to 16 points, or 21 pixels.
    const qreal pixelsPerPoint = grid->logicalDpiX() / 72.0;
    QHeaderView *h = grid->horizontalHeader();
    // Never narrower than the header can draw a section.
    auto points = [&](int characters) {
        return std::max(qRound(8 * characters * pixelsPerPoint), h->minimumSectionSize());
    };
    EXPECT_EQ(h->sectionSize(0), points(2)); // "id" and "22": equal, follows the values
    EXPECT_EQ(h->sectionSize(1), points(7)); // all NULL: the header "allnull"
    EXPECT_EQ(h->sectionSize(2), points(6)); // values longer than "equal4"
    EXPECT_EQ(h->sectionSize(3), points(14)); // header longer than every value
    // NULL shows as a grey "NULL"; an edit of it starts from the empty text.
    EXPECT_EQ(cell(0, 1), "NULL");
    // The grey word is for display only. Were it handed to the editor, confirming an untouched
    // cell could store the four letters in place of a NULL.
    EXPECT_EQ(grid->model()->index(0, 1).data(Qt::EditRole).toString(), "");
    // The last column is fitted to the remaining width, never narrower than computed.
    int others = 0;
    for (int k = 0; k < 4; ++k)
        others += h->sectionSize(k);
    // The title "shortest" has 8 characters against 1 in the values, so 8 is the least width; any
    // room left in the viewport is added to it.
    EXPECT_EQ(h->sectionSize(4), std::max(points(8), grid->viewport()->width() - others));
}

// Definitions are stored one row per field and read as value(column, row). Columns 0 to 7 hold the
// primary key flag, name, type, length, nullability, key mark, default and extra attribute.
TEST_F(NavigatorTest, FieldDefinitionsShowKeyNullDefaultAndAutoIncrement)
{
    ASSERT_TRUE(recreate("defs",
                         "(id int auto_increment primary key, name varchar(40),"
                         " code char(3) not null default 'abc', unique key (code))"));
    ASSERT_TRUE(recreate("pairs", "(a int, b varchar(10), v varchar(20), primary key (a, b))"));
    openNavigator();
    ASSERT_TRUE(openTable("defs"));
    const ResultGrid &d = m_nav->fieldDefinitions();
    ASSERT_EQ(d.rowCount(), 3);
    // Column 3, the length, is left out here and compared as a number below.
    const QStringList id { d.value(0, 0), d.value(1, 0), d.value(2, 0), d.value(4, 0),
                           d.value(5, 0), d.value(6, 0), d.value(7, 0) };
    EXPECT_EQ(id, (QStringList { "1", "id", "int(11)", "NOT NULL", "KEY", "", "AUTO INCREMENT" }));
    EXPECT_EQ(d.value(3, 0).toInt(), 11);
    const QStringList name { d.value(0, 1), d.value(1, 1), d.value(2, 1), d.value(4, 1),
                             d.value(5, 1), d.value(6, 1), d.value(7, 1) };
    EXPECT_EQ(name, (QStringList { "", "name", "varchar(40)", "NULL", "", "", "" }));
    EXPECT_EQ(d.value(6, 2), "abc");
    // A unique key earns the same mark as the primary key of row 0, so this column alone does not
    // tell the two apart.
    EXPECT_EQ(d.value(5, 2), "KEY");
    // The key flag is drawn as a check box.
    QAbstractItemModel *schema = list("schemaList")->model();
    EXPECT_EQ(schema->index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(schema->index(1, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_FALSE(schema->flags(schema->index(1, 1)) & Qt::ItemIsEditable);

    ASSERT_TRUE(select("tableList", "pairs")); // empty, with a two-field key
    const ResultGrid &p = m_nav->fieldDefinitions();
    ASSERT_EQ(p.rowCount(), 3);
    // Each field of a compound key carries the flag, so code that looks for the key must expect
    // more than one flagged row.
    EXPECT_EQ(p.value(0, 0), "1");
    EXPECT_EQ(p.value(0, 1), "1");
    EXPECT_EQ(p.value(0, 2), "");
}

// The server list is a copy taken at opening. Refreshing reads it again and keeps the chosen
// server, but drops the choices made below it.
TEST_F(NavigatorTest, RefreshShowsNewEntriesAndKeepsTheChosenServer)
{
    openNavigator();
    selectRow("serverList", 0);
    ASSERT_TRUE(select("databaseList", "nav_t"));
    manager::ServerList servers = manager::ServerList::loadShared();
    servers.add({ m_sandbox->host, "root", m_sandbox->password, "Added Later", m_sandbox->port });
    ASSERT_TRUE(servers.save(ManagerContext::preferences(), ManagerContext::credentials()).ok());
    EXPECT_EQ(listValues("serverList").size(), 2); // a snapshot until refreshed

    m_nav->menuRefresh();
    EXPECT_EQ(listValues("serverList"),
              (QStringList { "Sandbox", "Wrong Password", "Added Later" }));
    // The selection is checked by row; "Sandbox" keeps row 0 because the added entry goes to the
    // end.
    EXPECT_EQ(list("serverList")->selectionModel()->selectedRows().value(0).row(), 0);
    EXPECT_TRUE(listValues("databaseList").contains("nav_t"));
    EXPECT_TRUE(listValues("tableList").isEmpty()); // started again from the server level
}

// A tool can fail in two ways: its factory gives back nothing, or no factory is registered under
// its name. Both must end in the same message, while a tool that opens leaves the status alone.
TEST_F(NavigatorTest, LaunchCommandsReportToolsThatCannotLoad)
{
    manager::ToolRegistry::add("DBBackupController", [](const QString &) { return nullptr; });
    int consoles = 0;
    // Counting the calls shows that the menu command reached this factory exactly once, which the
    // status text alone could not.
    manager::ToolRegistry::add("CreateDBController", [&consoles](const QString &) -> QObject * {
        ++consoles;
        auto *w = new QMainWindow;
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    });
    openNavigator();
    const struct
    {
        const char *slot;
        QString message;
    } cases[] = {
        { "menuBackup", "Error Loading DBBackupController" },
        { "menuCreate", "Error Loading CreateTableController" },
        { "menuCreateTable", "Error Loading CreateTableController" },
        { "menuCreateUser", "Error Loading CreateUserController" },
    };
    for (const auto &c : cases) {
        // The slots are called by name, so the call returns false for a name that does not exist
        // and the test stops there.
        ASSERT_TRUE(QMetaObject::invokeMethod(m_nav, c.slot));
        EXPECT_EQ(text("statusText"), c.message) << c.slot;
    }
    // The console may be registered in the program that runs these tests; the error is expected
    // only when it is not.
    if (!manager::ToolRegistry::has("SQLConsoleController")) {
        m_nav->menuSQLConsole();
        EXPECT_EQ(text("statusText"), "Error Loading SQLConsoleController");
    }
    // A marker text shows whether the successful launch below writes to the status line at all.
    m_nav->findChild<QLabel *>("statusText")->setText("unchanged");
    m_nav->menuCreateDB();
    EXPECT_EQ(consoles, 1);
    EXPECT_EQ(text("statusText"), "unchanged");

    auto recorder = std::make_unique<launch::RecordingLauncher>();
    // The address is taken before ownership moves to the launcher; afterwards the local pointer is
    // empty, but the recorder itself stays where it is.
    auto *launched = &recorder->launched;
    launch::AppLauncher::setInstance(std::move(recorder));
    m_nav->menuViewLogs();
    EXPECT_EQ(*launched, QStringList { "Tollam Log Viewer" });
    // Takes the recorder out again so that later tests do not launch into it. The list must not be
    // read after this.
    launch::AppLauncher::setInstance(nullptr);
}

TEST_F(NavigatorTest, BecomingKeyEnablesCreateTableAndClosingSavesTheFrames)
{
    openNavigator();
    auto *bar = new QMenuBar;
    QMenu *schema = bar->addMenu("&Schema");
    QMenu *tables = schema->addMenu("Manage &Tables");
    QAction *createTable = tables->addAction("Create Table...");
    // Switched off first, so that finding it enabled later can only be the work of the call below.
    createTable->setEnabled(false);
    m_nav->setMenuBar(bar);
    // Called directly, so the check does not depend on the window system really activating the
    // window.
    m_nav->windowDidBecomeKey();
    EXPECT_TRUE(createTable->isEnabled());

    EXPECT_EQ(list("resultsList")->property("autosaveName").toString(), "Results");
    m_nav->resize(1150, 700);
    m_nav->close();
    auto &store = ManagerContext::preferences();
    store.synchronize();
    for (const char *frame :
         { "VeldryNavigatorWindow", "VeldryNavigatorFilter", "VeldryNavigatorBLOB" })
        EXPECT_FALSE(store.text(frame).isEmpty()) << frame;

    // The result grid goes by the name "Results", and its columns are not saved under it.
    EXPECT_FALSE(store.contains("Results"));
    // Looks at the keys in the file itself, since column settings could be stored under a longer
    // name that merely contains "Results".
    for (const QString &key : QJsonDocument::fromJson([&] {
                                  QFile f(store.filePath());
                                  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
                              }())
                                  .object()
                                  .keys())
        EXPECT_FALSE(key.contains("Results")) << key.toStdString();

    // The next navigator opens with the saved frame.
    prefs::PreferencesStore::resetShared();
    openNavigator();
    EXPECT_EQ(m_nav->size(), QSize(1150, 700));
}

TEST_F(NavigatorTest, CellsShowNullApartBinaryKeysAsHexAndCopyTheirBytes)
{
    // A binary key (the start of a PNG file), a nullable text and a number.
    ASSERT_TRUE(recreate("cells", "(k varbinary(16) primary key, t varchar(10) null, n int)",
                         { "(0x89504E470D0A1A0A, null, 5), (0x41, '', -12)" }));
    openNavigator();
    ASSERT_TRUE(openTable("cells"));
    ASSERT_EQ(gridRows(), 2);
    // The row is searched for by its shown key, so the test does not rely on the order in which
    // the server returns the two rows.
    const int png = rowShowing(0, "0x89504E470D0A1A0A");
    ASSERT_GE(png, 0);
    const int other = 1 - png;
    // The byte 0x41 is the letter A, while 0x89 cannot begin a UTF-8 character, so only the other
    // key has to be shown as hex.
    EXPECT_EQ(cell(other, 0), "A"); // valid UTF-8 stays text
    EXPECT_EQ(cell(png, 1), "NULL");
    EXPECT_EQ(cell(other, 1), "");
    QAbstractItemModel *model = list("resultsList")->model();
    EXPECT_EQ(model->index(png, 2).data(Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignRight | Qt::AlignVCenter));

    // A copy of the row writes the key's bytes as hex and the NULL as NULL.
    auto *grid = qobject_cast<QTableView *>(list("resultsList"));
    ASSERT_TRUE(grid);
    m_nav->show();
    // The key press is handled by the widget it is sent to, and the copy takes the selected rows,
    // so focus and selection come first.
    grid->setFocus();
    grid->selectRow(png);
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "k\tt\tn\n0x89504E470D0A1A0A\tNULL\t5\n");
    // The CSV form leaves a NULL field empty and ends lines with a carriage return and line feed,
    // whereas the plain text writes NULL and uses tabs.
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data("text/csv"),
              "k,t,n\r\n0x89504E470D0A1A0A,,5\r\n");

    // Shift+click takes the other row in as well.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_nav));
    const QRect second = grid->visualRect(model->index(other, 2));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier, second.center());
    EXPECT_EQ(grid->selectionModel()->selectedRows().size(), 2);
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    // One line of titles and two rows, each ended by a line feed, make 3.
    EXPECT_EQ(QGuiApplication::clipboard()->text().count(u'\n'), 3);

    // The row is still found by its key's bytes: an edit of its text reaches the server.
    ASSERT_TRUE(editCell(png, 1, "set"));
    EXPECT_EQ(m_sandbox->scalar("select t from nav_t.cells where k = 0x89504E470D0A1A0A"), "set");
}

TEST_F(NavigatorTest, AnAppliedFilterShowsTheFirstRows)
{
    QStringList inserts;
    for (int i = 0; i < 150; ++i)
        inserts << QStringLiteral("(%1)").arg(i);
    ASSERT_TRUE(recreate("many", "(id int primary key)", inserts));
    // 200 is more than the 150 rows, so the whole table lands on one page that is long enough to
    // scroll.
    setPageSize("200");
    openNavigator();
    ASSERT_TRUE(openTable("many"));
    auto *grid = qobject_cast<QTableView *>(list("resultsList"));
    ASSERT_TRUE(grid);
    m_nav->show();
    // The scroll bar has a range only after the grid is laid out on screen; before that its value
    // would be 0 anyway.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_nav));
    grid->scrollToBottom();
    ASSERT_GT(grid->verticalScrollBar()->value(), 0);
    m_nav->findChild<QCheckBox *>("filterActiveButton")->setChecked(true);
    // No condition was set, so the page has as many rows as before; the return to 0 therefore
    // cannot come from a shorter page.
    QMetaObject::invokeMethod(m_nav, "filterApply");
    EXPECT_EQ(grid->verticalScrollBar()->value(), 0);
}
