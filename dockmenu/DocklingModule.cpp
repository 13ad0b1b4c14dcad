// The plug-in's module: the entry points the host calls and the state they share.
//
// Menu description (an array, one dictionary per item, in menu order):
//   {"separator": true}                                      a separator
//   {"enabled": bool, ["mark": 2 checked | 3 mixed], "name": title,
//    "command": n}                                           an item without a submenu
//   {... , "menu": n, "sub": [description of the submenu]}   an item with one
// n numbers every item visited, separators included, depth first from 1; a command number refers
// to the description handed out last.
#include "DocklingModule.h"
#include "DocklingInterface.h"

#include "Dockling.h"
#include "DocklingBundle.h"
#include "ServerManagerDockling.h"
#include "SystemVersion.h"
#include "prefs/PreferencesStore.h"

#include <QHash>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>
#include <syslog.h>
#include <vector>

namespace veldry::dockmenu {

Q_LOGGING_CATEGORY(lcDockmenu, "veldry.dockmenu")

namespace {

// The floor for the allowed version: recordWarningVersion never answers less, and DocklingInit
// falls back on it when there is no bundle identifier to record under.
constexpr int allowedSystemVersion = 0x1004;
const QString warningVersionKey = QStringLiteral("DocklingWarningVersion");
// Read along with the key above but never written; new values go under that one alone.
const QString oldWarningVersionKey = QStringLiteral("WarningVersion");

// The description and the item list belong together: item number n of currentMenu is
// currentMenuItems[n - 1], so both are filled and dropped as a pair. The module owns currentMenu
// and hands out copies.
struct ModuleState
{
    std::shared_ptr<Dockling> dockling;
    plist_t currentMenu = nullptr;
    std::vector<std::shared_ptr<DockMenuItem>> currentMenuItems;
};

ModuleState &state()
{
    static ModuleState s;
    return s;
}

// Built on first use, so a registration made from another file's static initialiser already finds
// a constructed table.
QHash<QString, DocklingFactory> &classes()
{
    static QHash<QString, DocklingFactory> table;
    return table;
}

// Runs on every lookup, but adds the class only when its name is free, so a factory registered
// earlier under that name stays.
void registerBuiltInClasses()
{
    if (!classes().contains(QStringLiteral("ServerManagerDockling")))
        registerDocklingClass(QStringLiteral("ServerManagerDockling"),
                              [] { return std::make_shared<ServerManagerDockling>(); });
}

void displayWarning()
{
    auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("Note"),
                                QStringLiteral("Note"), QMessageBox::Ok);
    box->setObjectName(QString::fromLatin1(warningObjectName));
    box->setInformativeText(QStringLiteral(
        "This dock extra may not be compatible with the version of MacOS X you are running.  If "
        "it does not function correctly, please contact the developer of the dockling for an "
        "updated version.  Please do not contact Apple, as they will be unable to help you with "
        "this problem."));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, so start-up goes on while the note is showing.
    box->open();
    // The box is also the timer's context object: if the user closes it within the second, it is
    // deleted and the callback no longer runs.
    QTimer::singleShot(1000, box, [box] { box->done(QMessageBox::Ok); });
}

QString bundlePath(const char *bundleURL)
{
    if (!bundleURL)
        return {};
    const QString text = QString::fromUtf8(bundleURL);
    const QUrl url(text);
    if (url.isLocalFile())
        return url.toLocalFile();
    return url.scheme().isEmpty() || text.startsWith(u'/') ? text : QString();
}

// Stores the newer of the running version and the highest version seen so far in the bundle's
// preferences domain; answers that highest version.
int recordWarningVersion(const DocklingBundle &bundle, int version)
{
    prefs::PreferencesStore domain(bundle.identifier());
    const auto stored = [&domain](const QString &key) {
        return domain.contains(key) ? domain.integer(key) : 0;
    };
    // The running version is left out of this maximum, so a newer one still brings the warning.
    // With 0x1004 allowed and 0x1006 running, 0x1006 is stored (as decimal text, 4102) but 0x1004
    // is answered, and DocklingInit warns.
    const int allowed
        = std::max({ allowedSystemVersion, int(bundle.integerValue(warningVersionKey)),
                     stored(warningVersionKey), stored(oldWarningVersionKey) });
    domain.setText(warningVersionKey, QString::number(std::max(version, allowed)));
    domain.synchronize();
    return allowed;
}

// Afterwards no command number names an item, and the null description makes the next
// DocklingGetMenu build a new one.
void dropMenu(ModuleState &s)
{
    s.currentMenuItems.clear();
    if (s.currentMenu) {
        plist_free(s.currentMenu);
        s.currentMenu = nullptr;
    }
}

void reloadMenu(ModuleState &s)
{
    // Must come first: buildMenuDescription appends to the item list, so leftover items would push
    // the numbering off its start at 1.
    dropMenu(s);
    if (!s.dockling) {
        s.currentMenu = plist_new_array();
        return;
    }
    const std::shared_ptr<DockMenu> menu = s.dockling->menu();
    s.currentMenu = menu ? buildMenuDescription(*menu, s.currentMenuItems) : plist_new_array();
    // Cleared only after menu() has run, so a flag set while the menu is being put together does
    // not cause a second rebuild.
    s.dockling->setMenuChanged(false);
}

} // namespace

void registerDocklingClass(const QString &name, DocklingFactory factory)
{
    classes().insert(name, std::move(factory));
}

// Null for an unknown name, which DocklingInit reports as a failed start.
std::shared_ptr<Dockling> createDockling(const QString &name)
{
    registerBuiltInClasses();
    const auto it = classes().constFind(name);
    return it == classes().cend() ? nullptr : (*it)();
}

