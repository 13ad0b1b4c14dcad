// The main controller of Veldry Manager, driven offscreen through its slots and named controls.

#include "ShellTestTools.h"

#include "keyring/CredentialStore.h"
#include "launch/AppLauncher.h"
#include "mysql/MysqlTypes.h"
#include "prefs/PreferencesStore.h"
#include "shell/AdminController.h"
#include "shell/AppMenu.h"
#include "shell/ManagerContext.h"
#include "shell/NavPanel.h"
#include "shell/ServerTableModel.h"
#include "shell/ShellTools.h"
#include "support/Sandbox.h"
#include "ui/Spinner.h"
#include "ui/StatusLine.h"
#include "ui/WindowPlacement.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScreen>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabBar>
#include <QTableView>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace veldry::manager;
using veldry::keyring::MemoryCredentialStore;
using veldry::prefs::PreferencesStore;
using veldry::shelltest::FakeTool;

namespace {

QString storePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/veldry-manager/preferences.json");
}

QJsonObject storedJson()
{
    QFile file(storePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

void writeStored(const QJsonObject &values)
{
    QDir().mkpath(QFileInfo(storePath()).absolutePath());
    QFile file(storePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(values).toJson());
}

QJsonObject textMap(const QStringList &values)
{
    QJsonObject map;
    for (int i = 0; i < values.size(); ++i)
        map.insert(QString::number(i), values[i]);
    return map;
}

class AdminControllerTest : public ::testing::Test
{
protected:
    veldry::test::ScratchHome home;
    MemoryCredentialStore *credentials = nullptr;
    veldry::launch::RecordingLauncher *launcher = nullptr;
    AdminController *admin = nullptr;

    void SetUp() override
    {
        PreferencesStore::resetShared();
        veldry::ui::WindowPlacement::reset();
        auto store = std::make_unique<MemoryCredentialStore>();
        credentials = store.get();
        ManagerContext::setCredentials(std::move(store));
        auto recording = std::make_unique<veldry::launch::RecordingLauncher>();
        launcher = recording.get();
        veldry::launch::AppLauncher::setInstance(std::move(recording));
        // Only the one test that runs the application's loop lets a closing window end it.
        QApplication::setQuitOnLastWindowClosed(false);
        veldry::shelltest::registerFakeTools();
    }

    void TearDown() override
    {
        delete admin;
        admin = nullptr;
        FakeTool::deleteAll();
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox *>(w)
                || w->inherits("veldry::manager::DBServerController"))
                delete w;
        }
        PreferencesStore::resetShared();
        veldry::launch::AppLauncher::setInstance(nullptr);
    }

    void startAdmin()
    {
        admin = new AdminController(qApp);
        admin->start();
        // The panel first, the rest once it has been painted.
        ASSERT_TRUE(QTest::qWaitFor([&] { return admin->hasStarted(); }, 5000));
    }

    // A new run of the program on the same stores.
    void restart()
    {
        delete admin;
        admin = nullptr;
        FakeTool::deleteAll();
        PreferencesStore::resetShared();
        startAdmin();
    }

    QWidget *pref() const { return admin->prefWindow(); }
    QTableView *table() const { return pref()->findChild<QTableView *>(QStringLiteral("dbTable")); }
    template<typename T> T *control(QWidget *window, const char *name) const
    {
        T *found = window->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // The displayed texts of the server table, row by row.
    QList<QStringList> rows() const
    {
        QList<QStringList> out;
        QAbstractItemModel *model = table()->model();
        for (int r = 0; r < model->rowCount(); ++r) {
            QStringList row;
            for (int c = 0; c < model->columnCount(); ++c)
                row << model->index(r, c).data().toString();
            out << row;
        }
        return out;
    }

    void invoke(const char *slot) { ASSERT_TRUE(QMetaObject::invokeMethod(admin, slot)) << slot; }

    int visibleWindows() const
    {
        int n = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            n += w->isVisible() ? 1 : 0;
        return n;
    }

    static veldry::shelltest::DataViewController *navigator()
    {
        for (const auto &tool : FakeTool::live()) {
            if (auto *nav = qobject_cast<veldry::shelltest::DataViewController *>(tool.data()))
                return nav;
        }
        return nullptr;
    }
};

QStringList menuTitles(QMainWindow *window)
{
    QStringList titles;
    for (QAction *a : window->menuBar()->actions())
        titles << a->text();
    return titles;
}

} // namespace

TEST_F(AdminControllerTest, FirstWindowsStandSideBySideLaterOnesCascadeFromTheLast)
{
    startAdmin();
    QWidget *panel = admin->navPanelHorizontal();
    QWidget *first = navigator();
    ASSERT_TRUE(panel->isVisible() && first && first->isVisible());
    const QRect area = panel->screen()->availableGeometry();
    EXPECT_FALSE(panel->frameGeometry().intersects(first->frameGeometry()));
    for (QWidget *w : { panel, first })
        EXPECT_TRUE(area.contains(w->frameGeometry())) << w->metaObject()->className();

    invoke("adminDetails");
    ASSERT_EQ(FakeTool::liveCount("DataViewController"), 2);
    QWidget *second = FakeTool::live().last();
    const int step = veldry::ui::WindowPlacement::CascadeStep;
    EXPECT_EQ(second->frameGeometry().topLeft(), first->frameGeometry().topLeft() + QPoint(step, step));
    EXPECT_TRUE(area.contains(second->frameGeometry()));
}

