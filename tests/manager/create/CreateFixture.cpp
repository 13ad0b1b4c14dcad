/*
 * Drives the creation windows as a user would and reads back what the server made of it. SetUp
 * prepares a scratch home with two server entries; the helpers then press keys and buttons on real
 * widgets, so that the windows' own signal handling runs. Void helpers stop at a failed ASSERT,
 * but that ends the helper alone and the calling test goes on. Helpers that return a value use
 * EXPECT or return a marker text instead.
 */
#include "CreateFixture.h"

#include "prefs/PreferencesStore.h"
#include "shell/ManagerContext.h"
#include "support/ManagerServers.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>

using namespace veldry::manager;

namespace veldry::test {

void CreateWindows::SetUp()
{
    sandbox = Sandbox::fromEnvironment();
    if (!sandbox)
        GTEST_SKIP() << "no sandbox server (run through scripts/test.sh)";
    m_home = std::make_unique<ScratchHome>();
    // The list order makes the entry numbers: 0 logs in, 1 is refused for its password.
    ASSERT_TRUE(useServerList({ sandboxEntry(*sandbox, QStringLiteral("Sandbox")),
                                sandboxEntry(*sandbox, QStringLiteral("Wrong password"),
                                             QStringLiteral("wrong-password")) }));
}

void CreateWindows::TearDown()
{
    // Windows go first, while the credentials and preferences they were opened with still exist.
    m_windows.clear();
    ManagerContext::setCredentials(nullptr);
    prefs::PreferencesStore::resetShared();
}

QStringList CreateWindows::items(QComboBox *popUp)
{
    QStringList texts;
    for (int i = 0; i < popUp->count(); ++i)
        texts.append(popUp->itemText(i));
    return texts;
}

void CreateWindows::pick(QComboBox *popUp, int item)
{
    ASSERT_GE(item, 0);
    ASSERT_LT(item, popUp->count());
    // The key press needs a neighbouring item to start from, so a list of one cannot be picked
    // from.
    ASSERT_GT(popUp->count(), 1);
    // One step away from the item, then the arrow key that lands on it: the combo box reports
    // that as activated, the way a choice in the open list is.
    if (item > 0) {
        // For item 2 the index is set to 1 and Down lands on 2; for item 0 it is set to 1 and Up
        // lands on 0. This also works when the item was current already.
        popUp->setCurrentIndex(item - 1);
        QTest::keyClick(popUp, Qt::Key_Down);
    } else {
        popUp->setCurrentIndex(1);
        QTest::keyClick(popUp, Qt::Key_Up);
    }
    // Catches a key press that went elsewhere, for example past a disabled item.
    ASSERT_EQ(popUp->currentIndex(), item);
}

void CreateWindows::pick(QWidget &window, const char *popUp, const QString &item)
{
    QComboBox *box = control<QComboBox>(window, popUp);
    ASSERT_TRUE(box);
    // The text must match exactly, case included; findText gives -1 otherwise.
    const int index = box->findText(item);
    ASSERT_GE(index, 0) << item.toStdString() << " in " << popUp;
    pick(box, index);
}

void CreateWindows::click(QWidget &window, const char *button)
{
    auto *b = control<QAbstractButton>(window, button);
    ASSERT_TRUE(b);
    // A disabled button would swallow the click without a trace.
    ASSERT_TRUE(b->isEnabled()) << button;
    QTest::mouseClick(b, Qt::LeftButton);
}

void CreateWindows::typeIntoCell(
    QTableView *grid, int row, int column, const QString &text, bool leaveOpen)
{
    const QModelIndex index = grid->model()->index(row, column);
    ASSERT_TRUE(index.isValid());
    grid->setCurrentIndex(index);
    grid->edit(index);
    // For a cell being edited, indexWidget returns the open editor. A pop-up cell has another
    // editor class and gives null here.
    auto *editor = qobject_cast<QLineEdit *>(grid->indexWidget(index));
    ASSERT_TRUE(editor) << "no text editor in row " << row << " column " << column;
    // Clears what the editor was filled with, so an empty text empties the cell.
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, text);
    if (!leaveOpen) {
        QTest::keyClick(editor, Qt::Key_Return);
        // The item delegate stores and closes on Return through a queued call.
        QCoreApplication::processEvents();
        ASSERT_FALSE(grid->indexWidget(index)) << "the editor stayed open";
    }
}

QStringList CreateWindows::cellPopUpItems(QTableView *grid, int row, int column)
{
    const QModelIndex index = grid->model()->index(row, column);
    grid->setCurrentIndex(index);
    grid->edit(index);
    auto *editor = qobject_cast<QComboBox *>(grid->indexWidget(index));
    EXPECT_TRUE(editor) << "no pop-up in row " << row << " column " << column;
    if (!editor)
        return {};
    const QStringList texts = items(editor);
    // Escape closes the list without storing a choice, so looking at the items leaves the cell as
    // it was.
    QTest::keyClick(editor, Qt::Key_Escape);
    return texts;
}

void CreateWindows::pickInCell(QTableView *grid, int row, int column, int item)
{
    const QModelIndex index = grid->model()->index(row, column);
    ASSERT_TRUE(index.isValid());
    grid->setCurrentIndex(index);
    grid->edit(index);
    auto *editor = qobject_cast<QComboBox *>(grid->indexWidget(index));
    ASSERT_TRUE(editor) << "no pop-up in row " << row << " column " << column;
    pick(editor, item);
    // Unlike the text cells, no Return is sent: the choice itself must store the item and close
    // the editor.
    ASSERT_FALSE(grid->indexWidget(index)) << "the pop-up stayed open";
    // The edit role holds the item's index, not its text.
    ASSERT_EQ(index.data(Qt::EditRole).toInt(), item);
}

// Failures come back as text starting with "<no", which tests use to show that a table does not
// exist. The names go between backquotes unchanged, so they must not contain one.
QString CreateWindows::tableDefinition(const QString &database, const QString &table) const
{
    auto c = sandbox->connectRoot();
    const QString sql = QStringLiteral("show create table `%1`.`%2`").arg(database, table);
    if (!c->isConnected() || !c->query(sql.toUtf8()))
        return QStringLiteral("<no table: ") + QString::fromUtf8(c->errorText()) + u'>';
    auto result = c->storeResult();
    mysql::StoredResult::Row row;
    if (!result || !result->fetch(row) || row.columnCount() < 2)
        return QStringLiteral("<no result>");
    const QString text = QString::fromUtf8(row.value(1));
    // Keeps the closing parenthesis and drops the options after it, which depend on the server:
    // with ")" at position 80, the first 81 characters remain. Without the marker the result is
    // empty.
    return text.left(text.lastIndexOf(QStringLiteral(") ENGINE=")) + 1);
}

void CreateWindows::root(const QString &statement) const
{
    ASSERT_TRUE(sandbox->exec({ statement })) << statement.toStdString();
}

} // namespace veldry::test
