/*
 * Puts a live MySQLDBAPanel in front of each test, connected to a sandbox server, and drives it
 * through its own widgets: clicks and keys go in, and texts come back from children found by
 * object name. SetUp writes the server entries and passwords before it creates the panel, and
 * TearDown takes things apart in the reverse direction. The navigation helpers stack up: openTable
 * calls openDatabase, both go through clickValue, and that ends in clickRow. The databases are
 * made once per process and tables stay behind after a test, so a test has to recreate the tables
 * it relies on.
 */
#include "DbaPanelFixture.h"

#include "keyring/CredentialStore.h"
#include "prefs/PreferencesStore.h"
#include "shell/ManagerContext.h"
#include "db/ServerList.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

namespace veldry::test {

using manager::ManagerContext;
using manager::ServerList;

void DbaPanelTest::SetUp()
{
    // Without a sandbox the skip returns from here, so the body does not run and m_home and
    // m_panel stay empty; TearDown still runs and has to cope with that.
    m_sandbox = Sandbox::fromEnvironment();
    if (!m_sandbox)
        GTEST_SKIP() << "no sandbox server (run through scripts/test.sh)";
    m_home = std::make_unique<ScratchHome>();
    prefs::PreferencesStore::resetShared();
    ManagerContext::setCredentials(std::make_unique<keyring::MemoryCredentialStore>());
    auto &store = ManagerContext::preferences();
    ServerList::registerDefaults(store);
    ServerList servers;
    // The order of the three entries is the row order the tests count on: openDatabase clicks row
    // 0, which has to be the entry with the working root password.
    servers.add({ m_sandbox->host, QStringLiteral("root"), m_sandbox->password,
                  QStringLiteral("Sandbox"), m_sandbox->port });
    servers.add({ m_sandbox->host, QStringLiteral("root"), m_sandbox->password + "-wrong",
                  QStringLiteral("Wrong Password"), m_sandbox->port });
    servers.add({ m_sandbox->host, QString::fromLatin1(LimitedUser), QStringLiteral("limited-pw"),
                  QStringLiteral("Limited"), m_sandbox->port });
    ASSERT_TRUE(servers.save(store, ManagerContext::credentials()).ok());
    // Shared by all tests of the process, so the databases and the limited account are made by the
    // first test only. The flag takes the result of exec, so a failed preparation is tried again
    // by the next test.
    static bool prepared = false;
    if (!prepared) {
        // Each create follows a drop "if exists", so leftovers of an earlier run do not make it
        // fail. The account gets no grants.
        prepared = m_sandbox->exec({
            "drop database if exists dba_t",
            "create database dba_t character set utf8mb4",
            "drop database if exists dba_empty",
            "create database dba_empty",
            QStringLiteral("drop user if exists '%1'@'%'").arg(LimitedUser),
            QStringLiteral("create user '%1'@'%' identified by 'limited-pw'").arg(LimitedUser),
        });
        ASSERT_TRUE(prepared);
    }
    m_panel = new manager::dba::MySQLDBAPanel;
    ASSERT_TRUE(m_panel->initWithServer(QStringLiteral("localhost")));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_panel));
}

void DbaPanelTest::TearDown()
{
    // The panel goes before the store and the scratch home it was working with. After a skipped
    // SetUp the pointer is null and the delete does nothing.
    delete m_panel.data();
    prefs::PreferencesStore::resetShared();
    m_home.reset();
}

bool DbaPanelTest::recreate(const QString &table,
                            const QString &definition,
                            const QStringList &inserts)
{
    // The table name goes in as given, so a name that needs quoting must arrive quoted:
    // "`we``ird`" for the table we`ird. Each insert is the text after "values", parentheses
    // included, such as "(1, 'a')".
    QStringList statements { "drop table if exists dba_t." + table,
                             "create table dba_t." + table + " " + definition };
    for (const QString &values : inserts)
        statements << "insert into dba_t." + table + " values " + values;
    return m_sandbox->exec(statements);
}

QTableView *DbaPanelTest::list(const char *name) const
{
    auto *view = m_panel->findChild<QTableView *>(QString::fromLatin1(name));
    // An EXPECT, since ASSERT cannot be used in a function that returns a value. A missing child
    // is recorded as a failure and the caller still gets the null pointer.
    EXPECT_TRUE(view) << name;
    return view;
}

QString DbaPanelTest::text(const char *name) const
{
    auto *label = m_panel->findChild<QLabel *>(QString::fromLatin1(name));
    EXPECT_TRUE(label) << name;
    return label ? label->text() : QString();
}