TEST_F(AdminControllerTest, FirstStartWithAnEmptyStore)
{
    startAdmin();
    EXPECT_TRUE(admin->navPanelHorizontal()->isVisible());
    EXPECT_FALSE(admin->navPanelVertical()->isVisible());
    EXPECT_EQ(FakeTool::liveCount("DataViewController"), 1);
    EXPECT_EQ(FakeTool::liveCount("SQLConsoleController"), 0);
    EXPECT_EQ(FakeTool::liveCount("MySQLDBAPanel"), 0);
    EXPECT_TRUE(QFile::exists(storePath())) << "the store is flushed at start";
    EXPECT_EQ(admin->parent(), qApp);

    // Tool windows and the panels show the same application menu.
    EXPECT_EQ(menuTitles(navigator()),
              QStringList({ "&File", "&Schema", "&Tools", "&Replication", "&Help" }));
    EXPECT_EQ(menuTitles(admin->navPanelHorizontal()),
              QStringList({ "&File", "&Schema", "&Tools", "&Replication", "&Help" }));

    invoke("menuPreferences");
    ASSERT_TRUE(pref()->isVisible());
    EXPECT_EQ(pref()->windowTitle(), "Veldry Manager Preferences");
    QStringList headers;
    for (int c = 0; c < table()->model()->columnCount(); ++c)
        headers << table()->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers,
              QStringList({ "Database Server", "User", "Password", "Display Name", "Port" }));
    EXPECT_EQ(rows(),
              QList<QStringList>({ { "localhost", "root", "", "Local Database", "3306" } }));
    EXPECT_EQ(table()->selectionModel()->selectedRows().value(0).row(), 0);

    EXPECT_EQ(control<QLineEdit>(pref(), "settingRows")->text(), "20");
    EXPECT_EQ(control<QLineEdit>(pref(), "settingMaxWidthNum")->text(), "16");
    EXPECT_EQ(control<QLineEdit>(pref(), "settingMaxWidthAlpha")->text(), "40");
    EXPECT_TRUE(control<QCheckBox>(pref(), "settingStartupNavPanel")->isChecked());
    EXPECT_TRUE(control<QCheckBox>(pref(), "settingStartupDBNav")->isChecked());
    EXPECT_FALSE(control<QCheckBox>(pref(), "settingStartupDBAPanel")->isChecked());
    EXPECT_FALSE(control<QCheckBox>(pref(), "settingStartupSQLConsole")->isChecked());
    EXPECT_TRUE(control<QRadioButton>(pref(), "settingStartupNavPanelHorizontal")->isChecked());
}

// The navigation panel is painted before the keyring is asked for the passwords and before the
// navigator of a first start opens.
TEST_F(AdminControllerTest, ThePanelIsOnScreenBeforeTheKeyringIsReadOrTheNavigatorOpens)
{
    struct FirstPaint : QObject
    {
        std::function<void()> seen;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint && seen)
                std::exchange(seen, nullptr)();
            return false;
        }
    } watch;
    int callsAtPaint = -1, navigatorsAtPaint = -1;
    watch.seen = [&] {
        callsAtPaint = credentials->calls();
        navigatorsAtPaint = FakeTool::liveCount("DataViewController");
    };
    admin = new AdminController(qApp);
    admin->navPanelHorizontal()->installEventFilter(&watch);
    QSignalSpy finished(admin, &AdminController::startupFinished);
    admin->start();
    EXPECT_TRUE(admin->navPanelHorizontal()->isVisible());
    EXPECT_FALSE(admin->hasStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return admin->hasStarted(); }, 5000));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(callsAtPaint, 0);
    EXPECT_EQ(navigatorsAtPaint, 0);
    EXPECT_GT(credentials->calls(), 0);
    EXPECT_EQ(FakeTool::liveCount("DataViewController"), 1);
    EXPECT_EQ(admin->serverList().count(), 1);
}

TEST_F(AdminControllerTest, PasswordsAreMaskedWhenShownAndWhenEdited)
{
    startAdmin();
    invoke("menuPreferences");
    QAbstractItemModel *model = table()->model();
    const QModelIndex password = model->index(0, ServerTableModel::PasswordColumn);
    ASSERT_TRUE(model->setData(password, "hunter2", Qt::EditRole));
    EXPECT_EQ(password.data().toString(), ServerTableModel::passwordMask());
    ASSERT_TRUE(model->setData(password, "x", Qt::EditRole));
    EXPECT_EQ(password.data().toString(), ServerTableModel::passwordMask()) << "length not shown";
    EXPECT_EQ(password.data(Qt::EditRole).toString(), "x");
    EXPECT_EQ(admin->serverList().entry(0).password, "x");

    QStyleOptionViewItem option;
    std::unique_ptr<QWidget> editor(
        table()->itemDelegate()->createEditor(table()->viewport(), option, password));
    auto *line = qobject_cast<QLineEdit *>(editor.get());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->echoMode(), QLineEdit::Password);
    std::unique_ptr<QWidget> hostEditor(
        table()->itemDelegate()->createEditor(table()->viewport(), option, model->index(0, 0)));
    EXPECT_EQ(qobject_cast<QLineEdit *>(hostEditor.get())->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(control<QLineEdit>(admin->addServerWindow(), "addServerPassword")->echoMode(),
              QLineEdit::Password);
}

