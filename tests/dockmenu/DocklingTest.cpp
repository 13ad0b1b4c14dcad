// The plug-in through its C entry points, linked into the test: the menu description, command
// dispatch, the bundle and class look-ups, the version notice and the tile.
#include "Dockling.h"
#include "DocklingBundle.h"
#include "DocklingInterface.h"
#include "DocklingModule.h"
#include "ServerManagerDockling.h"
#include "SystemVersion.h"
#include "launch/AppLauncher.h"
#include "prefs/PreferencesStore.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <climits>

using namespace veldry::dockmenu;

namespace {

// Drives the plug-in the way its host would: a fixture case calls DocklingInit with a bundle
// folder, asks for the menu as a plist, sends back command numbers and ends with
// DocklingTerminate. Command numbers come from the last menu handed out, so dispatch is tested
// after DocklingGetMenu. A temporary configuration folder, a set system version and a recording
// launcher stand in for the real surroundings, and the seams functions expose state the C
// interface doesn't return. The last test checks version packing on its own, without the plug-in.
const QString bundleId = QStringLiteral("org.veldry.ZephraServerManagerDockling");

// A missing key and a node of another type both give a null QString, which compares equal to an
// empty one. The node still belongs to the dictionary; the text is an allocated copy, hence the
// free.
QString stringOf(plist_t dict, const char *key)
{
    plist_t node = plist_dict_get_item(dict, key);
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return {};
    char *text = nullptr;
    plist_get_string_val(node, &text);
    const QString value = QString::fromUtf8(text);
    std::free(text);
    return value;
}

// Empty for a missing key or another node type, so an absent number can't pass for 0.
std::optional<uint64_t> numberOf(plist_t dict, const char *key)
{
    plist_t node = plist_dict_get_item(dict, key);
    if (!node || plist_get_node_type(node) != PLIST_UINT)
        return std::nullopt;
    uint64_t value = 0;
    plist_get_uint_val(node, &value);
    return value;
}

// Three outcomes matter here: a missing "enabled" key gives nullopt, which is not equal to false,
// so it can't pass for a disabled item.
std::optional<bool> boolOf(plist_t dict, const char *key)
{
    plist_t node = plist_dict_get_item(dict, key);
    if (!node || plist_get_node_type(node) != PLIST_BOOLEAN)
        return std::nullopt;
    uint8_t value = 0;
    plist_get_bool_val(node, &value);
    return value != 0;
}

// Looks for a visible top-level widget by object name. A box already hidden but not yet deleted
// counts as gone, which is what the timed waits rely on.
QMessageBox *notice()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String(warningObjectName) && w->isVisible())
            return qobject_cast<QMessageBox *>(w);
    }
    return nullptr;
}

// Writes the smallest Info.plist the tests need. The identifier is the same in every bundle
// written here, so they share one preferences domain. The class name goes into the XML unescaped
// and must hold no markup characters. A failed ASSERT leaves only this helper; the calling test
// runs on.
void writeBundle(const QString &folder,
                 const QString &docklingClass,
                 std::optional<int> warningVersion = {})
{
    QDir().mkpath(folder);
    QFile info(folder + QStringLiteral("/Info.plist"));
    ASSERT_TRUE(info.open(QIODevice::WriteOnly));
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                     "<key>BundleIdentifier</key><string>"
        + bundleId.toUtf8() + "</string><key>DocklingClass</key><string>" + docklingClass.toUtf8()
        + "</string>";
    // Left out entirely when not given, so a case can tell "no key in the bundle" from a low
    // value. The number is written in decimal: 0x1500 becomes 5376.
    if (warningVersion)
        xml += "<key>DocklingWarningVersion</key><integer>" + QByteArray::number(*warningVersion)
            + "</integer>";
    info.write(xml + "</dict></plist>\n");
}

class DocklingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_config.isValid());
        // Must be set before the plug-in or a test opens preferences; each test then begins with
        // an empty store and leaves the user's own alone.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        // With this version and nothing stored no notice appears (the first row of the version
        // cases), so tests about other things aren't disturbed by one.
        seams::setSystemVersion(0x1004);
        auto launcher = std::make_unique<veldry::launch::RecordingLauncher>();
        // Taken before the move, because the unique_ptr is empty afterwards.
        m_launcher = launcher.get();
        veldry::launch::AppLauncher::setInstance(std::move(launcher));
        m_tile = std::make_unique<QWidget>();
    }
    void TearDown() override
    {
        // The plug-in ends first, while the launcher, the version and the tile it was started with
        // are still in place.
        DocklingTerminate();
        seams::setSystemVersion(std::nullopt);
        veldry::launch::AppLauncher::setInstance(nullptr);
        // Let a notice that was shown go away before the next case looks for one.
        QTRY_VERIFY_WITH_TIMEOUT(notice() == nullptr, 3000);
    }
    // Returns DocklingInit's result: 0 on success, -1 on failure. The encoded path is a temporary
    // that lives until the call returns.
    int start(const QString &bundle = QStringLiteral(VELDRY_DOCKLING_BUNDLE))
    {
        return DocklingInit(m_tile.get(), QFile::encodeName(bundle).constData(), 0, 0, nullptr);
    }
    int storedWarningVersion() const
    {
        return veldry::prefs::PreferencesStore(bundleId).integer(
            QStringLiteral("DocklingWarningVersion"));
    }

    QTemporaryDir m_config;
    // Not owned: AppLauncher holds the object, so this is good only until TearDown replaces the
    // instance.
    veldry::launch::RecordingLauncher *m_launcher = nullptr;
    // Destroyed with the fixture, after TearDown has ended the plug-in that draws in it.
    std::unique_ptr<QWidget> m_tile;
};

TEST_F(DocklingTest, MenuDescriptionHasTheTenItemsNumberedFromOne)
{
    ASSERT_EQ(start(), 0);
    plist_t menu = DocklingGetMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(plist_get_node_type(menu), PLIST_ARRAY);
    ASSERT_EQ(plist_array_get_size(menu), 10u);

    const struct
    {
        const char *name;
        bool enabled;
    } expected[] = {
        { "Frontend GUIs", false },
        { "  Veldry Manager", true },
        { "Manage Server Configurations", false },
        { "  Ombrel", true },
        { "  Veldry (MySQL)", true },
        { "  Fennick", true },
        { "  Corvane", true },
        { "Logs and Config Files", false },
        { "  Tollam Log Viewer", true },
        { "  Tollam Config Editor", true },
    };
    for (uint32_t i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        plist_t item = plist_array_get_item(menu, i);
        EXPECT_EQ(stringOf(item, "name"), QString::fromUtf8(expected[i].name));
        EXPECT_EQ(boolOf(item, "enabled"), expected[i].enabled);
        // Headings use up numbers too, although they are disabled: "Manage Server Configurations"
        // is 3, so the first entry below it is 4.
        EXPECT_EQ(numberOf(item, "command"), i + 1);
        EXPECT_EQ(plist_dict_get_item(item, "mark"), nullptr);
        EXPECT_EQ(plist_dict_get_item(item, "sub"), nullptr);
        // Exactly name, enabled and command; the size also catches a key the checks above don't
        // name.
        EXPECT_EQ(plist_dict_get_size(item), 3u);
    }
    // Frees the whole tree. The items fetched above were borrowed from it and must not be freed
    // singly.
    plist_free(menu);

    // Every request builds the menu again (the plug-in always reports it changed); the numbers
    // stay the same and each answer is the caller's own copy.
    plist_t again = DocklingGetMenu();
    plist_t third = DocklingGetMenu();
    ASSERT_NE(again, third);
    EXPECT_EQ(plist_array_get_size(again), 10u);
    // Still 10 after three requests, not 30: each request replaces the numbering instead of adding
    // to it.
    EXPECT_EQ(seams::currentMenuItemCount(), 10u);
    plist_free(again);
    plist_free(third);
}

