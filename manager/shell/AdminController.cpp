#include "AdminController.h"
#include "ShellLog.h"

#include "AppMenu.h"
#include "ManagerContext.h"
#include "NavPanel.h"
#include "PreferenceKeys.h"
#include "ServerTableModel.h"
#include "ServerTableView.h"
#include "ToolRegistry.h"
#include "launch/AppLauncher.h"
#include "mysql/MysqlTypes.h"
#include "ui/StatusLine.h"
#include "ui/WindowFrames.h"
#include "ui/WindowPlacement.h"

#include "ServerSheet.h"
#include "ui_AddServer.h"
#include "ui_EditServer.h"
#include "ui_DeleteServer.h"
#include "ui_Preferences.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTabBar>
#include <QThread>
#include <QTimer>

#include <functional>

namespace veldry::manager {

namespace {

constexpr auto PrefWindowTitle = "Veldry Manager Preferences";
constexpr int DefaultConnectTimeout = 10; // seconds, the registered default of ConnectTimeout
constexpr auto FrameHorizontal = "VeldryNavPanelHorizontal";
constexpr auto FrameVertical = "VeldryNavPanelVertical";
enum Tab { ConnectionsTab, QueryTab, StartupTab };

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

prefs::PreferencesStore &store()
{
    return ManagerContext::preferences();
}

void bringToFront(QWidget *window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

AdminController::AdminController(QObject *parent)
    : QObject(parent)
    , m_prefUi(std::make_unique<Ui::Preferences>())
    , m_addUi(std::make_unique<Ui::AddServer>())
    , m_editUi(std::make_unique<Ui::EditServer>())
    , m_delUi(std::make_unique<Ui::DeleteServer>())
{
    setObjectName(QStringLiteral("AdminController"));
    m_menu = new AppMenu(this, this);

    m_navPanelHorizontal = std::make_unique<NavPanel>(Qt::Horizontal, this);
    m_navPanelVertical = std::make_unique<NavPanel>(Qt::Vertical, this);


    // The preferences window is built when first needed (after the first window at start-up):
    // its sheets' button boxes load the style's icons and the image plug-ins.
    for (QWidget *window : { static_cast<QWidget *>(m_navPanelHorizontal.get()),
                             static_cast<QWidget *>(m_navPanelVertical.get()) })
        window->installEventFilter(this);
    // Each panel gets the menu bar when it is first shown: only one of them is ever on screen.

    // Every tool window opened from now on shows the application menu.
    ToolRegistry::setOpenedHook([menu = QPointer<AppMenu>(m_menu)](QObject *controller) {
        auto *widget = qobject_cast<QWidget *>(controller);
        if (menu && widget)
            menu->attachTo(widget->window());
    });
}

AdminController::~AdminController()
{
    ToolRegistry::setOpenedHook(nullptr);
    for (QWidget *window :
         { static_cast<QWidget *>(m_navPanelHorizontal.get()),
           static_cast<QWidget *>(m_navPanelVertical.get()), m_prefWindow.get() }) {
        if (window)
            window->removeEventFilter(this);
    }
}

void AdminController::ensurePreferencesWindow()
{
    if (m_prefWindow)
        return;
    m_prefWindow = std::make_unique<QWidget>();
    m_prefUi->setupUi(m_prefWindow.get());
    m_tabBar = new QTabBar(m_prefWindow.get());
    m_tabBar->setObjectName(QStringLiteral("settingTabBar"));
    m_tabBar->setDocumentMode(true);
    m_tabBar->setExpanding(false);
    m_tabBar->addTab(tr("Connections"));
    m_tabBar->addTab(tr("Query"));
    m_tabBar->addTab(tr("Startup"));
    m_prefUi->settingTabRow->addWidget(m_tabBar);
    m_prefUi->settingTabRow->addStretch();
    connect(m_tabBar, &QTabBar::currentChanged, this, [this](int tab) {
        switch (tab) {
        case ConnectionsTab:
            settingTabConnections();
            break;
        case QueryTab:
            settingTabQuery();
            break;
        case StartupTab:
            settingTabStartup();
            break;
        }
    });

    // Rows per page: 0 (empty pages) and more; nothing else can be typed.
    m_prefUi->settingRows->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,9}")), m_prefUi->settingRows));

    m_serverModel = new ServerTableModel(m_prefUi->dbTable);
    m_serverModel->setList(&m_servers);
    ServerTableView *table = m_prefUi->dbTable;
    table->setModel(m_serverModel);
    QHeaderView *header = table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->resizeSection(0, 160);
    header->resizeSection(1, 100);
    header->resizeSection(2, 100);
    header->setSectionResizeMode(3, QHeaderView::Stretch);
    header->resizeSection(4, 70);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 8);