TEST_F(AdminControllerTest, StartupFlagsOpenOnlyForTheValueOne)
{
    struct Case
    {
        const char *name;
        QJsonObject stored;
        bool horizontal, vertical;
        int navigators, consoles, dbaPanels;
    };
    const Case cases[] = {
        { "empty store", {}, true, false, 1, 0, 0 },
        { "all four on",
          { { "StartupDBAPanel", "1" },
            { "StartupNavPanel", "1" },
            { "StartupDBNav", "1" },
            { "StartupSQLConsole", "1" } },
          true,
          false,
          1,
          1,
          1 },
        // Nothing opened by a flag: the panel is shown anyway, or the program could not be reached.
        { "2 opens nothing",
          { { "StartupDBAPanel", "2" },
            { "StartupNavPanel", "2" },
            { "StartupDBNav", "2" },
            { "StartupSQLConsole", "2" } },
          true,
          false,
          0,
          0,
          0 },
        { "absent and off",
          { { "StartupNavPanel", "0" }, { "StartupDBNav", "0" } },
          true,
          false,
          0,
          0,
          0 },
        { "console alone",
          { { "StartupNavPanel", "0" }, { "StartupDBNav", "0" }, { "StartupSQLConsole", "1" } },
          false,
          false,
          0,
          1,
          0 },
        { "vertical panel", { { "StartupNavPanelOrientation", "1" } }, false, true, 1, 0, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeStored(c.stored);
        restart();
        EXPECT_EQ(admin->navPanelHorizontal()->isVisible(), c.horizontal);
        EXPECT_EQ(admin->navPanelVertical()->isVisible(), c.vertical);
        EXPECT_EQ(FakeTool::liveCount("DataViewController"), c.navigators);
        EXPECT_EQ(FakeTool::liveCount("SQLConsoleController"), c.consoles);
        EXPECT_EQ(FakeTool::liveCount("MySQLDBAPanel"), c.dbaPanels);
    }
}

TEST_F(AdminControllerTest, ShowNavPanelRereadsTheStoredOrientation)
{
    startAdmin();
    ASSERT_TRUE(admin->navPanelHorizontal()->isVisible());
    // Another window of the program flushes a new orientation.
    for (const char *orientation : { "1", "7", "0" }) {
        SCOPED_TRACE(orientation);
        PreferencesStore other(QStringLiteral("veldry-manager"));
        other.setText(QStringLiteral("StartupNavPanelOrientation"),
                      QString::fromLatin1(orientation));
        ASSERT_TRUE(other.flush());
        invoke("menuShowNavPanel");
        const bool vertical = QByteArray(orientation) != "0";
        EXPECT_EQ(admin->navPanelVertical()->isVisible(), vertical);
        EXPECT_EQ(admin->navPanelHorizontal()->isVisible(), !vertical);
    }
}

TEST_F(AdminControllerTest, TabSwitchResizesByTheDifferenceAndKeepsTheTopEdge)
{
    startAdmin();
    invoke("menuPreferences");
    // Sizing the window for its first tab must not pin it to 0,0 (its title bar would land off the
    // screen): it opens where the program's placement puts it, its whole frame on screen.
    EXPECT_TRUE(pref()->screen()->availableGeometry().contains(pref()->frameGeometry()));
    auto *box = control<QStackedWidget>(pref(), "settingView");
    auto *tabs = control<QTabBar>(pref(), "settingTabBar");
    ASSERT_TRUE(box && tabs);
    EXPECT_EQ(box->height(), AdminController::ConnectionsTabHeight);
    const QRect connections = pref()->geometry();

    invoke("settingTabStartup");
    QRect now = pref()->geometry();
    EXPECT_EQ(connections.height() - now.height(), 140);
    EXPECT_EQ(now.top(), connections.top());
    EXPECT_EQ(box->currentWidget()->objectName(), "settingStartupView");
    EXPECT_EQ(tabs->currentIndex(), 2);

    invoke("settingTabQuery");
    now = pref()->geometry();
    EXPECT_EQ(now.height() - (connections.height() - 140), 40);
    EXPECT_EQ(now.top(), connections.top());
    EXPECT_EQ(box->currentWidget()->objectName(), "settingQueryView");

    // Clicking a tab runs the same action.
    tabs->setCurrentIndex(0);
    EXPECT_EQ(pref()->geometry(), connections);
    EXPECT_EQ(box->currentWidget()->objectName(), "settingConnectionsView");
}

TEST_F(AdminControllerTest, AddedEntryIsStoredAsTypedWhenThePreferencesClose)
{
    startAdmin();
    invoke("menuPreferences");
    auto *sheet = admin->addServerWindow();
    control<QLineEdit>(sheet, "addServerPort")->setText("1234");
    invoke("serverAdd");
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(control<QLineEdit>(sheet, "addServerPort")->text(), "3306");

    const QString longName(10000, u'n');
    const QString user = QString::fromUtf8("J\u00fcrgen \u6570\u636e\u5e93");
    control<QLineEdit>(sheet, "addServerHost")->setText("");
    control<QLineEdit>(sheet, "addServerUser")->setText(user);
    control<QLineEdit>(sheet, "addServerPassword")->setText(QString::fromUtf8("p\u00e4ss'w\\"));
    control<QLineEdit>(sheet, "addServerDisplayName")->setText(longName);
    control<QLineEdit>(sheet, "addServerPort")->setText("abc");
    invoke("addServerOK");
    EXPECT_FALSE(sheet->isVisible());
    ASSERT_EQ(rows().size(), 2);
    EXPECT_EQ(rows()[1],
              QStringList({ "", user, ServerTableModel::passwordMask(), longName, "abc" }));
    EXPECT_FALSE(storedJson().contains("LoginServerList")) << "nothing is saved before closing";

    control<QLineEdit>(pref(), "settingRows")->setText("25x");
    control<QCheckBox>(pref(), "settingStartupSQLConsole")->setChecked(true);
    control<QRadioButton>(pref(), "settingStartupNavPanelVertical")->setChecked(true);
    pref()->close();

    const QJsonObject stored = storedJson();
    EXPECT_EQ(stored["LoginServerList"].toObject(), textMap({ "localhost", "" }));
    EXPECT_EQ(stored["LoginUserList"].toObject(), textMap({ "root", user }));
    EXPECT_EQ(stored["LoginDisplayNameList"].toObject(), textMap({ "Local Database", longName }));
    EXPECT_EQ(stored["LoginPortList"].toObject(), textMap({ "3306", "abc" }));
    EXPECT_EQ(stored["ResultRows"].toString(), "25x");
    EXPECT_EQ(stored["StartupSQLConsole"].toString(), "1");
    EXPECT_EQ(stored["StartupDBAPanel"].toString(), "0");
    EXPECT_EQ(stored["StartupNavPanelOrientation"].toString(), "1");
    EXPECT_TRUE(stored.contains("VeldryNavPanelHorizontal")
                && stored.contains("VeldryNavPanelVertical"));
    EXPECT_EQ(credentials->items().value("1"), QString::fromUtf8("p\u00e4ss'w\\"));
    QFile file(storePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("p\xc3\xa4ss")) << "passwords stay out of the file";

    restart();
    invoke("menuPreferences");
    ASSERT_EQ(rows().size(), 2);
    EXPECT_EQ(admin->serverList().entry(1).password, QString::fromUtf8("p\u00e4ss'w\\"));
    EXPECT_EQ(rows()[1][3], longName);
    EXPECT_TRUE(control<QRadioButton>(pref(), "settingStartupNavPanelVertical")->isChecked());
}

TEST_F(AdminControllerTest, QuittingWithThePreferencesOpenSavesNothing)
{
    startAdmin();
    invoke("menuPreferences");
    invoke("serverAdd");
    control<QLineEdit>(admin->addServerWindow(), "addServerHost")->setText("lost.example");
    invoke("addServerOK");
    invoke("menuQuit");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(pref()->isVisible());
    EXPECT_FALSE(admin->navPanelHorizontal()->isVisible());
    EXPECT_EQ(FakeTool::liveCount("DataViewController"), 0) << "tool windows are closed";
    const QJsonObject stored = storedJson();
    EXPECT_FALSE(stored.contains("LoginServerList"));
    EXPECT_TRUE(stored.contains("VeldryNavPanelHorizontal")) << "the panel closed normally";

    restart();
    EXPECT_EQ(admin->serverList().count(), 1);
}

TEST_F(AdminControllerTest, DeleteSheetRemovesTheSelectedEntryOnly)
{
    writeStored({ { "LoginServerList", textMap({ "alpha", "bravo", "charlie", "delta" }) },
                  { "LoginUserList", textMap({ "ua", "ub", "uc", "ud" }) },
                  { "LoginDisplayNameList", textMap({ "A", "B", "C", "D" }) },
                  { "LoginPortList", textMap({ "1", "2", "3", "4" }) } });
    for (int i = 0; i < 4; ++i)
        credentials->write(QString::number(i), QStringLiteral("pw-%1").arg(i));
    startAdmin();
    invoke("menuPreferences");
    QDialog *sheet = admin->delServerWindow();

    table()->clearSelection();
    invoke("serverDelete");
    EXPECT_TRUE(sheet->isVisible());
    invoke("delServerOK");
    EXPECT_EQ(rows().size(), 4);
    EXPECT_TRUE(sheet->isVisible()) << "no selection: the sheet stays up";

    table()->selectRow(1);
    invoke("delServerOK");
    EXPECT_FALSE(sheet->isVisible());
    ASSERT_EQ(rows().size(), 3);
    EXPECT_EQ(rows()[1],
              QStringList({ "charlie", "uc", ServerTableModel::passwordMask(), "C", "3" }));
    EXPECT_EQ(admin->serverList().entry(1).password, "pw-2");

    table()->selectRow(2);
    invoke("serverDelete");
    invoke("delServerOK");
    ASSERT_EQ(rows().size(), 2);
    EXPECT_EQ(table()->selectionModel()->selectedRows().value(0).row(), 1)
        << "moves to the last row";

    invoke("serverDelete");
    invoke("delServerCancel");
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(rows().size(), 2);

    pref()->close();
    EXPECT_EQ(storedJson()["LoginServerList"].toObject(), textMap({ "alpha", "charlie" }));
    EXPECT_EQ(credentials->items().value("1"), "pw-2");
    EXPECT_FALSE(credentials->items().contains("2"));
}

TEST_F(AdminControllerTest, AnEmptyListIsALegalState)
{
    const QJsonObject empty;
    writeStored({ { "LoginServerList", empty },
                  { "LoginUserList", empty },
                  { "LoginDisplayNameList", empty },
                  { "LoginPortList", empty } });
    startAdmin();
    invoke("menuPreferences");
    EXPECT_TRUE(rows().isEmpty());
    invoke("serverDelete");
    invoke("delServerOK");
    EXPECT_TRUE(admin->delServerWindow()->isVisible());
    invoke("delServerCancel");
    invoke("serverAdd");
    control<QLineEdit>(admin->addServerWindow(), "addServerHost")->setText("db.example");
    invoke("addServerOK");
    ASSERT_EQ(rows().size(), 1);
    EXPECT_EQ(rows()[0][0], "db.example");
    EXPECT_EQ(rows()[0][4], "3306");
}

TEST_F(AdminControllerTest, ReopeningOpenPreferencesKeepsUnsavedEdits)
{
    startAdmin();
    invoke("menuPreferences");
    invoke("serverAdd");
    control<QLineEdit>(admin->addServerWindow(), "addServerHost")->setText("kept.example");
    invoke("addServerOK");
    invoke("menuPreferences");
    ASSERT_EQ(rows().size(), 2);
    EXPECT_EQ(rows()[1][0], "kept.example");

    // Once closed, the window reloads what was saved.
    pref()->close();
    PreferencesStore other(QStringLiteral("veldry-manager"));
    other.setMap(QStringLiteral("LoginServerList"), { { "0", "changed.example" } });
    ASSERT_TRUE(other.flush());
    invoke("menuPreferences");
    ASSERT_EQ(rows().size(), 1);
    EXPECT_EQ(rows()[0][0], "changed.example");
}

TEST_F(AdminControllerTest, AnOpenCellEditorIsCommittedBeforeSaving)
{
    startAdmin();
    invoke("menuPreferences");
    const QModelIndex name = table()->model()->index(0, 3);
    table()->setCurrentIndex(name);
    table()->edit(name);
    auto *editor = qobject_cast<QLineEdit *>(table()->indexWidget(name));
    ASSERT_NE(editor, nullptr);
    editor->setText("Typed, never confirmed");
    pref()->close();
    EXPECT_EQ(storedJson()["LoginDisplayNameList"].toObject(),
              textMap({ "Typed, never confirmed" }));
}

TEST_F(AdminControllerTest, ClosingAnyNavigationPanelStoresBothFrames)
{
    startAdmin();
    NavPanel *panel = admin->navPanelHorizontal();
    panel->move(140, 120);
    panel->close();
    QJsonObject stored = storedJson();
    EXPECT_TRUE(stored.contains("VeldryNavPanelHorizontal"));
    EXPECT_TRUE(stored.contains("VeldryNavPanelVertical"));

    restart();
    EXPECT_EQ(admin->navPanelHorizontal()->pos(), QPoint(140, 120));
    invoke("menuShowNavPanelVertical");
    admin->navPanelVertical()->move(30, 40);
    admin->navPanelVertical()->close();
    restart();
    EXPECT_EQ(admin->navPanelHorizontal()->pos(), QPoint(140, 120));
    // The vertical panel was not shown in this run: its frame is kept, not re-saved with drift.
    const QJsonValue vertical = storedJson()["VeldryNavPanelVertical"];
    admin->navPanelHorizontal()->close();
    EXPECT_EQ(storedJson()["VeldryNavPanelVertical"], vertical);
    invoke("menuShowNavPanelVertical");
    EXPECT_EQ(admin->navPanelVertical()->pos(), QPoint(30, 40));
}

TEST_F(AdminControllerTest, DamagedPreferencesFileIsKeptAsideAndDefaultsApply)
{
    QDir().mkpath(QFileInfo(storePath()).absolutePath());
    const QByteArray garbage("{\"LoginServerList\": {\"0\": \"trunc\x00\xff\xfe", 36);
    {
        QFile file(storePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    startAdmin();
    invoke("menuPreferences");
    EXPECT_EQ(rows(),
              QList<QStringList>({ { "localhost", "root", "", "Local Database", "3306" } }));
    EXPECT_TRUE(admin->navPanelHorizontal()->isVisible());

    const QDir dir(QFileInfo(storePath()).absolutePath());
    const QStringList kept = dir.entryList({ "preferences.json.damaged-*" }, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    QFile keptFile(dir.filePath(kept[0]));
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptFile.readAll(), garbage);
    QFile fresh(storePath());
    ASSERT_TRUE(fresh.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QJsonDocument::fromJson(fresh.readAll()).isObject());
}

TEST_F(AdminControllerTest, MenuCommandsGoToTheActiveNavigator)
{
    startAdmin();
    auto *nav = navigator();
    ASSERT_NE(nav, nullptr);
    AppMenu *menu = admin->appMenu();
    auto action = [&](const char *name) {
        QAction *a = menu->findChild<QAction *>(QString::fromLatin1(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    };

    nav->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(nav));
    menu->updateEnabled();
    EXPECT_TRUE(action("menuSchemaCreateTable_")->isEnabled());
    nav->received.clear();
    for (const char *name : { "menuSchemaCreateTable_", "menuToolsRefresh_", "menuFileSQLConsole_",
                              "menuToolsTableDesigner_" })
        action(name)->trigger();
    EXPECT_EQ(nav->received,
              QStringList({ "menuCreateTable", "menuRefresh", "menuSQLConsole", "menuCreate" }));
    EXPECT_EQ(FakeTool::liveCount("SQLConsoleController"), 0);

    // With the panel active the same commands go to the main controller.
    admin->navPanelHorizontal()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(admin->navPanelHorizontal()));
    menu->updateEnabled();
    EXPECT_FALSE(action("menuSchemaCreateTable_")->isEnabled());
    EXPECT_FALSE(action("menuToolsTableDesigner_")->isEnabled()) << "no table designer installed";
    action("menuFileSQLConsole_")->trigger();
    action("menuFileDBNavigator_")->trigger();
    EXPECT_EQ(nav->received.size(), 4);
    EXPECT_EQ(FakeTool::liveCount("SQLConsoleController"), 1);
    EXPECT_EQ(FakeTool::liveCount("DataViewController"), 2);

    action("menuFilePreferences_")->trigger();
    EXPECT_TRUE(pref()->isVisible());
}

TEST_F(AdminControllerTest, LaunchActionsOpenInstalledToolsOnly)
{
    writeStored({ { "StartupDBNav", "0" } });
    startAdmin();
    struct Case
    {
        const char *slot;
        const char *opens; // nullptr: that tool is not installed here, nothing opens
    };
    const Case cases[] = {
        { "adminDetails", "DataViewController" },
        { "menuSQLConsole", "SQLConsoleController" },
        { "adminDesigner", "SQLConsoleController" },
        { "menuTablePrivileges", "SQLConsoleController" },
        { "menuMySQLDBA", "MySQLDBAPanel" },
        { "menuConnectionPrivileges", nullptr },
        { "menuCreateTable", nullptr },
        { "menuCreateDB", nullptr },
        { "menuCreateUser", nullptr },
        { "menuBackup", nullptr },
        { "menuJobsUser", nullptr },
        { "menuRestore", nullptr },
        { "adminRefresh", nullptr },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.slot);
        const int windowsBefore = visibleWindows();
        const int before = c.opens ? FakeTool::liveCount(c.opens) : 0;
        invoke(c.slot);
        if (c.opens) {
            EXPECT_EQ(FakeTool::liveCount(c.opens), before + 1);
            EXPECT_EQ(visibleWindows(), windowsBefore + 1);
        } else {
            EXPECT_EQ(visibleWindows(), windowsBefore);
        }
    }
    // The panel greys out the buttons of tools that are not installed.
    auto *panel = admin->navPanelHorizontal();
    EXPECT_TRUE(control<QToolButton>(panel, "navButton_adminDetails")->isEnabled());
    EXPECT_FALSE(control<QToolButton>(panel, "navButton_menuBackup")->isEnabled());

    invoke("adminViewLogs");
    invoke("menuImport");
    control<QToolButton>(panel, "navButton_adminViewLogs")->click();
    EXPECT_EQ(launcher->launched,
              QStringList({ "Tollam Log Viewer", "Veldry Import Tool", "Tollam Log Viewer" }));
}

TEST_F(AdminControllerTest, CommandsOfProgramsThatAreNotInstalledAreGreyedOut)
{
    writeStored({ { "StartupDBNav", "0" } });
    launcher->missing = QStringList({ "Tollam Log Viewer", "Veldry Import Tool" });
    startAdmin();
    auto *panel = admin->navPanelHorizontal();
    auto *logs = control<QToolButton>(panel, "navButton_adminViewLogs");
    ASSERT_NE(logs, nullptr);
    auto *viewLogs = admin->appMenu()->findChild<QAction *>(QStringLiteral("menuToolsViewLogs_"));
    auto *import = admin->appMenu()->findChild<QAction *>(QStringLiteral("menuFileImport_"));
    ASSERT_NE(viewLogs, nullptr);
    ASSERT_NE(import, nullptr);
    admin->appMenu()->updateEnabled();
    EXPECT_FALSE(logs->isEnabled());
    EXPECT_EQ(logs->toolTip(), QStringLiteral("not installed"));
    EXPECT_FALSE(viewLogs->isEnabled());
    EXPECT_EQ(viewLogs->toolTip(), QStringLiteral("not installed"));
    EXPECT_FALSE(import->isEnabled());
    EXPECT_TRUE(admin->appMenu()->toolsMenu()->toolTipsVisible());
    // The panel's other buttons keep their own tooltips.
    EXPECT_NE(control<QToolButton>(panel, "navButton_menuPreferences")->toolTip(),
              QStringLiteral("not installed"));

    // Installed later (e.g. by scripts/run.sh): the next showing of the panel and the menus
    // offers it.
    launcher->missing.clear();
    panel->hide();
    invoke("menuShowNavPanel");
    admin->appMenu()->updateEnabled();
    EXPECT_TRUE(logs->isEnabled());
    EXPECT_EQ(logs->toolTip(), QStringLiteral("Open Tollam Log Viewer"));
    EXPECT_TRUE(viewLogs->isEnabled());
    EXPECT_NE(viewLogs->toolTip(), QStringLiteral("not installed"));
    EXPECT_TRUE(import->isEnabled());
}

TEST_F(AdminControllerTest, ServerControlWindowOpensAndItsCommandsDoNothing)
{
    shell::registerTools();
    startAdmin();
    invoke("menuServerSettings");
    QMainWindow *window = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->inherits("veldry::manager::DBServerController"))
            window = qobject_cast<QMainWindow *>(w);
    }
    ASSERT_NE(window, nullptr);
    auto *selector = control<QComboBox>(window, "environmentStartupSelector");
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->count(), 3);
    EXPECT_EQ(selector->itemText(0), "ON");
    control<QLabel>(window, "statusText");
    control<veldry::ui::Spinner>(window, "statusProgress");
    control<QWidget>(window, "sqlAdmin");
    // Its Stop for waits on a server sits beside the spinner and is hidden while nothing waits.
    auto *stop = control<QPushButton>(window, "stopButton");
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->text(), "Stop");
    EXPECT_FALSE(stop->isVisible());
    EXPECT_EQ(veldry::ui::StatusLine::forWindow(window).stopButton(), stop);
    const QString before = control<QLabel>(window, "statusText")->text();
    for (const char *slot :
         { "controlStartup", "controlShutdown", "controlReload", "controlRefresh",
           "environmentStartupSelectorChanged", "activateDoc" })
        EXPECT_TRUE(QMetaObject::invokeMethod(window, slot)) << slot;
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(control<QLabel>(window, "statusText")->text(), before);
    EXPECT_EQ(menuTitles(window),
              QStringList({ "&File", "&Schema", "&Tools", "&Replication", "&Help" }));
    QPointer<QMainWindow> guard(window);
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull()) << "deleted on close";
}