TEST_F(DocklingTest, CommandsLaunchByApplicationNameAndStrayNumbersAreIgnored)
{
    ASSERT_EQ(start(), 0);
    // Before any description was handed out, no number names an item.
    EXPECT_EQ(DocklingDoMenuCommand(9), 0);
    EXPECT_TRUE(m_launcher->launched.isEmpty());

    // The description can be freed at once, since the plug-in keeps its own table from numbers to
    // items.
    plist_free(DocklingGetMenu());
    // The call returns 0 whether or not anything starts, so the launcher's list is the real
    // evidence. Number 9 is titled "  Tollam Log Viewer"; the name launched has no indent.
    EXPECT_EQ(DocklingDoMenuCommand(9), 0);
    EXPECT_EQ(DocklingDoMenuCommand(2), 0);
    EXPECT_EQ(DocklingDoMenuCommand(5), 0);
    EXPECT_EQ(m_launcher->launched,
              QStringList({ QStringLiteral("Tollam Log Viewer"), QStringLiteral("Veldry Manager"),
                            QStringLiteral("RiZIZ Ozidodi") }));

    m_launcher->launched.clear();
    // Both sides of the valid range 1 to 10, plus the integer limits, where careless index
    // arithmetic such as subtracting one would overflow.
    for (int stray : { 0, -1, 11, 1000, INT_MAX, INT_MIN })
        EXPECT_EQ(DocklingDoMenuCommand(stray), 0) << stray;
    // A heading names no application.
    EXPECT_EQ(DocklingDoMenuCommand(1), 0);
    EXPECT_TRUE(m_launcher->launched.isEmpty());
    EXPECT_EQ(DocklingToggle(), 0);

    // Ending the plug-in drops the numbering, so 9, which worked above, now finds no item. The
    // launcher is still installed and would record a launch.
    DocklingTerminate();
    EXPECT_EQ(DocklingDoMenuCommand(9), 0);
    EXPECT_TRUE(m_launcher->launched.isEmpty());
}

// A plug-in class with a submenu, found through its bundle's "DocklingClass".
class NestedDockling : public Dockling
{
public:
    std::shared_ptr<DockMenu> menu() override
    {
        auto menu = std::make_shared<DockMenu>();
        auto item = [this](const QString &title) {
            auto i = std::make_shared<DockMenuItem>();
            i->title = title;
            // A weak reference, so the menu doesn't keep its own target alive. It needs the object
            // to be owned by a shared_ptr already, which the registered factory sees to.
            i->target = weak_from_this();
            i->action = [](Dockling &target, const DockMenuItem &picked) {
                // The cast holds because the target set above is this same object.
                static_cast<NestedDockling &>(target).picked.append(picked.title);
            };
            return i;
        };
        auto sub = std::make_shared<DockMenu>();
        sub->items = { item(QStringLiteral("C")), DockMenuItem::makeSeparator(),
                       item(QStringLiteral("D")) };
        auto b = item(QStringLiteral("B"));
        b->submenu = sub;
        auto checked = item(QStringLiteral("E"));
        checked->state = DockMenuItem::State::On;
        auto mixed = item(QStringLiteral("F"));
        mixed->state = DockMenuItem::State::Mixed;
        mixed->enabled = false;
        menu->items = { item(QStringLiteral("A")), b, checked, mixed };
        setMenu(menu);
        return menu;
    }
    QStringList picked;
};

TEST_F(DocklingTest, SubmenusAreNumberedDepthFirstAndDispatched)
{
    // Has to come before start, which looks the class up by the name in the bundle.
    registerDocklingClass(QStringLiteral("NestedDockling"),
                          [] { return std::make_shared<NestedDockling>(); });
    QTemporaryDir dir;
    const QString bundle = dir.filePath(QStringLiteral("Nested.dockling"));
    writeBundle(bundle, QStringLiteral("NestedDockling"));
    ASSERT_EQ(start(bundle), 0);

    plist_t menu = DocklingGetMenu();
    ASSERT_EQ(plist_array_get_size(menu), 4u);
    plist_t a = plist_array_get_item(menu, 0), b = plist_array_get_item(menu, 1);
    plist_t e = plist_array_get_item(menu, 2), f = plist_array_get_item(menu, 3);
    EXPECT_EQ(numberOf(a, "command"), 1u);
    // An item with a submenu gives its number as "menu" instead of "command". Depth first, the
    // count runs A 1, B 2, C 3, separator 4, D 5, E 6, F 7.
    EXPECT_EQ(numberOf(b, "menu"), 2u);
    EXPECT_EQ(plist_dict_get_item(b, "command"), nullptr);
    plist_t sub = plist_dict_get_item(b, "sub");
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(plist_array_get_size(sub), 3u);
    EXPECT_EQ(numberOf(plist_array_get_item(sub, 0), "command"), 3u);
    plist_t separator = plist_array_get_item(sub, 1);
    EXPECT_EQ(boolOf(separator, "separator"), true);
    // The separator takes number 4 without showing it, which is why D is 5.
    EXPECT_EQ(plist_dict_get_size(separator), 1u);
    EXPECT_EQ(numberOf(plist_array_get_item(sub, 2), "command"), 5u);
    EXPECT_EQ(numberOf(e, "command"), 6u);
    // On is reported as mark 2 and Mixed as mark 3.
    EXPECT_EQ(numberOf(e, "mark"), 2u);
    EXPECT_EQ(numberOf(f, "mark"), 3u);
    EXPECT_EQ(boolOf(f, "enabled"), false);
    plist_free(menu);

    auto object = std::static_pointer_cast<NestedDockling>(seams::currentDockling());
    // 4 is the separator and must pick nothing, so four commands leave three titles, in the order
    // sent.
    for (int command : { 5, 3, 1, 4 })
        DocklingDoMenuCommand(command);
    EXPECT_EQ(object->picked, QStringList({ "D", "C", "A" }));
}

