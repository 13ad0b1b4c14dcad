/*
 * Gives each test one navigator window against the sandbox server, with short helpers to drive it
 * and read it back. SetUp builds the private store, the two server entries and the shared
 * database; a test then calls openNavigator before using a helper that looks into the window,
 * because those go through m_nav. Widgets are found by object name, and the grid helpers work on
 * the view named resultsList. Selections act on the selection models and edits on the item model,
 * while openEditor goes through real key presses. TearDown removes the window first, then the
 * store and the home it ran on.
 */
#include "NavigatorFixture.h"

#include "keyring/CredentialStore.h"
#include "prefs/PreferencesStore.h"
#include "shell/ManagerContext.h"
#include "shell/PreferenceKeys.h"
#include "db/ServerList.h"

#include <QTableView>
#include <QTest>

namespace veldry::test {

using manager::ManagerContext;
using manager::ServerEntry;
using manager::ServerList;

void NavigatorTest::SetUp()
{
    m_sandbox = Sandbox::fromEnvironment();
    if (!m_sandbox)
        GTEST_SKIP() << "no sandbox server (run through scripts/test.sh)";
    m_home = std::make_unique<ScratchHome>();
    // The shared store is reset once the scratch home is in place and before preferences() fetches
    // it, so settings of an earlier test do not carry over.
    prefs::PreferencesStore::resetShared();
    ManagerContext::setCredentials(std::make_unique<keyring::MemoryCredentialStore>());
    auto &store = ManagerContext::preferences();
    ServerList::registerDefaults(store);
    ServerList servers;
    // The order of the two adds matters: openTable selects row 0 and counts on it being the entry
    // with the working password.
    servers.add({ m_sandbox->host, QStringLiteral("root"), m_sandbox->password,
                  QStringLiteral("Sandbox"), m_sandbox->port });
    servers.add({ m_sandbox->host, QStringLiteral("root"), m_sandbox->password + "-wrong",
                  QStringLiteral("Wrong Password"), m_sandbox->port });
    ASSERT_TRUE(servers.save(store, ManagerContext::credentials()).ok());
    // With 20 rows a page, the 45 rows of people make pages of 20, 20 and 5. Tests that check row
    // ranges depend on this number.
    setPageSize(QStringLiteral("20"));
    ASSERT_TRUE(prepareDatabase());
}

void NavigatorTest::TearDown()
{
    // Also runs after a skipped SetUp, when the pointer is null and the delete does nothing.
    delete m_nav.data();
    prefs::PreferencesStore::resetShared();
    m_home.reset();
}

bool NavigatorTest::prepareDatabase()
{
    // Set only from the result of exec, so a failed attempt is repeated by the next test. After a
    // success the tables are not rebuilt, so tests must leave people and empty_t as they found
    // them.
    static bool prepared = false;
    if (prepared)
        return true;
    QStringList people;
    // arg() fills both places with the same number, giving (1,'person 1') up to (45,'person 45').
    for (int i = 0; i < 45; ++i)
        people << QStringLiteral("(%1,'person %1')").arg(i + 1);
    prepared = m_sandbox->exec({
        "drop database if exists nav_t",
        "create database nav_t character set utf8mb4",
        "create table nav_t.people (id int auto_increment primary key, name varchar(40))",
        "insert into nav_t.people values " + people.join(','),
        "create table nav_t.empty_t (id int primary key, label varchar(10))",
    });
    return prepared;
}

bool NavigatorTest::recreate(const QString &table,
                             const QString &definition,
                             const QStringList &inserts)
{
    // The names are pasted in unquoted, so the table name must be a plain identifier. Each insert
    // is the text after "values" and may hold several tuples.
    QStringList statements { "drop table if exists nav_t." + table,
                             "create table nav_t." + table + " " + definition };
    for (const QString &values : inserts)
        statements << "insert into nav_t." + table + " values " + values;
    return m_sandbox->exec(statements);
}

manager::navigator::DataViewController *NavigatorTest::openNavigator()
{
    m_nav = new manager::navigator::DataViewController;
    EXPECT_TRUE(m_nav->initWithServer(QStringLiteral("localhost")));
    return m_nav;
}

QAbstractItemView *NavigatorTest::list(const char *name) const
{
    auto *view = m_nav->findChild<QAbstractItemView *>(QString::fromLatin1(name));
    EXPECT_TRUE(view) << name;
    return view;
}

QString NavigatorTest::text(const char *name) const
{
    auto *label = m_nav->findChild<QLabel *>(QString::fromLatin1(name));
    EXPECT_TRUE(label) << name;
    // A missing label counts as a failure but yields an empty string, so the test can run on.
    return label ? label->text() : QString();
}

QPushButton *NavigatorTest::button(const char *name) const
{
    auto *b = m_nav->findChild<QPushButton *>(QString::fromLatin1(name));
    EXPECT_TRUE(b) << name;
    return b;
}

QStringList NavigatorTest::listValues(const char *name) const
{
    QStringList values;
    const QAbstractItemModel *model = list(name)->model();
    for (int r = 0; r < model->rowCount(); ++r)
        values << model->index(r, 0).data().toString();
    return values;
}

bool NavigatorTest::select(const char *listName, const QString &value)
{
    // The first match wins when a value is listed twice.
    const int row = int(listValues(listName).indexOf(value));
    if (row < 0) {
        ADD_FAILURE() << listName << " has no row " << value.toStdString();
        return false;
    }
    selectRow(listName, row);
    return true;
}

void NavigatorTest::selectRow(const char *listName, int row)
{
    QAbstractItemView *view = list(listName);
    view->selectionModel()->select(view->model()->index(row, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool NavigatorTest::openTable(const QString &table)
{
    selectRow("serverList", 0);
    // The table is looked for only after the database was found and selected.
    return select("databaseList", QString::fromLatin1(Db)) && select("tableList", table);
}

QString NavigatorTest::cell(int row, int column) const
{
    const QAbstractItemModel *model = list("resultsList")->model();
    return model->index(row, column).data().toString();
}

int NavigatorTest::gridRows() const
{
    return list("resultsList")->model()->rowCount();
}

bool NavigatorTest::editCell(int row, int column, const QString &text)
{
    QAbstractItemModel *model = list("resultsList")->model();
    // Goes straight to the model without an editor; the result is false when the model refuses the
    // change.
    return model->setData(model->index(row, column), text, Qt::EditRole);
}

QWidget *NavigatorTest::openEditor(int row, int column)
{
    auto *grid = qobject_cast<QTableView *>(list("resultsList"));
    if (!grid)
        return nullptr;
    // The window is shown and activated first, because the grid needs the focus to take the F2
    // key.
    m_nav->show();
    m_nav->activateWindow();
    const QModelIndex index = grid->model()->index(row, column);
    grid->setFocus();
    grid->setCurrentIndex(index);
    QTest::keyClick(grid, Qt::Key_F2);
    return grid->indexWidget(index);
}

int NavigatorTest::rowShowing(int column, const QString &value) const
{
    for (int r = 0; r < gridRows(); ++r) {
        if (cell(r, column) == value)
            return r;
    }
    return -1;
}

void NavigatorTest::setPageSize(const QString &rows)
{
    ManagerContext::preferences().setText(QString::fromLatin1(manager::keys::ResultRows), rows);
}

} // namespace veldry::test