TEST_F(AdminControllerTest, KeyringFailureOnSaveIsReported)
{
    credentials->setWriteFails(true);
    startAdmin();
    invoke("menuPreferences");
    pref()->close();
    QMessageBox *alert = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == "prefSaveAlert" && w->isVisible())
            alert = qobject_cast<QMessageBox *>(w);
    }
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->text().contains("keyring"));
    alert->close();
}

TEST_F(AdminControllerTest, TheProgramEndsWhenItsLastWindowCloses)
{
    startAdmin(); // the panel and one navigator
    QApplication::setQuitOnLastWindowClosed(true);
    bool runningAfterFirstClose = false;
    QTimer::singleShot(0, admin, [this] { admin->navPanelHorizontal()->close(); });
    QTimer::singleShot(50, admin, [&] {
        runningAfterFirstClose = true;
        navigator()->close();
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(10000);
    EXPECT_EQ(QApplication::exec(), 0);
    guard.stop();
    QApplication::setQuitOnLastWindowClosed(false);
    EXPECT_TRUE(runningAfterFirstClose);
}

// Every control of every tab gets at least the room it needs at the tab's fixed height. With
// VELDRY_SCREENSHOT_DIR set the windows are also saved as pictures, for looking at them.
TEST_F(AdminControllerTest, EveryTabFitsItsControls)
{
    writeStored({ { "LoginServerList", textMap({ "localhost", "db.example.org" }) },
                  { "LoginUserList", textMap({ "root", "backup" }) },
                  { "LoginDisplayNameList", textMap({ "Local Database", "Office server" }) },
                  { "LoginPortList", textMap({ "3306", "3307" }) } });
    credentials->write("1", "secret");
    startAdmin();
    invoke("menuPreferences");
    table()->selectRow(1);
    const QString shots = qEnvironmentVariable("VELDRY_SCREENSHOT_DIR");
    const auto save = [&](QWidget *w, const QString &name) {
        if (!shots.isEmpty())
            w->grab().save(shots + u'/' + name + QStringLiteral(".png"));
    };
    auto *box = control<QStackedWidget>(pref(), "settingView");
    const std::pair<const char *, const char *> tabs[]
        = { { "settingTabConnections", "connections" },
            { "settingTabQuery", "query" },
            { "settingTabStartup", "startup" } };
    for (const auto &[slot, name] : tabs) {
        SCOPED_TRACE(slot);
        invoke(slot);
        QApplication::processEvents();
        QWidget *page = box->currentWidget();
        for (QWidget *w : page->findChildren<QWidget *>()) {
            const bool control = qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w)
                || qobject_cast<QLabel *>(w) || qobject_cast<QGroupBox *>(w)
                || qobject_cast<QTableView *>(w);
            if (!control || !w->isVisibleTo(page))
                continue;
            const QRect inBox(w->mapTo(box, QPoint(0, 0)), w->size());
            EXPECT_TRUE(box->rect().contains(inBox)) << w->objectName().toStdString();
            EXPECT_GE(w->height(), w->minimumSizeHint().height()) << w->objectName().toStdString();
        }
        save(pref(), QStringLiteral("preferences-") + QLatin1StringView(name));
    }
    save(admin->navPanelHorizontal(), QStringLiteral("navpanel-horizontal"));
    invoke("menuShowNavPanelVertical");
    QApplication::processEvents();
    save(admin->navPanelVertical(), QStringLiteral("navpanel-vertical"));
    invoke("settingTabConnections");
    invoke("serverAdd");
    QApplication::processEvents();
    save(admin->addServerWindow(), QStringLiteral("add-server"));
}

TEST_F(AdminControllerTest, EscapeCancelsAnOpenEditThenClosesAndSavesThePreferences)
{
    startAdmin();
    invoke("menuPreferences");
    pref()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pref()));
    const QModelIndex host = table()->model()->index(0, 0);
    table()->setCurrentIndex(host);
    table()->edit(host);
    auto *editor = qobject_cast<QLineEdit *>(table()->indexWidget(host));
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    editor->setText("discarded.example");
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_TRUE(pref()->isVisible()) << "the first Escape only ends the edit";
    EXPECT_EQ(rows()[0][0], "localhost");

    QTest::keyClick(table(), Qt::Key_Escape);
    EXPECT_FALSE(pref()->isVisible());
    EXPECT_EQ(storedJson()["LoginServerList"].toObject(), textMap({ "localhost" }));
}