TEST_F(DocklingTest, MissingBundleShowsTheNoticeAndFails)
{
    EXPECT_EQ(start(QStringLiteral("/nonexistent/Nothing.dockling")), -1);
    QMessageBox *box = notice();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Note"));
    EXPECT_TRUE(box->informativeText().startsWith(QStringLiteral(
        "This dock extra may not be compatible with the version of MacOS X you are running.  If")));
    ASSERT_EQ(box->buttons().size(), 1);
    // The '&' is removed because a platform theme may add a mnemonic to the button's text.
    EXPECT_EQ(box->buttons().first()->text().remove(u'&'), QStringLiteral("OK"));
    // It goes by itself after a second.
    QTRY_VERIFY_WITH_TIMEOUT(notice() == nullptr, 2500);
    EXPECT_EQ(seams::currentDockling(), nullptr);
    // After a failed start the menu is still an array, only empty, and still the caller's to free.
    plist_t menu = DocklingGetMenu();
    EXPECT_EQ(plist_array_get_size(menu), 0u);
    plist_free(menu);
}

TEST_F(DocklingTest, UnknownClassIsLoggedAndFails)
{
    QTemporaryDir dir;
    const QString bundle = dir.filePath(QStringLiteral("Odd.dockling"));
    writeBundle(bundle, QStringLiteral("NoSuchDockling"));
    // Static because a message handler is a plain function pointer, so the lambda can't capture a
    // local. Cleared each time in case the test is repeated in one process.
    static QStringList messages;
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &text) { messages.append(text); });
    const int result = start(bundle);
    // Put back before the checks, so later messages go to the usual handler again.
    qInstallMessageHandler(previous);
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(messages.contains(
        QStringLiteral("Error: dockling class NoSuchDockling could not be found")))
        << messages.join(u'\n').toStdString();
    EXPECT_EQ(seams::currentDockling(), nullptr);
}

