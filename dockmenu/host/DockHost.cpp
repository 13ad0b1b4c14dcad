/*
 * Runs a dockling plug-in outside a dock, by way of a widget as its tile and a tray icon for its
 * menu. load() resolves the C entry points, starts the plug-in on the tile and prepares the menu;
 * after that showIcon() can put a picture of the tile in the tray. Whenever the menu is about to
 * open, rebuildMenu() fetches a new property-list description and fillMenu() turns it into actions
 * that send command numbers back to the plug-in. m_started guards these steps: it is set only
 * after a successful start and cleared before the plug-in is ended.
 */
#include "DockHost.h"

#include "DocklingBundle.h"
#include "launch/AppLauncher.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

#include <climits>
#include <cstdlib>

namespace veldry::dockmenu {

namespace {

const QString bundleName = QStringLiteral("ZephraServerManager.dockling");

// The application the item numbered `command` starts, when the plug-in tells; empty otherwise.
QString applicationOf(DocklingGetMenuItemApplicationFunction getApplication, uint64_t command)
{
    // The entry point takes an int, so larger numbers are refused before the cast: 4294967297
    // would typically become 1 and ask about a different item. 0 stands for an item without a
    // command.
    if (!getApplication || command == 0 || command > uint64_t(INT_MAX))
        return {};
    plist_t value = getApplication(int(command));
    QString name;
    if (value && plist_get_node_type(value) == PLIST_STRING) {
        char *text = nullptr;
        plist_get_string_val(value, &text);
        name = QString::fromUtf8(text);
        std::free(text);
    }
    // The returned node belongs to the caller, whatever its type, so it is freed even when it is
    // not a string.
    if (value)
        plist_free(value);
    return name;
}

// Calls itself for each submenu. A key that is absent or of the wrong type falls back to a
// default: empty title, enabled, no mark, no command.
void fillMenu(QMenu *menu,
              plist_t description,
              DocklingDoMenuCommandFunction doCommand,
              DocklingGetMenuItemApplicationFunction getApplication)
{
    const uint32_t count = plist_array_get_size(description);
    for (uint32_t i = 0; i < count; ++i) {
        // Array and dictionary lookups return nodes still owned by `description`; rebuildMenu()
        // frees the whole tree once, so nothing is freed here except the copied strings.
        plist_t item = plist_array_get_item(description, i);
        if (plist_get_node_type(item) != PLIST_DICT)
            continue;
        if (plist_dict_get_item(item, "separator")) {
            menu->addSeparator();
            continue;
        }
        QString title;
        if (plist_t name = plist_dict_get_item(item, "name");
            name && plist_get_node_type(name) == PLIST_STRING) {
            char *text = nullptr;
            plist_get_string_val(name, &text);
            title = QString::fromUtf8(text);
            std::free(text);
        }
        uint8_t enabled = 1;
        if (plist_t e = plist_dict_get_item(item, "enabled");
            e && plist_get_node_type(e) == PLIST_BOOLEAN)
            plist_get_bool_val(e, &enabled);
        uint64_t mark = 0;
        if (plist_t m = plist_dict_get_item(item, "mark");
            m && plist_get_node_type(m) == PLIST_UINT)
            plist_get_uint_val(m, &mark);

        QAction *action = nullptr;
        if (plist_t sub = plist_dict_get_item(item, "sub");
            sub && plist_get_node_type(sub) == PLIST_ARRAY) {
            QMenu *submenu = menu->addMenu(title);
            fillMenu(submenu, sub, doCommand, getApplication);
            // A submenu's action gets no data, so the lookup further down reads command 0 and the
            // submenu is not greyed out as an uninstalled program.
            action = submenu->menuAction();
        } else {
            action = menu->addAction(title);
            uint64_t command = 0;
            if (plist_t c = plist_dict_get_item(item, "command");
                c && plist_get_node_type(c) == PLIST_UINT)
                plist_get_uint_val(c, &command);
            // The number is stored even when it is 0 or too large to connect, because
            // applicationOf() reads it back from the action and does its own range check.
            action->setData(qulonglong(command));
            if (command > 0 && command <= uint64_t(INT_MAX)) {
                QObject::connect(action, &QAction::triggered, menu,
                                 [doCommand, command] { doCommand(int(command)); });
            }
        }
        action->setEnabled(enabled != 0);
        // The description offers every program of the bundle; those not installed here are
        // shown greyed out rather than failing silently when picked.
        if (const QString application = applicationOf(getApplication, action->data().toULongLong());
            enabled && !application.isEmpty()
            && !launch::AppLauncher::instance().isInstalled(application)) {
            action->setEnabled(false);
            action->setToolTip(launch::AppLauncher::notInstalledToolTip());
        }
        // Marks 2 and 3 both appear as a check mark; the property keeps the two apart for code
        // that needs to know which one was given.
        if (mark == 2 || mark == 3) {
            action->setCheckable(true);
            action->setChecked(true);
            action->setProperty("mark", qulonglong(mark));
        }
    }
}

} // namespace

DockHost::DockHost(QObject *parent)
    : QObject(parent)
{ }

DockHost::~DockHost()
{
    terminate();
}

// A directory counts as the bundle only if it holds a regular Info.plist file; the result is empty
// when neither place has one.
QString DockHost::findBundle()
{
    const QDir here(QCoreApplication::applicationDirPath());
    for (const QString &candidate :
         { here.filePath(bundleName),
           QDir::cleanPath(
               here.filePath(QStringLiteral(VELDRY_DOCKLING_RELATIVE_DIR "/") + bundleName)) }) {
        if (QFileInfo(candidate + QStringLiteral("/Info.plist")).isFile())
            return candidate;
    }
    return {};
}

bool DockHost::load(const QString &bundlePath)
{
    const std::shared_ptr<DocklingBundle> bundle = DocklingBundle::open(bundlePath);
    if (!bundle) {
        m_error = tr("No dockling bundle at %1.").arg(bundlePath);
        return false;
    }
    const QString executable = bundle->info().value(QStringLiteral("BundleExecutable")).toString();
    // The name has to denote a file directly in the bundle's directory, so "../other.so" is
    // refused just like an empty name.
    if (executable.isEmpty() || executable.contains(u'/')) {
        m_error = tr("The bundle %1 names no library.").arg(bundlePath);
        return false;
    }
    m_library.setFileName(QDir(bundle->path()).filePath(executable));
    if (!m_library.load()) {
        m_error = m_library.errorString();
        return false;
    }
    auto init = reinterpret_cast<DocklingInitFunction>(m_library.resolve("DocklingInit"));
    m_getMenu = reinterpret_cast<DocklingGetMenuFunction>(m_library.resolve("DocklingGetMenu"));
    m_doCommand = reinterpret_cast<DocklingDoMenuCommandFunction>(
        m_library.resolve("DocklingDoMenuCommand"));
    m_terminate
        = reinterpret_cast<DocklingTerminateFunction>(m_library.resolve("DocklingTerminate"));
    m_getApplication = reinterpret_cast<DocklingGetMenuItemApplicationFunction>(
        m_library.resolve("DocklingGetMenuItemApplication"));
    // DocklingGetMenuItemApplication is left out of this test because it is optional: without it
    // applicationOf() returns an empty name and no item is greyed out as not installed.
    if (!init || !m_getMenu || !m_doCommand || !m_terminate) {
        m_error = tr("The library of %1 lacks the dockling entry points.").arg(bundlePath);
        m_getMenu = nullptr;
        m_doCommand = nullptr;
        m_terminate = nullptr;
        m_getApplication = nullptr;
        return false;
    }

    m_tile = std::make_unique<QWidget>();
    m_tile->setObjectName(QStringLiteral("docklingTile"));
    m_tile->resize(128, 128);
    // The tile gets its size before this call because the plug-in may fit its picture to it while
    // starting. The encoded path is a temporary that dies when the call returns, so the plug-in
    // has to copy it if it wants to keep it. Any result but 0 means failure.
    if (init(m_tile.get(), QFile::encodeName(bundle->path()).constData(), 0, 0, nullptr) != 0) {
        m_error = tr("The dockling in %1 did not start.").arg(bundlePath);
        m_tile.reset();
        return false;
    }
    // Set before the first rebuildMenu(), which would otherwise return without filling the menu.
    m_started = true;

    m_menu = std::make_unique<QMenu>();
    m_menu->setObjectName(QStringLiteral("docklingMenu"));
    m_menu->setToolTipsVisible(true); // "not installed" on a greyed-out item
    connect(m_menu.get(), &QMenu::aboutToShow, this, &DockHost::rebuildMenu);
    rebuildMenu();
    return true;
}

void DockHost::showIcon()
{
    if (!m_started)
        return;
    if (!m_tray) {
        m_tray = new QSystemTrayIcon(this);
        m_tray->setToolTip(tr("Zephra Server Manager"));
        m_tray->setContextMenu(m_menu.get());
        // A left click opens the same menu, as a tile's menu opens.
        connect(m_tray, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::Trigger)
                        m_menu->popup(QCursor::pos());
                });
    }
    // grab() renders the tile without its ever being shown as a window. The picture is taken anew
    // at each call, while the tray icon itself is created only once.
    m_tray->setIcon(QIcon(m_tile->grab()));
    m_tray->show();
}