// Submenus share `numbered`, which gives one numbering for the whole tree. For A, a separator, B
// with submenu (C, D), then E, the numbers are 1, 2, 3, 4 and 5, and 6. Items must not be null,
// and a submenu must not contain itself, or the recursion would not end.
plist_t buildMenuDescription(const DockMenu &menu,
                             std::vector<std::shared_ptr<DockMenuItem>> &numbered)
{
    plist_t description = plist_new_array();
    for (const std::shared_ptr<DockMenuItem> &item : menu.items) {
        numbered.push_back(item);
        // Taken before the recursion below, which makes the list longer; read later, it would be
        // the number of the submenu's last item.
        const uint64_t number = numbered.size();
        plist_t entry = plist_new_dict();
        if (item->separator) {
            plist_dict_set_item(entry, "separator", plist_new_bool(1));
        } else {
            plist_dict_set_item(entry, "enabled", plist_new_bool(item->enabled ? 1 : 0));
            if (item->state == DockMenuItem::State::On)
                plist_dict_set_item(entry, "mark", plist_new_uint(2));
            else if (item->state == DockMenuItem::State::Mixed)
                plist_dict_set_item(entry, "mark", plist_new_uint(3));
            plist_dict_set_item(entry, "name", plist_new_string(item->title.toUtf8().constData()));
            if (item->submenu) {
                plist_dict_set_item(entry, "menu", plist_new_uint(number));
                // The dictionary takes over the node it is given, so freeing the outermost array
                // frees the submenus as well.
                plist_dict_set_item(entry, "sub", buildMenuDescription(*item->submenu, numbered));
            } else {
                plist_dict_set_item(entry, "command", plist_new_uint(number));
            }
        }
        plist_array_append_item(description, entry);
    }
    return description;
}

namespace seams {
std::shared_ptr<Dockling> currentDockling()
{
    return state().dockling;
}
std::size_t currentMenuItemCount()
{
    return state().currentMenuItems.size();
}
} // namespace seams

} // namespace veldry::dockmenu

using namespace veldry::dockmenu;

// Looks up and creates the new object before touching the old one, so a failed start returns -1
// and leaves a running plug-in in place. The warning comes earlier and can therefore appear even
// when the start then fails.
extern "C" int DocklingInit(void *windowID, const char *bundleURL, int, int, void *)
{
    ModuleState &s = state();
    const std::shared_ptr<DocklingBundle> bundle = DocklingBundle::open(bundlePath(bundleURL));
    const int version = systemVersion();
    int allowed = allowedSystemVersion;
    if (bundle && !bundle->identifier().isEmpty())
        allowed = recordWarningVersion(*bundle, version);
    if (version > allowed || !bundle)
        displayWarning();

    const QString className = bundle ? bundle->docklingClass() : QString();
    std::shared_ptr<Dockling> object = className.isEmpty() ? nullptr : createDockling(className);
    if (!object) {
        const QByteArray line = "Error: dockling class "
            + (className.isEmpty() ? QByteArray("(null)") : className.toUtf8())
            + " could not be found";
        // Passed as an argument, not as the format, so a percent sign in the class name is logged
        // as it stands.
        syslog(LOG_ERR, "%s", line.constData());
        qCCritical(lcDockmenu).noquote() << line;
        return -1;
    }

    // A second start-up replaces the first plug-in object, as a reload of the bundle would.
    if (s.dockling) {
        s.dockling->willRelease();
        dropMenu(s);
    }
    // The pointer must have been a QWidget * when the host turned it into a void *. Null is
    // accepted and leaves the tile without a widget. Otherwise the widget is resized here, before
    // the plug-in object sees it.
    auto window = std::make_shared<TileWindow>(static_cast<QWidget *>(windowID));
    object->initWithBundle(bundle, std::move(window));
    s.dockling = std::move(object);
    return 0;
}

// While the menu is unchanged, repeated calls copy the same description and the numbers stay
// valid; a rebuild numbers the items anew. Without a plug-in object the result is an empty array.
extern "C" plist_t DocklingGetMenu(void)
{
    ModuleState &s = state();
    if (!s.currentMenu || (s.dockling && s.dockling->isMenuChanged()))
        reloadMenu(s);
    return plist_copy(s.currentMenu);
}

// Command 3 runs currentMenuItems[2]. The number of a separator or of an item whose target is gone
// is accepted too, and perform() then does nothing.
extern "C" int DocklingDoMenuCommand(int command)
{
    ModuleState &s = state();
    // Numbers outside the last description (stray, before the first menu, after termination)
    // name no item.
    if (command < 1 || std::size_t(command) > s.currentMenuItems.size())
        return 0;
    // The item stays alive while its action runs, even if the action asks for a new menu.
    const std::shared_ptr<DockMenuItem> item = s.currentMenuItems[std::size_t(command) - 1];
    item->perform();
    return 0;
}

// Does not rebuild a changed menu, so the answer matches the numbers the host already holds.
extern "C" plist_t DocklingGetMenuItemApplication(int command)
{
    ModuleState &s = state();
    if (command < 1 || std::size_t(command) > s.currentMenuItems.size())
        return nullptr;
    const DockMenuItem &item = *s.currentMenuItems[std::size_t(command) - 1];
    return plist_new_string(item.representedValue.toUtf8().constData());
}

extern "C" int DocklingToggle(void)
{
    return 0;
}

// Also works without a start-up before it, or when called twice: there is then nothing to drop or
// release.
extern "C" void DocklingTerminate(void)
{
    ModuleState &s = state();
    dropMenu(s);
    if (s.dockling)
        s.dockling->willRelease();
    s.dockling.reset();
}