TEST_F(DocklingTest, VersionNoticeShowsOncePerNewerSystem)
{
    struct Case
    {
        const char *what;
        int system;
        // Three places a known version can come from: the bundle's key, the stored key and the
        // older "WarningVersion" key.
        std::optional<int> inBundle, stored, storedOld;
        bool shown;
        // In each row this is the highest of 0x1004, the three known values and the system; the
        // notice shows only when the system alone is highest. In the last row 0x1600 beats 0x1500,
        // 0x1300 and 0x1100, so it shows and is stored. In "below the old key" 0x1300 wins,
        // nothing shows, and the value moves to the new key.
        int storedAfter;
    };
    const Case cases[] = {
        { "the allowed version", 0x1004, {}, {}, {}, false, 0x1004 },
        { "older than allowed", 0x0612, {}, {}, {}, false, 0x1004 },
        { "below the stored one", 0x1100, {}, 0x1200, {}, false, 0x1200 },
        { "newer, first start", 0x1200, {}, {}, {}, true, 0x1200 },
        { "newer, seen before", 0x1200, {}, 0x1200, {}, false, 0x1200 },
        { "below the old key", 0x1200, {}, {}, 0x1300, false, 0x1300 },
        { "below the bundle's", 0x1200, 0x1500, {}, {}, false, 0x1500 },
        { "newer than all", 0x1600, 0x1500, 0x1300, 0x1100, true, 0x1600 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString bundle = dir.filePath(QStringLiteral("Versions.dockling"));
        writeBundle(bundle, QStringLiteral("ServerManagerDockling"), c.inBundle);
        {
            // The inner block closes this store, already flushed, before the plug-in starts and
            // reads the same domain.
            veldry::prefs::PreferencesStore domain(bundleId);
            // The rows share one configuration folder, so what the row before stored has to go
            // first.
            domain.remove(QStringLiteral("DocklingWarningVersion"));
            domain.remove(QStringLiteral("WarningVersion"));
            if (c.stored)
                domain.setText(QStringLiteral("DocklingWarningVersion"),
                               QString::number(*c.stored));
            if (c.storedOld)
                domain.setText(QStringLiteral("WarningVersion"), QString::number(*c.storedOld));
            ASSERT_TRUE(domain.flush());
        }
        seams::setSystemVersion(c.system);
        ASSERT_EQ(start(bundle), 0);
        EXPECT_EQ(notice() != nullptr, c.shown);
        EXPECT_EQ(storedWarningVersion(), c.storedAfter);
        DocklingTerminate();
        // The notice outlasts DocklingTerminate for a moment; without the wait the check below
        // could find the old one.
        QTRY_VERIFY_WITH_TIMEOUT(notice() == nullptr, 2500);

        // The same system again: never a notice.
        ASSERT_EQ(start(bundle), 0);
        EXPECT_EQ(notice(), nullptr);
        DocklingTerminate();
    }
}

TEST_F(DocklingTest, TileShowsTheIconAndTheObjectGoesAtTermination)
{
    ASSERT_EQ(start(), 0);
    EXPECT_EQ(m_tile->geometry(), QRect(0, 0, 128, 128));
    auto *image = m_tile->findChild<QLabel *>(QStringLiteral("tileImage"));
    ASSERT_NE(image, nullptr);
    // The bundle's icon is a real icns image the image plug-ins read.
    ASSERT_FALSE(image->pixmap().isNull());
    EXPECT_EQ(image->pixmap().size(), QSize(128, 128));
    EXPECT_EQ(image->geometry(), m_tile->rect());

    // Only weak, so the test doesn't keep the object alive itself. The block below drops its
    // strong reference before termination for the same reason.
    std::weak_ptr<Dockling> weak = seams::currentDockling();
    {
        auto object = std::dynamic_pointer_cast<ServerManagerDockling>(weak.lock());
        ASSERT_NE(object, nullptr);
        EXPECT_DOUBLE_EQ(object->_transparency(), 0.9);
        EXPECT_TRUE(object->isMenuChanged());
        ASSERT_NE(object->timer(), nullptr);
        EXPECT_TRUE(object->timer()->isActive());
        EXPECT_EQ(object->timer()->interval(), 10000);
        EXPECT_FALSE(object->timersReleased());
        EXPECT_EQ(object->bundle()->identifier(), bundleId);
    }
    // Fills the numbering first; otherwise the count of 0 after termination would prove nothing.
    plist_free(DocklingGetMenu());
    DocklingTerminate();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(seams::currentMenuItemCount(), 0u);
}

TEST(SystemVersion, PackedDecimal)
{
    const struct
    {
        const char *text;
        // Two digits for the major version and one each for the next two parts, one hex digit
        // apiece, so plain integer comparison orders versions. A part too large stops at its
        // highest value: "6.12.5" gives 06, 9, 5, or 0x0695. Missing parts are 0, a fourth is
        // ignored, and text without a leading number gives 0.
        int packed;
    } cases[] = {
        { "10.0.4", 0x1004 },   { "12", 0x1200 },
        { "10.4", 0x1040 },     { "6.1.0-27-amd64", 0x0610 },
        { "6.12.5", 0x0695 },   { "123.45.67", 0x9999 },
        { "\"x\"", 0 },         { "", 0 },
        { "11.2.3.4", 0x1123 },
    };
    for (const auto &c : cases)
        EXPECT_EQ(packedVersion(QString::fromLatin1(c.text)), c.packed) << c.text;
}

} // namespace