TEST_F(AdminControllerTest, MenuItemsAndPanelButtonsRunTheirLaunchActions)
{
    veldry::shelltest::RecordingController recorder;
    AppMenu menu(&recorder);
    NavPanel panel(Qt::Horizontal, &recorder);
    const std::pair<const char *, const char *> menuItems[] = {
        { "menuToolsDesigner_", "adminDesigner" },
        { "menuToolsTablePrivileges_", "menuTablePrivileges" },
        { "menuFileRestore_", "menuRestore" },
        { "menuFileBackup_", "menuBackup" },
    };
    const std::pair<const char *, const char *> buttons[] = {
        { "navButton_adminDesigner", "adminDesigner" },
        { "navButton_menuTablePrivileges", "menuTablePrivileges" },
        { "navButton_menuPreferences", "menuPreferences" },
    };
    // The fakes installed here: the SQL console, so its commands are enabled.
    for (const auto &[name, slot] : menuItems) {
        SCOPED_TRACE(name);
        recorder.received.clear();
        QAction *action = menu.findChild<QAction *>(QString::fromLatin1(name));
        ASSERT_NE(action, nullptr);
        if (QByteArray(slot) == "menuBackup") {
            EXPECT_FALSE(action->isEnabled()) << "no backup tool installed";
            continue;
        }
        EXPECT_TRUE(action->isEnabled());
        action->trigger();
        EXPECT_EQ(recorder.received, QStringList { slot });
    }
    panel.show();
    for (const auto &[name, slot] : buttons) {
        SCOPED_TRACE(name);
        recorder.received.clear();
        auto *button = control<QToolButton>(&panel, name);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(recorder.received, QStringList { slot });
    }

    // With the real controller the designer and the table privileges open SQL consoles.
    startAdmin();
    const int consoles = FakeTool::liveCount("SQLConsoleController");
    control<QToolButton>(admin->navPanelHorizontal(), "navButton_adminDesigner")->click();
    admin->appMenu()->findChild<QAction *>("menuToolsTablePrivileges_")->trigger();
    EXPECT_EQ(FakeTool::liveCount("SQLConsoleController"), consoles + 2);
}

