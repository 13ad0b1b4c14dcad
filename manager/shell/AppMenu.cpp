/*
 * Builds one set of menus and actions that every window's menu bar shares, and sends each
 * triggered action on by slot name. addCommand() records a row in m_commands for each action.
 * run() reads that row to pick the receiver, and updateStates() reads the same row to decide
 * whether the item is enabled, so the two must apply the same navigator test. The constructor
 * fills the table before it first computes the states, and attachTo() can then put the menus into
 * any number of windows.
 */
#include "AppMenu.h"

#include "ToolRegistry.h"
#include "launch/AppLauncher.h"
#include "ui/ProgramInfo.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QWindow>

namespace veldry::manager {

namespace {

// Compares the class name as text, so the navigator's header is not needed here.
// "veldry::manager::DataViewController" and the bare name match, while "MyDataViewController" does
// not, because the suffix test includes the "::". A subclass with its own Q_OBJECT reports its own
// name and is not recognised.
bool isNavigator(const QObject *object)
{
    const QLatin1StringView name(object->metaObject()->className());
    return name == QLatin1StringView("DataViewController")
        || name.endsWith(QLatin1StringView("::DataViewController"));
}

// indexOfMethod() wants a full signature, so "menuBackup" is looked up as "menuBackup()". A slot
// that can only be called with arguments is therefore not found.
bool hasSlot(const QObject *object, const QByteArray &slot)
{
    return object->metaObject()->indexOfMethod(QByteArray(slot + "()").constData()) >= 0;
}

} // namespace

AppMenu::AppMenu(QObject *admin, QObject *parent)
    : QObject(parent)
    , m_admin(admin)
    , m_file(std::make_unique<QMenu>(tr("&File")))
    , m_schema(std::make_unique<QMenu>(tr("&Schema")))
    , m_tools(std::make_unique<QMenu>(tr("&Tools")))
    , m_replication(std::make_unique<QMenu>(tr("&Replication")))
    , m_help(ui::createHelpMenu())
{
    m_file->setObjectName(QStringLiteral("menuFile_"));
    m_schema->setObjectName(QStringLiteral("menuSchema_"));
    m_tools->setObjectName(QStringLiteral("menuTools_"));
    m_replication->setObjectName(QStringLiteral("menuReplication_"));

    QMenu *file = m_file.get();
    addCommand(file, QStringLiteral("menuFileDBNavigator_"), tr("New Database &Navigator"), {},
               "adminDetails", QStringLiteral("DataViewController"))
        ->setShortcut(QKeySequence::New);
    addCommand(file, QStringLiteral("menuFileSQLConsole_"), tr("New S&QL Console"),
               "menuSQLConsole", "menuSQLConsole", QStringLiteral("SQLConsoleController"))
        ->setShortcut(QKeySequence(tr("Ctrl+Shift+N")));
    addCommand(file, QStringLiteral("menuFileMySQLDBA_"), tr("New &DBA Panel"), {}, "menuMySQLDBA",
               QStringLiteral("MySQLDBAPanel"));
    file->addSeparator();
    // Without the import application, the suite's own CSV import stands in for it.
    addCommand(file, QStringLiteral("menuFileImport_"), tr("&Import..."), {}, "menuImport",
               QStringLiteral("CSVImportController"), QStringLiteral("Veldry Import Tool"));
    // With both slots set, a navigator that has menuBackup() takes the command. Otherwise it goes
    // to the controller, and the item then depends on DBBackupController being registered.
    addCommand(file, QStringLiteral("menuFileBackup_"), tr("&Back Up..."), "menuBackup",
               "menuBackup", QStringLiteral("DBBackupController"));
    addCommand(file, QStringLiteral("menuFileRestore_"), tr("&Restore"), {}, "menuRestore");
    file->addSeparator();
    addCommand(file, QStringLiteral("menuFilePreferences_"), tr("&Preferences..."), {},
               "menuPreferences")
        ->setShortcut(QKeySequence(tr("Ctrl+,")));
    file->addSeparator();
    addCommand(file, QStringLiteral("menuFileClose_"), tr("&Close Window"), {}, "menuClose")
        ->setShortcut(QKeySequence::Close);
    QAction *quit = addCommand(file, QStringLiteral("menuFileQuit_"), tr("&Quit"), {}, "menuQuit");
    quit->setShortcut(QKeySequence::Quit);
    quit->setMenuRole(QAction::QuitRole);

    QMenu *tables = m_schema->addMenu(tr("Manage &Tables"));
    tables->setObjectName(QStringLiteral("menuSchemaManageTables_"));
    addCommand(tables, QStringLiteral("menuSchemaCreateTable_"), tr("Create Table..."),
               "menuCreateTable", {});
    addCommand(m_schema.get(), QStringLiteral("menuSchemaCreateDB_"), tr("Create &Database..."),
               "menuCreateDB", "menuCreateDB", QStringLiteral("CreateDBController"));
    addCommand(m_schema.get(), QStringLiteral("menuSchemaCreateUser_"), tr("Create &User..."),
               "menuCreateUser", "menuCreateUser", QStringLiteral("CreateUserController"));

    QMenu *tools = m_tools.get();
    addCommand(tools, QStringLiteral("menuToolsNavigator_"), tr("Show &Navigation Panel"), {},
               "menuShowNavPanel");
    addCommand(tools, QStringLiteral("menuToolsNavPanelHorizontal_"),
               tr("&Horizontal Navigation Panel"), {}, "menuShowNavPanelHorizontal");
    addCommand(tools, QStringLiteral("menuToolsNavPanelVertical_"),
               tr("&Vertical Navigation Panel"), {}, "menuShowNavPanelVertical");
    tools->addSeparator();
    // The two receivers use different slot names here: menuCreate for the navigator,
    // menuCreateTable for the controller. The Schema menu's item sends menuCreateTable to the
    // navigator instead, and has no controller slot to fall back on.
    addCommand(tools, QStringLiteral("menuToolsTableDesigner_"), tr("&Table Designer..."),
               "menuCreate", "menuCreateTable", QStringLiteral("CreateTableController"));
    addCommand(tools, QStringLiteral("menuToolsDesigner_"), tr("SQL &Designer"), {},
               "adminDesigner", QStringLiteral("SQLConsoleController"));
    addCommand(tools, QStringLiteral("menuToolsPrivileges_"), tr("Connection &Privileges..."), {},
               "menuConnectionPrivileges", QStringLiteral("PrivConnectionsController"));
    addCommand(tools, QStringLiteral("menuToolsTablePrivileges_"), tr("T&able Privileges"), {},
               "menuTablePrivileges", QStringLiteral("SQLConsoleController"));
    addCommand(tools, QStringLiteral("menuToolsJobs_"), tr("Scheduled &Jobs..."), {},
               "menuJobsUser", QStringLiteral("crontabController"));
    addCommand(tools, QStringLiteral("menuToolsServerSettings_"), tr("&Server Settings..."), {},
               "menuServerSettings", QStringLiteral("DBServerController"));
    tools->addSeparator();
    addCommand(tools, QStringLiteral("menuToolsViewLogs_"), tr("View &Logs"), "menuViewLogs",
               "adminViewLogs", {}, QStringLiteral("Tollam Log Viewer"));
    addCommand(tools, QStringLiteral("menuToolsRefresh_"), tr("&Refresh"), "menuRefresh",
               "adminRefresh")
        ->setShortcut(QKeySequence::Refresh);

    addCommand(m_replication.get(), QStringLiteral("menuReplicationTopology_"),
               tr("Replication &Topology"), {}, "menuReplication",
               QStringLiteral("ReplicationTopologyController"));

    // One update covers all commands, whichever of these menus opens. The Help menu is left out
    // because none of its items are in m_commands.
    for (QMenu *menu :
         { m_file.get(), m_schema.get(), tables, m_tools.get(), m_replication.get() }) {
        connect(menu, &QMenu::aboutToShow, this, &AppMenu::updateEnabled);
        menu->setToolTipsVisible(true); // "not installed" on a greyed-out item
    }
    // Shortcuts work without opening a menu, so the states follow the active window too. Asking
    // the desktop which programs are installed reads its application folders, too slow for every
    // change of the active window (and for the start, before the first window): no item that
    // starts a program has a shortcut, so that is asked when a menu opens and on updateEnabled().
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { updateStates(false); });
    updateStates(false);
}