    connect(m_prefUi->serverAddButton, &QPushButton::clicked, this, &AdminController::serverAdd);
    connect(m_prefUi->serverDeleteButton, &QPushButton::clicked, this,
            &AdminController::serverDelete);
    connect(m_prefUi->prefCloseButton, &QPushButton::clicked, m_prefWindow.get(), &QWidget::close);
    // The window has no menu bar of its own, so it takes the usual closing keys itself. An open
    // cell editor takes Escape first (it cancels the edit).
    for (const QKeySequence &keys :
         { QKeySequence(QKeySequence::Close), QKeySequence(Qt::Key_Escape) })
        connect(new QShortcut(keys, m_prefWindow.get()), &QShortcut::activated, m_prefWindow.get(),
                &QWidget::close);

    // The sheets belong to the preferences window and are opened window-modal with open().
    m_addServerWindow = new QDialog(m_prefWindow.get(), Qt::Sheet);
    m_addUi->setupUi(m_addServerWindow);
    m_addUi->addServerButtons->button(QDialogButtonBox::Ok)->setText(tr("&Add"));
    connect(m_addUi->addServerButtons, &QDialogButtonBox::accepted, this,
            &AdminController::addServerOK);
    connect(m_addUi->addServerButtons, &QDialogButtonBox::rejected, this,
            &AdminController::addServerCancel);
    m_addSheet = new ServerSheet(m_addServerWindow, QStringLiteral("addServer"));
    connect(m_addUi->addServerTest, &QPushButton::clicked, this, &AdminController::addServerTest);
    m_editServerWindow = new QDialog(m_prefWindow.get(), Qt::Sheet);
    m_editUi->setupUi(m_editServerWindow);
    m_editSheet = new ServerSheet(m_editServerWindow, QStringLiteral("editServer"));
    connect(m_editUi->editServerButtons, &QDialogButtonBox::accepted, this,
            &AdminController::editServerOK);
    connect(m_editUi->editServerButtons, &QDialogButtonBox::rejected, this,
            &AdminController::editServerCancel);
    connect(m_editUi->editServerTest, &QPushButton::clicked, this,
            &AdminController::editServerTest);
    connect(m_prefUi->serverEditButton, &QPushButton::clicked, this, &AdminController::serverEdit);
    m_delServerWindow = new QDialog(m_prefWindow.get(), Qt::Sheet);
    m_delUi->setupUi(m_delServerWindow);
    m_delUi->delServerButtons->button(QDialogButtonBox::Ok)->setText(tr("&Delete"));
    connect(m_delUi->delServerButtons, &QDialogButtonBox::accepted, this,
            &AdminController::delServerOK);
    connect(m_delUi->delServerButtons, &QDialogButtonBox::rejected, this,
            &AdminController::delServerCancel);
    // While a sheet is up the preferences window waits; Escape ends a sheet like its Cancel.
    for (QDialog *sheet : { m_addServerWindow, m_delServerWindow, m_editServerWindow })
        sheet->setWindowModality(Qt::WindowModal);
    m_prefWindow->installEventFilter(this);
}

void AdminController::start()
{
    prefs::PreferencesStore &defaults = store();
    // What the first reading of the file found; later readings see the file as it is now.
    const ReadProblem problem { defaults.readProblem(), defaults.damagedFileKeptAs(),
                                defaults.readErrorText() };
    ServerList::registerDefaults(defaults);
    defaults.flush();
    const int timeout = defaults.integer(key(keys::ConnectTimeout));
    // A text that is no positive number must not mean "wait forever": it means the default.
    mysql::setDefaultConnectTimeout(timeout > 0 ? timeout : DefaultConnectTimeout);
    // The server list with its passwords (a credential store with its key exchange), the other
    // start-up windows and the greying of commands not installed cost time the user would spend
    // looking at nothing: when the navigation panel is the first window, it is shown first and the
    // rest follows once it has been painted.
    const auto rest = [this, problem] {
        if (m_started)
            return;
        m_started = true;
        // Opened meanwhile, the preferences window has read the list itself.
        ensurePreferencesWindow();
        if (!m_prefWindow->isVisible())
            loadPreferencesDefaults();
        awakeShowWindows();
        reportReadProblem(problem);
        emit startupFinished();
    };
    if (defaults.integer(key(keys::StartupDBAPanel)) != 1
        && defaults.integer(key(keys::StartupNavPanel)) == 1) {
        ui::WindowPlacement::restoreFrame(defaults, key(FrameHorizontal),
                                          m_navPanelHorizontal.get());
        ui::WindowPlacement::restoreFrame(defaults, key(FrameVertical), m_navPanelVertical.get());
        menuShowNavPanel();
        QWidget *first = m_navPanelHorizontal->isVisible()
            ? static_cast<QWidget *>(m_navPanelHorizontal.get())
            : m_navPanelVertical.get();
        whenFirstPainted(first, rest);
    } else {
        rest();
    }
    // A file damaged while the program runs (another program wrote it) is told as well.
    // Each damage is moved aside and told once; a file that stays unreadable is told once.
    defaults.setLaterProblemHandler(
        [self = QPointer<AdminController>(this),
         unreadableTold = false](prefs::PreferencesStore::ReadProblem kind) mutable {
            if (!self)
                return;
            if (kind == prefs::PreferencesStore::ReadProblem::Unreadable
                && std::exchange(unreadableTold, true))
                return;
            prefs::PreferencesStore &s = store();
            self->reportReadProblem({ kind, s.damagedFileKeptAs(), s.readErrorText(), true });
        });
}

// --- start-up -------------------------------------------------------------------------------

namespace {

// Runs `then` from the event loop once `window` has been painted (or, should it never be, after
// half a second), then goes.
class FirstPaintWatch : public QObject
{
public:
    FirstPaintWatch(QWidget *window, std::function<void()> then)
        : QObject(window)
        , m_then(std::move(then))
    {
        window->installEventFilter(this);
        QTimer::singleShot(500, this, &FirstPaintWatch::fire);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        // After this paint has reached the screen, not inside it.
        if (event->type() == QEvent::Paint)
            QTimer::singleShot(0, this, &FirstPaintWatch::fire);
        return false;
    }

private:
    void fire()
    {
        if (!m_then)
            return;
        const std::function<void()> then = std::exchange(m_then, nullptr);
        parent()->removeEventFilter(this);
        deleteLater();
        then();
    }
    std::function<void()> m_then;
};

} // namespace

void AdminController::whenFirstPainted(QWidget *window, std::function<void()> then)
{
    new FirstPaintWatch(window, std::move(then));
}

void AdminController::awakeShowWindows()
{
    ensurePreferencesWindow();
    m_menu->updateEnabled();
    selectServerRow(0);

    prefs::PreferencesStore &defaults = store();
    // A panel the start-up has already shown keeps the frame it came up with.
    for (const auto &[name, panel] : { std::pair(FrameHorizontal, m_navPanelHorizontal.get()),
                                       std::pair(FrameVertical, m_navPanelVertical.get()) }) {
        if (!panel->isVisible())
            ui::WindowPlacement::restoreFrame(defaults, key(name), panel);
    }

    // Only the value 1 counts: "2" or "yes" open nothing.
    bool opened = false;
    if (defaults.integer(key(keys::StartupDBAPanel)) == 1)
        opened |= openTool(QStringLiteral("MySQLDBAPanel"));
    if (defaults.integer(key(keys::StartupNavPanel)) == 1) {
        menuShowNavPanel();
        opened = true;
    }
    if (defaults.integer(key(keys::StartupDBNav)) == 1)
        opened |= openTool(QStringLiteral("DataViewController"));
    if (defaults.integer(key(keys::StartupSQLConsole)) == 1)
        opened |= openTool(QStringLiteral("SQLConsoleController"));
    // Without any window the program could not be reached at all (there is no global menu bar).
    if (!opened)
        menuShowNavPanel();
    // The windows opened from now on cascade from the last one.
    ui::WindowPlacement::finishStartup();
}

// --- launch actions ---------------------------------------------------------------------------

bool AdminController::openTool(const QString &controllerName)
{
    return ToolRegistry::open(controllerName) != nullptr;
}

void AdminController::adminDetails()
{
    openTool(QStringLiteral("DataViewController"));
}

void AdminController::menuSQLConsole()
{
    openTool(QStringLiteral("SQLConsoleController"));
}

void AdminController::adminDesigner()
{
    openTool(QStringLiteral("SQLConsoleController"));
}

void AdminController::menuTablePrivileges()
{
    openTool(QStringLiteral("SQLConsoleController"));
}

void AdminController::menuConnectionPrivileges()
{
    openTool(QStringLiteral("PrivConnectionsController"));
}

void AdminController::menuMySQLDBA()
{
    openTool(QStringLiteral("MySQLDBAPanel"));
}

void AdminController::menuReplication()
{
    openTool(QStringLiteral("ReplicationTopologyController"));
}

void AdminController::menuCreateTable()
{
    openTool(QStringLiteral("CreateTableController"));
}

void AdminController::menuCreateDB()
{
    openTool(QStringLiteral("CreateDBController"));
}

void AdminController::menuCreateUser()
{
    openTool(QStringLiteral("CreateUserController"));
}

void AdminController::menuBackup()
{
    openTool(QStringLiteral("DBBackupController"));
}

void AdminController::menuJobsUser()
{
    openTool(QStringLiteral("crontabController"));
}

void AdminController::menuServerSettings()
{
    openTool(QStringLiteral("DBServerController"));
}

void AdminController::adminViewLogs()
{
    launch::AppLauncher::instance().launch(QStringLiteral("Tollam Log Viewer"));
}

void AdminController::menuImport()
{
    // Without the import application installed, the suite's own CSV import opens instead.
    const QString application = QStringLiteral("Veldry Import Tool");
    if (launch::AppLauncher::instance().isInstalled(application)
        && launch::AppLauncher::instance().launch(application))
        return;
    openTool(QStringLiteral("CSVImportController"));
}

void AdminController::menuShowNavPanel()
{
    prefs::PreferencesStore &defaults = store();
    defaults.synchronize();
    if (defaults.integer(key(keys::StartupNavPanelOrientation)) == 0)
        menuShowNavPanelHorizontal();
    else
        menuShowNavPanelVertical();
}

void AdminController::menuShowNavPanelHorizontal()
{
    m_menu->attachTo(m_navPanelHorizontal.get());
    if (!m_navPanelHorizontal->isVisible())
        ui::WindowPlacement::placeNew(m_navPanelHorizontal.get());
    bringToFront(m_navPanelHorizontal.get());
    m_navPanelVertical->hide();
}

void AdminController::menuShowNavPanelVertical()
{
    m_menu->attachTo(m_navPanelVertical.get());
    m_navPanelHorizontal->hide();
    if (!m_navPanelVertical->isVisible())
        ui::WindowPlacement::placeNew(m_navPanelVertical.get());
    bringToFront(m_navPanelVertical.get());
}

void AdminController::menuPreferences()
{
    ensurePreferencesWindow();
    settingTabConnections();
    // Reloading an open window would throw away additions and edits not yet saved. The window is
    // on screen before the list is read, so a slow keyring shows its wait (and its Stop) there.
    const bool reload = !m_prefWindow->isVisible();
    if (reload)
        ui::WindowPlacement::placeNew(m_prefWindow.get());
    bringToFront(m_prefWindow.get());
    if (reload)
        loadPreferencesDefaults();
}

void AdminController::menuRestore() { }

void AdminController::adminRefresh() { }

void AdminController::menuClose()
{
    if (QWidget *window = QApplication::activeWindow())
        window->close();
}

void AdminController::menuQuit()
{
    ensurePreferencesWindow();
    m_prefWindow->hide(); // put away unsaved: only visible windows are closed below
    QApplication::closeAllWindows();
    const QWidgetList windows = QApplication::topLevelWidgets();
    const bool anyLeft = std::any_of(windows.begin(), windows.end(), [](QWidget *w) {
        return w->isVisible() && w->isWindow() && w->windowType() != Qt::Popup;
    });
    // A window that refused to close (one still busy) keeps the program running.
    if (!anyLeft && QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::quit();
}

// --- preferences window -----------------------------------------------------------------------

void AdminController::showSettingTab(int tab, QWidget *content, int contentHeight)
{
    {
        const QSignalBlocker block(m_tabBar);
        m_tabBar->setCurrentIndex(tab);
    }
    QWidget *window = m_prefWindow.get();
    QStackedWidget *box = m_prefUi->settingView;
    window->layout()->activate(); // the box's height is real even before the first show
    const int h = box->height();
    QRect frame = window->geometry();
    // The window grows or shrinks by the difference; its top edge stays where it was.
    frame.setHeight(frame.height() + (contentHeight - h));
    box->setFixedHeight(contentHeight);
    window->setFixedHeight(frame.height());
    if (window->isVisible())
        window->setGeometry(frame);
    else
        window->resize(frame.size()); // a window not yet shown is placed by the window manager
    box->setCurrentWidget(content);
}

void AdminController::settingTabConnections()
{
    showSettingTab(ConnectionsTab, m_prefUi->settingConnectionsView, ConnectionsTabHeight);
}

void AdminController::settingTabQuery()
{
    showSettingTab(QueryTab, m_prefUi->settingQueryView, QueryTabHeight);
}

void AdminController::settingTabStartup()
{
    showSettingTab(StartupTab, m_prefUi->settingStartupView, StartupTabHeight);
}

void AdminController::selectServerRow(int row)
{
    // An empty list is a legal state: there is simply nothing to select.
    if (row < 0 || row >= m_servers.count())
        return;
    m_prefUi->dbTable->selectRow(row);
}

void AdminController::serverAdd()
{
    m_addUi->addServerPort->setText(QStringLiteral("3306"));
    m_addSheet->clearTestResult();
    m_addServerWindow->open();
    // The fields keep their last values; typing replaces the first one instead of appending.
    m_addUi->addServerHost->setFocus();
    m_addUi->addServerHost->selectAll();
}

void AdminController::addServerOK()
{
    const int n = m_servers.count();
    m_addServerWindow->accept();
    m_servers.add(m_addSheet->entry());
    m_serverModel->reload();
    selectServerRow(n);
}

void AdminController::addServerCancel()
{
    m_addServerWindow->reject();
}

void AdminController::addServerTest()
{
    m_addSheet->test();
}

void AdminController::serverEdit()
{
    const int row = m_prefUi->dbTable->singleSelectedRow();
    if (row < 0 || row >= m_servers.count())
        return;
    m_editRow = row;
    ServerEntry shown = m_servers.entry(row);
    m_editSheet->setEntry(shown);
    // A password the keyring did not give stays as it is unless one is typed.
    m_editUi->editServerPassword->setPlaceholderText(
        m_servers.isPasswordUnknown(row) ? tr("Unknown: the keyring did not answer") : QString());
    m_editServerWindow->open();
    m_editUi->editServerHost->setFocus();
    m_editUi->editServerHost->selectAll();
}

void AdminController::editServerOK()
{
    const int row = m_editRow;
    m_editServerWindow->accept();
    if (row < 0 || row >= m_servers.count())
        return;
    const ServerEntry before = m_servers.entry(row);
    const ServerEntry typed = m_editSheet->entry();
    // Only what changed: an unknown password the field left empty stays unknown, not erased.
    for (const ServerField field : ServerList::allFields()) {
        const QString value = ServerList::fieldValue(typed, field);
        if (value != ServerList::fieldValue(before, field))
            m_servers.setField(row, field, value);
    }
    m_serverModel->reload();
    selectServerRow(row);
}

void AdminController::editServerCancel()
{
    m_editServerWindow->reject();
}

void AdminController::editServerTest()
{
    m_editSheet->test();
}

void AdminController::serverDelete()
{
    m_delServerWindow->open();
}

void AdminController::delServerOK()
{
    const int selected = m_prefUi->dbTable->singleSelectedRow();
    if (selected < 0)
        return; // the sheet stays up; Cancel leaves it
    m_servers.remove(selected);
    m_serverModel->reload();
    selectServerRow(std::min(selected, m_servers.count() - 1));
    m_delServerWindow->accept();
}

void AdminController::delServerCancel()
{
    m_delServerWindow->reject();
}

keyring::CredentialStore::WaitFeedback AdminController::keyringFeedback() const
{
    return ServerList::keyringWaitFeedback(ui::StatusLine::forWindow(m_prefWindow.get()));
}

void AdminController::loadPreferencesDefaults()
{
    ensurePreferencesWindow();
    {
        keyring::CredentialStore &credentials = ManagerContext::credentials();
        const keyring::CredentialStore::FeedbackScope feedback(credentials, keyringFeedback());
        m_servers = ServerList::load(store(), credentials);
    }
    m_serverModel->reload();
    selectServerRow(0);

    const prefs::PreferencesStore &defaults = store();
    m_prefUi->settingRows->setText(defaults.text(key(keys::ResultRows)));
    m_prefUi->settingMaxWidthNum->setText(defaults.text(key(keys::MaxWidthNum)));
    m_prefUi->settingMaxWidthAlpha->setText(defaults.text(key(keys::MaxWidthAlpha)));
    m_prefUi->settingStartupDBAPanel->setChecked(defaults.integer(key(keys::StartupDBAPanel)) != 0);
    m_prefUi->settingStartupNavPanel->setChecked(defaults.integer(key(keys::StartupNavPanel)) != 0);
    m_prefUi->settingStartupDBNav->setChecked(defaults.integer(key(keys::StartupDBNav)) != 0);
    m_prefUi->settingStartupSQLConsole->setChecked(defaults.integer(key(keys::StartupSQLConsole))
                                                   != 0);
    const bool horizontal = defaults.integer(key(keys::StartupNavPanelOrientation)) == 0;
    m_prefUi->settingStartupNavPanelHorizontal->setChecked(horizontal);
    m_prefUi->settingStartupNavPanelVertical->setChecked(!horizontal);
}

void AdminController::preferencesSaveSettings()
{
    ensurePreferencesWindow();
    // A value still in an open cell editor belongs to what the user saves.
    m_prefUi->dbTable->commitPendingEdit();

    prefs::PreferencesStore &defaults = store();
    keyring::CredentialStore &credentials = ManagerContext::credentials();
    ServerList::SaveResult saved;
    {
        const keyring::CredentialStore::FeedbackScope feedback(credentials, keyringFeedback());
        saved = m_servers.save(defaults, credentials);
    }
    const auto flag = [](bool on) {
        return QString::number(on ? 1 : 0);
    };
    defaults.setText(key(keys::ResultRows), m_prefUi->settingRows->text());
    defaults.setText(key(keys::MaxWidthNum), m_prefUi->settingMaxWidthNum->text());
    defaults.setText(key(keys::MaxWidthAlpha), m_prefUi->settingMaxWidthAlpha->text());
    defaults.setText(key(keys::StartupDBAPanel),
                     flag(m_prefUi->settingStartupDBAPanel->isChecked()));
    defaults.setText(key(keys::StartupNavPanel),
                     flag(m_prefUi->settingStartupNavPanel->isChecked()));
    defaults.setText(key(keys::StartupDBNav), flag(m_prefUi->settingStartupDBNav->isChecked()));
    defaults.setText(key(keys::StartupSQLConsole),
                     flag(m_prefUi->settingStartupSQLConsole->isChecked()));
    defaults.setText(key(keys::StartupNavPanelOrientation),
                     m_prefUi->settingStartupNavPanelHorizontal->isChecked() ? QStringLiteral("0")
                                                                             : QStringLiteral("1"));
    const bool written = defaults.flush();

    if (saved.listKept)
        reportSaveFailure(tr("The server list was not saved: the keyring did not store the "
                             "passwords."),
                          tr("The saved list stays as it was, so no server is paired with "
                             "another server's password. Check that a keyring (Secret Service) "
                             "is running and unlocked, then make the changes to the server list "
                             "again and close the preferences."));
    else if (saved.passwordsNotPaired > 0)
        reportSaveFailure(tr("Some server passwords could not be stored in the keyring."),
                          tr("The keyring stopped answering during the save. %n server(s) of the "
                             "list were saved without their password; type it again once the "
                             "keyring (Secret Service) is running and unlocked.",
                             nullptr, saved.passwordsNotPaired));
    else if (!saved.credentialsWritten)
        reportSaveFailure(tr("The server passwords could not be stored in the keyring."),
                          tr("Check that a keyring (Secret Service) is running and unlocked, then "
                             "open the preferences and close them again to store the passwords."));
    else if (!written || !saved.preferencesWritten)
        reportSaveFailure(tr("The preferences could not be saved."),
                          tr("Veldry Manager cannot write %1.").arg(defaults.filePath()));
}

void AdminController::reportSaveFailure(const QString &text, const QString &detail)
{
    showAlert(QStringLiteral("prefSaveAlert"), text, detail);
}

void AdminController::showAlert(const QString &name, const QString &text, const QString &detail)
{
    qCWarning(lcShell).noquote() << text << detail;
    // The alert stands on its own: the preferences window may be closing, or not yet open.
    auto *alert
        = new QMessageBox(QMessageBox::Warning, tr("Veldry Manager"), text, QMessageBox::Ok);
    alert->setObjectName(name);
    alert->setInformativeText(detail);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->open();
}

void AdminController::reportReadProblem(const ReadProblem &problem)
{
    const QString path = store().filePath();
    if (problem.whileRunning) {
        // Veldry Manager keeps the settings it holds: nothing was lost yet, and the next save
        // writes them back unless the file cannot be written over.
        switch (problem.kind) {
        case prefs::PreferencesStore::ReadProblem::None:
            return;
        case prefs::PreferencesStore::ReadProblem::DamagedKeptAside:
            showAlert(QStringLiteral("prefReadAlert"), tr("The preferences file was damaged."),
                      tr("Another program left %1 damaged. Veldry Manager keeps the settings it "
                         "holds and writes them back at the next save. The damaged file is "
                         "kept as %2.")
                          .arg(path, problem.keptAs));
            return;
        case prefs::PreferencesStore::ReadProblem::DamagedNotMoved:
            showAlert(QStringLiteral("prefReadAlert"), tr("The preferences file is damaged."),
                      tr("Another program left %1 damaged, and it could not be moved aside. "
                         "Veldry Manager keeps the settings it holds but saves none until the "
                         "file is repaired or removed.")
                          .arg(path));
            return;
        case prefs::PreferencesStore::ReadProblem::Unreadable:
            showAlert(QStringLiteral("prefReadAlert"), tr("The preferences could not be read."),
                      tr("Veldry Manager can no longer read %1 (%2). It keeps the settings it "
                         "holds and saves none until the file can be read.")
                          .arg(path, problem.error));
            return;
        case prefs::PreferencesStore::ReadProblem::RemovedWhileRunning:
            showAlert(QStringLiteral("prefReadAlert"), tr("The preferences file was removed."),
                      tr("%1 was removed while Veldry Manager was running. It keeps the settings "
                         "it holds and writes them back.")
                          .arg(path));
            return;
        }
    }
    switch (problem.kind) {
    case prefs::PreferencesStore::ReadProblem::None:
    case prefs::PreferencesStore::ReadProblem::RemovedWhileRunning: // only a later reading
        return;
    case prefs::PreferencesStore::ReadProblem::DamagedKeptAside:
        showAlert(QStringLiteral("prefReadAlert"), tr("The preferences file was damaged."),
                  tr("Veldry Manager started with the default settings, so the server list holds "
                     "only the built-in entry. The damaged file is kept as %1.")
                      .arg(problem.keptAs));
        return;
    case prefs::PreferencesStore::ReadProblem::DamagedNotMoved:
        showAlert(QStringLiteral("prefReadAlert"), tr("The preferences file is damaged."),
                  tr("Veldry Manager started with the default settings. %1 could not be moved "
                     "aside, so it is left as it is and no settings are saved until it is "
                     "repaired or removed.")
                      .arg(path));
        return;
    case prefs::PreferencesStore::ReadProblem::Unreadable:
        showAlert(QStringLiteral("prefReadAlert"), tr("The preferences could not be read."),
                  tr("Veldry Manager cannot read %1 (%2). It started with the default settings "
                     "and saves none until the file can be read, so the file is left as it is.")
                      .arg(path, problem.error));
        return;
    }
}

void AdminController::windowWillClose(QWidget *window)
{
    prefs::PreferencesStore &defaults = store();
    // A panel not shown in this run keeps the frame it was restored from: saving the geometry of
    // a window that was never on screen would move it by its frame on every run.
    for (const auto &[name, panel] : { std::pair(FrameHorizontal, m_navPanelHorizontal.get()),
                                       std::pair(FrameVertical, m_navPanelVertical.get()) }) {
        if (panel->wasShown() || !defaults.contains(key(name)))
            ui::saveFrame(defaults, key(name), panel);
    }
    if (window && window->windowTitle() == QLatin1StringView(PrefWindowTitle)) {
        for (QDialog *sheet : { m_addServerWindow, m_delServerWindow, m_editServerWindow }) {
            if (sheet->isVisible())
                sheet->reject();
        }
        preferencesSaveSettings();
    }
    defaults.flush();
}

bool AdminController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Close) {
        auto *window = qobject_cast<QWidget *>(watched);
        if (window
            && (window == m_navPanelHorizontal.get() || window == m_navPanelVertical.get()
                || window == m_prefWindow.get()))
            windowWillClose(window);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace veldry::manager
