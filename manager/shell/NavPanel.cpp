#include "NavPanel.h"

#include "NavIcons.h"
#include "ToolRegistry.h"
#include "launch/AppLauncher.h"

#include <QBoxLayout>
#include <QToolButton>

#include <algorithm>

namespace veldry::manager {

namespace {

struct NavButton
{
    NavIcon icon;
    const char *title;
    const char *toolTip;
    const char *slot;
    const char *tool; // controller class opened; nullptr for commands without a tool window
    const char *application = nullptr; // the program started by name, if the command starts one
};

// The same order in both variants: the everyday tools first, the preferences last.
const NavButton navButtons[] = {
    { NavIcon::Navigator, QT_TRANSLATE_NOOP("NavPanel", "Navigator"),
      QT_TRANSLATE_NOOP("NavPanel", "Open a database navigator"), "adminDetails",
      "DataViewController" },
    { NavIcon::Console, QT_TRANSLATE_NOOP("NavPanel", "SQL Console"),
      QT_TRANSLATE_NOOP("NavPanel", "Open an SQL console"), "menuSQLConsole",
      "SQLConsoleController" },
    { NavIcon::Designer, QT_TRANSLATE_NOOP("NavPanel", "Designer"),
      QT_TRANSLATE_NOOP("NavPanel", "Open an SQL console to design queries"), "adminDesigner",
      "SQLConsoleController" },
    { NavIcon::Dba, QT_TRANSLATE_NOOP("NavPanel", "DBA Panel"),
      QT_TRANSLATE_NOOP("NavPanel", "Open the DBA panel"), "menuMySQLDBA", "MySQLDBAPanel" },
    { NavIcon::Privileges, QT_TRANSLATE_NOOP("NavPanel", "Privileges"),
      QT_TRANSLATE_NOOP("NavPanel", "Edit connection privileges"), "menuConnectionPrivileges",
      "PrivConnectionsController" },
    { NavIcon::TablePrivileges, QT_TRANSLATE_NOOP("NavPanel", "Table Privileges"),
      QT_TRANSLATE_NOOP("NavPanel", "Open an SQL console for table privileges"),
      "menuTablePrivileges", "SQLConsoleController" },
    { NavIcon::CreateTable, QT_TRANSLATE_NOOP("NavPanel", "New Table"),
      QT_TRANSLATE_NOOP("NavPanel", "Design a new table"), "menuCreateTable",
      "CreateTableController" },
    { NavIcon::Backup, QT_TRANSLATE_NOOP("NavPanel", "Backup"),
      QT_TRANSLATE_NOOP("NavPanel", "Back up databases"), "menuBackup", "DBBackupController" },
    { NavIcon::Jobs, QT_TRANSLATE_NOOP("NavPanel", "Jobs"),
      QT_TRANSLATE_NOOP("NavPanel", "Edit scheduled jobs"), "menuJobsUser", "crontabController" },
    { NavIcon::Logs, QT_TRANSLATE_NOOP("NavPanel", "Logs"),
      QT_TRANSLATE_NOOP("NavPanel", "Open Tollam Log Viewer"), "adminViewLogs", nullptr,
      "Tollam Log Viewer" },
    { NavIcon::Preferences, QT_TRANSLATE_NOOP("NavPanel", "Preferences"),
      QT_TRANSLATE_NOOP("NavPanel", "Server list and settings"), "menuPreferences", nullptr },
};

} // namespace

NavPanel::NavPanel(Qt::Orientation orientation, QObject *controller, QWidget *parent)
    : QMainWindow(parent)
    , m_orientation(orientation)
{
    const bool horizontal = orientation == Qt::Horizontal;
    setObjectName(horizontal ? QStringLiteral("navPanelHorizontal_")
                             : QStringLiteral("navPanelVertical_"));
    setWindowTitle(tr("Veldry Manager"));

    auto *content = new QWidget(this);
    auto *layout
        = new QBoxLayout(horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, content);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(horizontal ? 2 : 0);
    for (const NavButton &entry : navButtons) {
        auto *button = new QToolButton(content);
        button->setObjectName(QStringLiteral("navButton_") + QLatin1StringView(entry.slot));
        button->setText(tr(entry.title));
        button->setToolTip(tr(entry.toolTip));
        button->setIcon(navIcon(entry.icon));
        button->setAutoRaise(true);
        if (horizontal) {
            button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            button->setIconSize({ 32, 32 });
            // An explicit minimum replaces the button's own one in the layout, so it must never be
            // below what the title needs, or a narrow window elides it.
            button->setMinimumWidth(std::max(76, button->sizeHint().width()));
        } else {
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            button->setIconSize({ 24, 24 });
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        }
        const QByteArray slot(entry.slot);
        connect(button, &QToolButton::clicked, controller,
                [controller, slot] { QMetaObject::invokeMethod(controller, slot.constData()); });
        layout->addWidget(button);
        m_buttons.append({ button, entry.tool ? QString::fromLatin1(entry.tool) : QString(),
                           entry.application ? QString::fromLatin1(entry.application) : QString(),
                           button->toolTip() });
    }
    layout->addStretch();
    setCentralWidget(content);
    // The buttons' states are set when the panel is shown: asking the desktop which programs are
    // installed takes a while, and only one of the two panels is ever on screen.
    adjustSize(); // a frame saved before the first show has the panel's own size
}

void NavPanel::updateEnabled()
{
    for (const Button &b : std::as_const(m_buttons)) {
        const bool installed
            = b.application.isEmpty() || launch::AppLauncher::instance().isInstalled(b.application);
        b.button->setEnabled(installed && (b.tool.isEmpty() || ToolRegistry::has(b.tool)));
        b.button->setToolTip(installed ? b.toolTip : launch::AppLauncher::notInstalledToolTip());
    }
}

void NavPanel::showEvent(QShowEvent *event)
{
    updateEnabled();
    m_wasShown = true;
    QMainWindow::showEvent(event);
}

} // namespace veldry::manager