// Defined here, where QMenu is a complete type, as unique_ptr needs that to delete the menus. The
// menus go first; the command actions are children of this object and are deleted afterwards by
// the QObject destructor.
AppMenu::~AppMenu() = default;

QAction *AppMenu::addCommand(QMenu *menu,
                             const QString &objectName,
                             const QString &title,
                             const QByteArray &navigatorSlot,
                             const QByteArray &adminSlot,
                             const QString &tool,
                             const QString &application)
{
    // Owned by this object rather than by the menu it is shown in.
    auto *action = new QAction(title, this);
    action->setObjectName(objectName);
    menu->addAction(action);
    m_commands.push_back({ action, navigatorSlot, adminSlot, tool, application });
    // The lambda keeps an index, not a reference, because a later push_back() may move the whole
    // vector. Rows are never removed or reordered, so the index stays right; code that did either
    // would make actions run the wrong command.
    const size_t index = m_commands.size() - 1;
    connect(action, &QAction::triggered, this, [this, index] { run(m_commands[index]); });
    return action;
}

// Climbs from the active window through the windows that own it, so a message box on a sheet of a
// navigator still finds that navigator. The parent may be a widget deep inside its window, hence
// the step through window(). Without an active window the result is nullptr.
QObject *AppMenu::activeNavigator()
{
    QWidget *window = QApplication::activeWindow();
    while (window) {
        if (isNavigator(window))
            return window;
        QWidget *owner = window->parentWidget();
        window = owner ? owner->window() : nullptr;
    }
    return nullptr;
}