void DockHost::rebuildMenu()
{
    // Once terminate() has run, a late aboutToShow stops here instead of asking an ended plug-in
    // for its menu.
    if (!m_started || !m_menu)
        return;
    m_menu->clear();
    if (plist_t description = m_getMenu()) {
        // A description that is not an array adds no items, but it is still freed and the host's
        // "Quit" is still added.
        if (plist_get_node_type(description) == PLIST_ARRAY)
            fillMenu(m_menu.get(), description, m_doCommand, m_getApplication);
        plist_free(description);
    }
    // The host's own item, below the plug-in's: the tray icon has no window to close.
    m_menu->addSeparator();
    QAction *quit = m_menu->addAction(tr("Quit"));
    quit->setObjectName(QStringLiteral("docklingQuit"));
    connect(quit, &QAction::triggered, this, &DockHost::quitRequested);
}

void DockHost::terminate()
{
    if (!m_started)
        return;
    // Cleared first, so that the call at application quit and the later one from the destructor
    // end the plug-in only once.
    m_started = false;
    if (m_tray)
        m_tray->hide();
    // The actions hold the plug-in's command function; they are removed before the plug-in ends so
    // that none can still be triggered afterwards.
    if (m_menu)
        m_menu->clear();
    m_terminate();
    // The library stays loaded: widgets it created may still be queued for deletion.
}

} // namespace veldry::dockmenu
