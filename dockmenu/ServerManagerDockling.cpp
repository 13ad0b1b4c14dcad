/*
 * Supplies one dockling's tile picture and its menu. Initialisation puts the bundle's icon into
 * the tile widget, passes bundle and window on to the base class and starts a timer, while a menu
 * request turns the fixed table below into a fresh DockMenu. A pick travels through the item's
 * action to itemSelected(), which launches the application held in the item's represented value.
 * Release, whether asked for or through the destructor, stops the timer.
 */
#include "ServerManagerDockling.h"

#include "DocklingBundle.h"
#include "launch/AppLauncher.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>

namespace veldry::dockmenu {

namespace {

struct Entry
{
    const char *title;
    bool enabled;
    // Empty for a heading: itemSelected() starts nothing for an empty represented value.
    const char *application;
};

// Headings are disabled; the items under them are indented by two spaces.
constexpr Entry menuEntries[] = {
    { "Frontend GUIs", false, "" },
    { "  Veldry Manager", true, "Veldry Manager" },
    { "Manage Server Configurations", false, "" },
    { "  Ombrel", true, "Ombrel Manager" },
    { "  Veldry (MySQL)", true, "RiZIZ Ozidodi" },
    { "  Fennick", true, "Fennick Manager" },
    { "  Corvane", true, "Corvane Manager" },
    { "Logs and Config Files", false, "" },
    { "  Tollam Log Viewer", true, "Tollam Log Viewer" },
    { "  Tollam Config Editor", true, "Tollam Config Editor" },
};

} // namespace

ServerManagerDockling::~ServerManagerDockling()
{
    willRelease();
}

void ServerManagerDockling::initWithBundle(std::shared_ptr<DocklingBundle> bundle,
                                           std::shared_ptr<TileWindow> window)
{
    QWidget *tile = window ? window->widget() : nullptr;
    // Without a window there is nothing to draw on, yet the base class and the timer are still set
    // up; an icon that cannot be read likewise leaves an empty label and the start goes on.
    if (tile) {
        QImage image;
        if (bundle)
            image.load(bundle->resourcePath(QStringLiteral("ZephraDockling.icns")));
        if (!image.isNull() && !image.hasAlphaChannel())
            image = image.convertToFormat(QImage::Format_ARGB32);

        tile->setAttribute(Qt::WA_TranslucentBackground);
        tile->setAutoFillBackground(false);
        auto *view = new QLabel(tile);
        view->setObjectName(QStringLiteral("tileImage"));
        view->setAttribute(Qt::WA_TranslucentBackground);
        view->setAlignment(Qt::AlignCenter);
        // No layout manages the label, so it keeps the size the tile has at this moment; the tile
        // has to be sized before initialisation.
        view->setGeometry(tile->rect());
        if (!image.isNull())
            view->setPixmap(QPixmap::fromImage(
                image.scaled(tile->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        view->show();
        view->update();
        tile->update();
    }

    Dockling::initWithBundle(std::move(bundle), std::move(window));

    // The timer belongs to the object and calls it without holding it, so dropping the object
    // stops the timer: nothing keeps a terminated plug-in alive or calls into a freed one.
    m_timer = std::make_unique<QTimer>();
    m_timer->setInterval(TimerIntervalMs);
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] { timerFired(); });
    m_timer->start();
    m_timersReleased = false;
}

std::shared_ptr<DockMenu> ServerManagerDockling::menu()
{
    auto menu = std::make_shared<DockMenu>();
    menu->title = QStringLiteral("Zephra Server Manager");
    // Items refer to the plug-in weakly, so a menu still held elsewhere does not keep it alive.
    const std::weak_ptr<Dockling> self = weak_from_this();
    for (const Entry &entry : menuEntries) {
        auto item = std::make_shared<DockMenuItem>();
        item->title = QString::fromUtf8(entry.title);
        item->enabled = entry.enabled;
        item->representedValue = QString::fromUtf8(entry.application);
        item->target = self;
        item->action = [](Dockling &target, const DockMenuItem &picked) {
            static_cast<ServerManagerDockling &>(target).itemSelected(picked);
        };
        menu->items.push_back(std::move(item));
    }
    setMenu(menu);
    return menu;
}

void ServerManagerDockling::willRelease()
{
    // The flag starts out true and turns false only once a timer exists, so releasing an object
    // that was never initialised, or releasing twice, ends here before the null m_timer is used.
    if (m_timersReleased)
        return;
    m_timersReleased = true;
    m_timer->stop();
    m_timer.reset();
}

void ServerManagerDockling::itemSelected(const DockMenuItem &item)
{
    if (!item.representedValue.isEmpty())
        launch::AppLauncher::instance().launch(item.representedValue);
}

} // namespace veldry::dockmenu
