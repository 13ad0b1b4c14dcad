/*
 * Gives each test a sandbox server and a private preferences store, opens the editor in its own
 * window or inside a host widget, and drives it with simulated clicks and keys. SetUp writes the
 * server list first, because the entry numbers passed to openWindow and openEmbedded are positions
 * in it. The input helpers bring the right tab to the front before they click, so a test can
 * address a control on a hidden page. TearDown works in reverse: editors go before the store and
 * its home.
 */
#include "PrivFixture.h"

#include "prefs/PreferencesStore.h"
#include "shell/ManagerContext.h"
#include "support/ManagerServers.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

namespace veldry::test {

using manager::ManagerContext;
using manager::privileges::PrivConnectionsController;
using manager::privileges::PrivConPanel;

void PrivTest::SetUp()
{
    m_sandbox = Sandbox::fromEnvironment();
    // The skip returns from SetUp and the test body does not run, but TearDown still does, so it
    // has to cope with members that were never set.
    if (!m_sandbox)
        GTEST_SKIP() << "no sandbox server (run through scripts/test.sh)";
    // The read-only account is made once per process. The flag is set only after exec succeeds, so
    // a failed attempt is repeated by the next test, and the leading drop clears an account left
    // by an earlier run.
    static bool readerMade = false;
    if (!readerMade) {
        ASSERT_TRUE(m_sandbox->exec(
            { QStringLiteral("drop user if exists '%1'@'%'").arg(ReadOnlyUser),
              QStringLiteral("create user '%1'@'%' identified by 'reader'").arg(ReadOnlyUser),
              QStringLiteral("grant select on mysql.* to '%1'@'%'").arg(ReadOnlyUser) }));
        readerMade = true;
    }
    m_home = std::make_unique<ScratchHome>();
    // The order must match Entry, whose values index this list: Root is 0, WrongPassword 1,
    // ReadOnly 2.
    ASSERT_TRUE(
        useServerList({ sandboxEntry(*m_sandbox, QStringLiteral("Sandbox")),
                        sandboxEntry(*m_sandbox, QStringLiteral("Wrong Password"),
                                     m_sandbox->password + "-wrong"),
                        sandboxEntry(*m_sandbox, QStringLiteral("Reader"), QStringLiteral("reader"),
                                     QString::fromLatin1(ReadOnlyUser)) }));
}

void PrivTest::TearDown()
{
    // The QPointer is null if no window was opened or it is already gone, and deleting null does
    // nothing.
    delete m_window.data();
    m_embeddedHost.reset();
    prefs::PreferencesStore::resetShared();
    m_home.reset();
}

PrivConnectionsController *PrivTest::openWindow(int entry)
{
    // The window has no parent. Only m_window leads TearDown to it, so a test should call this
    // once.
    m_window = new PrivConnectionsController;
    EXPECT_TRUE(m_window->initWithServer(QStringLiteral("localhost")));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window));
    if (entry >= 0) {
        // Server entries start at item 1 of the pop-up, so WrongPassword (1) selects item 2. A
        // negative entry leaves the pop-up as initWithServer set it. setCurrentIndex does not emit
        // activated, hence the explicit emit.
        auto *popUp = child<QComboBox>(m_window, "dbServerSelection");
        popUp->setCurrentIndex(entry + 1);
        emit popUp->activated(entry + 1); // as a choice in the pop-up does
    }
    return m_window;
}

PrivConPanel *PrivTest::openEmbedded(int entry)
{
    m_embeddedEntry = entry;
    m_embeddedHost = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(m_embeddedHost.get());
    auto *panel = new PrivConPanel(m_embeddedHost.get());
    layout->addWidget(panel);
    // The lambda reads the member at each call, so a test can switch servers by changing
    // m_embeddedEntry and refreshing the panel.
    panel->setServerSource([this] { return m_embeddedEntry; });
    m_embeddedHost->resize(900, 640);
    m_embeddedHost->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(m_embeddedHost.get()));
    // As the DBA panel's access privileges view does.
    panel->hostRefresh();
    panel->userRefresh();
    panel->dbRefresh();
    return panel;
}

QString PrivTest::statusOf(QWidget *editor)
{
    auto *label = editor->findChild<QLabel *>(QStringLiteral("statusText"));
    return label ? label->text() : QString();
}