TEST_F(AdminControllerTest, PreferencesCommandOnAnOpenWindowShowsTheConnectionsTab)
{
    startAdmin();
    invoke("menuPreferences");
    invoke("serverAdd");
    control<QLineEdit>(admin->addServerWindow(), "addServerHost")->setText("unsaved.example");
    invoke("addServerOK");
    invoke("settingTabStartup");
    auto *box = control<QStackedWidget>(pref(), "settingView");
    ASSERT_EQ(box->currentWidget()->objectName(), "settingStartupView");
    const int startupHeight = pref()->height();

    admin->appMenu()->findChild<QAction *>("menuFilePreferences_")->trigger();
    EXPECT_EQ(box->currentWidget()->objectName(), "settingConnectionsView");
    EXPECT_EQ(control<QTabBar>(pref(), "settingTabBar")->currentIndex(), 0);
    EXPECT_EQ(pref()->height() - startupHeight, 140);
    EXPECT_EQ(rows().size(), 2) << "the unsaved entry is still there";
}

TEST_F(AdminControllerTest, RowsPerPageTakesZeroAndMoreOnly)
{
    startAdmin();
    invoke("menuPreferences");
    invoke("settingTabQuery");
    auto *rowsField = control<QLineEdit>(pref(), "settingRows");
    const std::pair<const char *, const char *> cases[] = {
        { "-5", "5" },   { "0", "0" },  { "abc", "" },
        { "1e3", "13" }, { "+7", "7" }, { "250", "250" },
    };
    for (const auto &[typed, shown] : cases) {
        SCOPED_TRACE(typed);
        rowsField->clear();
        QTest::keyClicks(rowsField, QString::fromLatin1(typed));
        EXPECT_EQ(rowsField->text(), shown);
    }
    pref()->close();
    EXPECT_EQ(storedJson()["ResultRows"].toString(), "250");
}