// Looks the navigator up again at the moment of triggering instead of relying on the last state
// update. A navigator that lacks the slot does not swallow the command: it falls through to the
// controller. Restore, whose navigator slot is empty, goes to the controller even while a
// navigator is active.
void AppMenu::run(const Command &command)
{
    QObject *navigator = command.navigatorSlot.isEmpty() ? nullptr : activeNavigator();
    if (navigator && hasSlot(navigator, command.navigatorSlot)) {
        QMetaObject::invokeMethod(navigator, command.navigatorSlot.constData());
        return;
    }
    // The controller is known only as a QObject, so its slots are tied to this table by name
    // alone. Renaming one there still compiles, but its menu item then does nothing except log a
    // Qt warning.
    if (!command.adminSlot.isEmpty())
        QMetaObject::invokeMethod(m_admin, command.adminSlot.constData());
}

void AppMenu::updateEnabled()
{
    updateStates(true);
}

void AppMenu::updateStates(bool lookUpPrograms)
{
    QObject *navigator = activeNavigator();
    for (Command &command : m_commands) {
        if (!command.action)
            continue;
        bool enabled;
        // Must stay in step with the test in run(): an item taken by the navigator needs no
        // registered tool, because the controller is not asked to open one.
        if (navigator && !command.navigatorSlot.isEmpty()
            && hasSlot(navigator, command.navigatorSlot))
            enabled = true;
        else if (command.adminSlot.isEmpty())
            enabled = false;
        else if (!command.application.isEmpty())
            enabled = true; // the program decides below; the tool only stands in for it
        else
            enabled = command.tool.isEmpty() || ToolRegistry::has(command.tool);
        // Applies on top of the choice above, even when the navigator would take the command. View
        // Logs names no tool, so without its program it is disabled in every case.
        if (!command.application.isEmpty()) {
            // Until the desktop was first asked, the program counts as there.
            if (lookUpPrograms)
                command.installed =
                    launch::AppLauncher::instance().isInstalled(command.application);
            // For Import with the program absent but CSVImportController registered, installed is
            // false and standIn is true, so the item stays enabled. With neither there, it is
            // greyed out and gets the tooltip.
            const bool standIn = !command.tool.isEmpty() && ToolRegistry::has(command.tool);
            enabled = enabled && (command.installed || standIn);
            command.action->setToolTip(command.installed || standIn
                                           ? QString()
                                           : launch::AppLauncher::notInstalledToolTip());
        }
        command.action->setEnabled(enabled);
    }
}

void AppMenu::attachTo(QWidget *window)
{
    if (!window)
        return;
    QMenuBar *bar = ui::windowMenuBar(window);
    // The File menu's action marks a bar that already has the shared menus, so calling this again
    // for the same window adds nothing.
    if (!bar || bar->actions().contains(m_file->menuAction()))
        return;
    // On an empty bar value(0) is a null action, which makes insertMenu() append, so File comes
    // first either way. A bar that held only Edit ends up as File, Edit, Schema, Tools,
    // Replication, Help. The bar does not take ownership of the menus.
    bar->insertMenu(bar->actions().value(0), m_file.get());
    bar->addMenu(m_schema.get());
    bar->addMenu(m_tools.get());
    bar->addMenu(m_replication.get());
    bar->addMenu(m_help.get());
}

} // namespace veldry::manager