// Compares displayed text in the leading columns only: two values match a row of three cells if
// the first two agree. An empty list matches row 0 of a grid that has rows.
int PrivTest::findRow(QTableView *grid, const QStringList &values)
{
    const QAbstractItemModel *m = grid->model();
    for (int row = 0; row < m->rowCount(); ++row) {
        bool same = true;
        for (int column = 0; column < values.size() && same; ++column)
            same = m->index(row, column).data().toString() == values[column];
        if (same)
            return row;
    }
    return -1;
}

// The row must exist, so check findRow's -1 first. Scrolling comes before visualRect, which gives
// the cell's place in the viewport at its current scroll position.
void PrivTest::clickRow(QTableView *grid, int row)
{
    showTabOf(grid);
    const QModelIndex index = grid->model()->index(row, 0);
    grid->scrollTo(index);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
}

void PrivTest::click(QWidget *widget)
{
    showTabOf(widget);
    // A failed assertion leaves only this helper; the caller carries on with its next step.
    ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
    ASSERT_TRUE(widget->isEnabled()) << widget->objectName().toStdString();
    // A check box stretched by its layout reacts only on its indicator and its text.
    const QPoint at = qobject_cast<QCheckBox *>(widget) ? QPoint(6, widget->height() / 2)
                                                        : widget->rect().center();
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
}

// QTabWidget keeps its pages in an inner stacked widget, so the tab widget is the page's
// grandparent. The walk stops at the nearest one and does not switch tab widgets further out.
void PrivTest::showTabOf(QWidget *widget)
{
    for (QWidget *w = widget; w && w->parentWidget(); w = w->parentWidget()) {
        if (auto *tabs = qobject_cast<QTabWidget *>(w->parentWidget()->parentWidget())) {
            tabs->setCurrentWidget(w);
            return;
        }
    }
}

QList<QCheckBox *> PrivTest::boxes(QWidget *editor, const QString &prefix)
{
    QList<QCheckBox *> found;
    for (QCheckBox *box : editor->findChildren<QCheckBox *>())
        if (box->objectName().startsWith(prefix + QStringLiteral("Priv")))
            found << box;
    return found;
}

// A click toggles, so boxes already in the wanted state are skipped.
void PrivTest::setAllBoxes(QWidget *editor, const QString &prefix, bool on)
{
    for (QCheckBox *box : boxes(editor, prefix))
        if (box->isChecked() != on)
            click(box);
}

void PrivTest::addEntry(QWidget *editor, const char *addButton, const QStringList &fields)
{
    click(child<QPushButton>(editor, addButton));
    const bool host = QByteArray(addButton) == "hostEntryAdd";
    // The check right after the click relies on the sheet opening without a nested event loop,
    // which would block here.
    auto *sheet = child<QDialog>(editor, host ? "newEntryHostSheet" : "newEntrySheet");
    ASSERT_TRUE(sheet->isVisible());
    const QStringList names = host
        ? QStringList { "newEntryHostText1", "newEntryHostText2" }
        : QStringList { "newEntryText1", "newEntryText2", "newEntryText3" };
    for (int i = 0; i < names.size(); ++i) {
        auto *field = sheet->findChild<QLineEdit *>(names[i]);
        ASSERT_NE(field, nullptr);
        // Each field has to start empty, so text left from a previous entry is caught. Values
        // missing from `fields` are typed as empty strings.
        EXPECT_TRUE(field->text().isEmpty());
        QTest::keyClicks(field, fields.value(i));
    }
    click(child<QPushButton>(sheet, host ? "newEntryHostCreate" : "newEntryCreate"));
    EXPECT_FALSE(sheet->isVisible());
}

// Select a row first; click fails if the Delete button is disabled.
void PrivTest::deleteSelected(QWidget *editor, const char *delButton)
{
    click(child<QPushButton>(editor, delButton));
    auto *sheet = child<QDialog>(editor, "deleteEntrySheet");
    ASSERT_TRUE(sheet->isVisible());
    click(child<QPushButton>(sheet, "delEntryDelete"));
    EXPECT_FALSE(sheet->isVisible());
}

} // namespace veldry::test