// A password the keyring could not read at load opens its editor empty; leaving that editor
// without typing (click elsewhere, Enter, or closing the window) must not wipe the stored password.
TEST_F(AdminControllerTest, LeavingTheEditorOfAnUnreadPasswordUnchangedKeepsIt)
{
    enum class Leave { ClickAway, Enter, CloseWindow };
    for (const Leave leave : { Leave::ClickAway, Leave::Enter, Leave::CloseWindow }) {
        SCOPED_TRACE(int(leave));
        writeStored({ { "LoginServerList", textMap({ "alpha", "bravo" }) },
                      { "LoginUserList", textMap({ "ua", "ub" }) },
                      { "LoginDisplayNameList", textMap({ "A", "B" }) },
                      { "LoginPortList", textMap({ "1", "2" }) } });
        credentials->write("0", "secret-a");
        credentials->write("1", "secret-b");
        credentials->setReadFails(true);
        restart();
        invoke("menuPreferences");
        credentials->setReadFails(false); // it answers again by the time the window closes
        ASSERT_TRUE(admin->serverList().isPasswordUnknown(0));
        pref()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(pref()));

        const QModelIndex password = table()->model()->index(0, ServerTableModel::PasswordColumn);
        const QPoint centre = table()->visualRect(password).center();
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(table()->viewport(), Qt::LeftButton, {}, centre);
        auto *editor = qobject_cast<QLineEdit *>(table()->indexWidget(password));
        ASSERT_NE(editor, nullptr) << "double-click opens the masked editor";
        EXPECT_EQ(editor->echoMode(), QLineEdit::Password);
        switch (leave) {
        case Leave::ClickAway: {
            const QModelIndex host = table()->model()->index(1, 0);
            QTest::mouseClick(table()->viewport(), Qt::LeftButton, {},
                              table()->visualRect(host).center());
            EXPECT_EQ(table()->indexWidget(password), nullptr) << "the editor closed";
            break;
        }
        case Leave::Enter:
            QTest::keyClick(editor, Qt::Key_Return);
            QApplication::processEvents(); // the view closes the editor in a queued call
            EXPECT_EQ(table()->indexWidget(password), nullptr) << "the editor closed";
            break;
        case Leave::CloseWindow:
            break;
        }
        EXPECT_TRUE(admin->serverList().isPasswordUnknown(0));
        pref()->close();
        EXPECT_EQ(credentials->items().value("0"), "secret-a");
        EXPECT_EQ(credentials->items().value("1"), "secret-b");
    }

    // Typing still sets the password, even to the empty text.
    invoke("menuPreferences");
    const QModelIndex password = table()->model()->index(1, ServerTableModel::PasswordColumn);
    table()->setCurrentIndex(password);
    table()->edit(password);
    auto *editor = qobject_cast<QLineEdit *>(table()->indexWidget(password));
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    pref()->close();
    EXPECT_EQ(credentials->items().value("1"), "");
}

// A damaged file or one that cannot be read is named in an alert once at start; one that cannot be
// read is left as it is (nothing is saved over it).
TEST_F(AdminControllerTest, PreferencesThatCouldNotBeReadAreReportedAtStart)
{
    const auto readAlert = [] {
        QMessageBox *found = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() == "prefReadAlert" && w->isVisible())
                found = qobject_cast<QMessageBox *>(w);
        }
        return found;
    };
    const QString folder = QFileInfo(storePath()).absolutePath();

    // Damaged: moved aside, the alert names the kept file.
    QDir().mkpath(folder);
    {
        QFile file(storePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"LoginServerList\": ");
    }
    restart();
    QMessageBox *alert = readAlert();
    ASSERT_NE(alert, nullptr);
    const QStringList kept = QDir(folder).entryList({ "preferences.json.damaged-*" }, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(alert->informativeText().contains(QDir(folder).filePath(kept[0])))
        << alert->informativeText().toStdString();
    delete alert;
    restart();
    EXPECT_EQ(readAlert(), nullptr) << "once: the next start reads the fresh file";

    // Unreadable: the preferences file is something that cannot be read as one.
    ASSERT_TRUE(QFile::remove(storePath()));
    ASSERT_TRUE(QDir().mkpath(storePath() + "/inside"));
    restart();
    alert = readAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->text().contains("could not be read"));
    EXPECT_TRUE(alert->informativeText().contains(storePath()));
    delete alert;
    invoke("menuPreferences");
    pref()->close(); // saving the preferences must not replace what could not be read
    EXPECT_TRUE(QFileInfo(storePath() + "/inside").isDir());
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == "prefSaveAlert")
            delete w;
    }

    // The config folder itself is unusable.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    {
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    restart();
    alert = readAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->text().contains("could not be read"));
    delete alert;
    QFile::remove(folder);
}