QPushButton *DbaPanelTest::button(const char *name) const
{
    auto *b = m_panel->findChild<QPushButton *>(QString::fromLatin1(name));
    EXPECT_TRUE(b) << name;
    return b;
}

QStringList DbaPanelTest::values(const char *name, int column) const
{
    QStringList texts;
    const QAbstractItemModel *model = list(name)->model();
    // Reads the model and not the screen, so rows scrolled out of view are included.
    for (int r = 0; r < model->rowCount(); ++r)
        texts << model->index(r, column).data().toString();
    return texts;
}

void DbaPanelTest::clickRow(const char *name, int row)
{
    QTableView *view = list(name);
    QWidget *window = view->window();
    // A list may sit in a window of its own that is not shown yet; the click below needs an
    // exposed window to be delivered to.
    if (!window->isVisible()) {
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    // Scrolled first, because the rectangle of a row outside the viewport would put the click
    // beside the list.
    view->scrollTo(view->model()->index(row, 0));
    int column = 0;
    // A hidden column has no visible rectangle to aim at, so the first visible one is clicked.
    while (view->isColumnHidden(column))
        ++column;
    const QRect rect = view->visualRect(view->model()->index(row, column));
    // Through the window, as the window system delivers it: a window blocked by a modal one
    // does not get it.
    const QPoint at = view->viewport()->mapTo(window, rect.center());
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
}

bool DbaPanelTest::clickValue(const char *name, const QString &value, int column)
{
    // Takes the first exact match; with duplicate texts the later rows cannot be reached this way.
    const int row = int(values(name, column).indexOf(value));
    if (row < 0) {
        ADD_FAILURE() << name << " has no row " << value.toStdString();
        return false;
    }
    clickRow(name, row);
    return true;
}

bool DbaPanelTest::openDatabase(const QString &database)
{
    // The database list depends on the chosen server, so the server is clicked first.
    clickRow("serverList", 0);
    return clickValue("databaseList", database);
}

bool DbaPanelTest::openTable(const QString &table)
{
    return openDatabase() && clickValue("tableList", table);
}

bool DbaPanelTest::pickStatusRow(const QString &table)
{
    // The status list has the table name in column 0, whereas the browser levels show theirs in
    // column 1.
    return clickValue("tmtsList", table, 0);
}

bool DbaPanelTest::renameInBrowser(const char *name, int row, const QString &newName)
{
    QTableView *view = list(name);
    const QModelIndex index = view->model()->index(row, 1);
    view->setFocus();
    // F2 edits the current cell, so the cell has to be made current and the view focused first.
    view->setCurrentIndex(index);
    QTest::keyClick(view, Qt::Key_F2);
    // Null when the list did not open an editor for this cell.
    auto *editor = qobject_cast<QLineEdit *>(view->indexWidget(index));
    if (!editor) {
        ADD_FAILURE() << "no editor opened on " << name << " row " << row;
        return false;
    }
    // The editor starts with the old name; with all of it selected, the typed text replaces it
    // instead of being added.
    editor->selectAll();
    QTest::keyClicks(editor, newName);
    QTest::keyClick(editor, Qt::Key_Return);
    // The list's delegate commits the edit at the next pass of the event loop.
    QCoreApplication::processEvents();
    // True means only that the name was typed and committed. Whether the server took it has to be
    // read from the list or the status text.
    return true;
}

QMessageBox *DbaPanelTest::openAlert(const char *name) const
{
    // More than one box can carry the same name, for instance one already closed, so the visible
    // one is looked for.
    for (auto *box : m_panel->findChildren<QMessageBox *>(QString::fromLatin1(name))) {
        if (box->isVisible())
            return box;
    }
    return nullptr;
}

void DbaPanelTest::clickAlertButton(QMessageBox *alert, const QString &text)
{
    for (QAbstractButton *b : alert->buttons()) {
        if (b->text() == text) {
            QTest::mouseClick(b, Qt::LeftButton);
            // Leaves at once, because the click can close the alert and the loop must not go on
            // over its buttons.
            return;
        }
    }
    ADD_FAILURE() << "the alert has no button " << text.toStdString();
}

QString DbaPanelTest::currentView() const
{
    auto *box = m_panel->findChild<QStackedWidget *>(QStringLiteral("resultsView_"));
    return box && box->currentWidget() ? box->currentWidget()->objectName() : QString();
}

} // namespace veldry::test