// A file another program damages while the manager runs costs no setting: the list the manager
// holds stays, is written back at the next save, and the user is told.
TEST_F(AdminControllerTest, AFileDamagedWhileRunningKeepsTheHeldListAndSaysSo)
{
    writeStored({ { "LoginServerList", textMap({ "alpha.example", "bravo.example" }) },
                  { "LoginUserList", textMap({ "root", "admin" }) },
                  { "LoginDisplayNameList", textMap({ "Alpha", "Bravo" }) },
                  { "LoginPortList", textMap({ "3306", "3307" }) } });
    startAdmin();
    const ServerList before = ServerList::loadShared();
    ASSERT_EQ(before.count(), 2);
    {
        QFile file(storePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("{\"LoginServerList\": ");
    }
    const ServerList during = ServerList::loadShared(); // as a tool window opening does
    EXPECT_EQ(during.count(), before.count());
    EXPECT_EQ(during.entry(0).host, before.entry(0).host);
    QMessageBox *alert = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == "prefReadAlert" && w->isVisible())
            alert = qobject_cast<QMessageBox *>(w);
    }
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->informativeText().contains("keeps the settings it holds"))
        << alert->informativeText().toStdString();
    delete alert;

    invoke("menuPreferences");
    pref()->close(); // the next save writes the held list back
    ManagerContext::preferences().flush();
    QFile file(storePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject saved = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(saved.value("LoginServerList").toObject(), textMap({ "alpha.example", "bravo.example" }));
}

TEST_F(AdminControllerTest, TheConnectTimeoutPreferenceSetsTheTimeOutOfEveryConnection)
{
    const std::pair<QJsonObject, int> cases[] = {
        { {}, 10 },
        { { { "ConnectTimeout", "3" } }, 3 },
        { { { "ConnectTimeout", "0" } }, 10 },
        { { { "ConnectTimeout", "abc" } }, 10 },
        { { { "ConnectTimeout", "-4" } }, 10 },
    };
    for (const auto &[stored, seconds] : cases) {
        SCOPED_TRACE(seconds);
        writeStored(stored);
        restart();
        EXPECT_EQ(veldry::mysql::defaultConnectTimeout(), seconds);
        EXPECT_EQ(veldry::mysql::ConnectParams().connectTimeout, seconds);
    }
    EXPECT_EQ(PreferencesStore::shared("veldry-manager").text("ConnectTimeout"), "-4");
    writeStored({});
    restart();
    EXPECT_EQ(PreferencesStore::shared("veldry-manager").text("ConnectTimeout"), "10");
}

// A delete closed while the keyring refuses writes: the stored list stays as it was (so no entry
// reads its neighbour's password at the next start), and the alert says the list was not saved.
TEST_F(AdminControllerTest, ADeleteTheKeyringRefusesIsNotSavedAndSaysSo)
{
    writeStored({ { "LoginServerList", textMap({ "alpha", "bravo", "charlie" }) },
                  { "LoginUserList", textMap({ "ua", "ub", "uc" }) },
                  { "LoginDisplayNameList", textMap({ "A", "B", "C" }) },
                  { "LoginPortList", textMap({ "1", "2", "3" }) } });
    for (int i = 0; i < 3; ++i)
        credentials->write(QString::number(i), QStringLiteral("pw-%1").arg(i));
    startAdmin();
    invoke("menuPreferences");
    table()->selectRow(0);
    invoke("serverDelete");
    invoke("delServerOK");
    ASSERT_EQ(rows().size(), 2);
    credentials->setWriteFails(true); // a locked keyring whose prompt was cancelled
    pref()->close();

    QMessageBox *alert = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == "prefSaveAlert" && w->isVisible())
            alert = qobject_cast<QMessageBox *>(w);
    }
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->text().contains("not saved")) << alert->text().toStdString();
    delete alert;

    credentials->setWriteFails(false);
    restart();
    invoke("menuPreferences");
    ASSERT_EQ(rows().size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows()[i][0], QStringList({ "alpha", "bravo", "charlie" })[i]);
        EXPECT_EQ(admin->serverList().entry(i).password, QStringLiteral("pw-%1").arg(i));
    }
}

// The preferences opened from the panel before the rest of the start-up has read the list: the
// window reads it itself, and what is saved from it, or still open when the start-up ends, keeps
// every stored password.
TEST_F(AdminControllerTest, PreferencesUsedBeforeTheStartUpEndsKeepTheStoredPasswords)
{
    for (const bool closeBeforeTheEnd : { true, false }) {
        SCOPED_TRACE(closeBeforeTheEnd);
        writeStored({ { "LoginServerList", textMap({ "alpha", "bravo" }) },
                      { "LoginUserList", textMap({ "ua", "ub" }) },
                      { "LoginDisplayNameList", textMap({ "A", "B" }) },
                      { "LoginPortList", textMap({ "1", "2" }) } });
        credentials->write("0", "secret-a");
        credentials->write("1", "secret-b");
        credentials->remove("2");
        delete admin;
        FakeTool::deleteAll();
        PreferencesStore::resetShared();
        admin = new AdminController(qApp);
        admin->start();
        ASSERT_FALSE(admin->hasStarted());
        invoke("menuPreferences");
        ASSERT_EQ(rows().size(), 2);
        auto *sheet = admin->addServerWindow();
        invoke("serverAdd");
        control<QLineEdit>(sheet, "addServerHost")->setText("charlie");
        control<QLineEdit>(sheet, "addServerPassword")->setText("secret-c");
        invoke("addServerOK");
        if (closeBeforeTheEnd)
            pref()->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return admin->hasStarted(); }, 5000));
        EXPECT_EQ(admin->serverList().count(), 3);
        if (!closeBeforeTheEnd)
            pref()->close();
        EXPECT_EQ(storedJson()["LoginServerList"].toObject(),
                  textMap({ "alpha", "bravo", "charlie" }));
        EXPECT_EQ(credentials->items().value("0"), "secret-a");
        EXPECT_EQ(credentials->items().value("1"), "secret-b");
        EXPECT_EQ(credentials->items().value("2"), "secret-c");
    }
}
