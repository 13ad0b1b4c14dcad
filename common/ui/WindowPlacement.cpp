#include "WindowPlacement.h"

#include "WindowFrames.h"

#include "prefs/PreferencesStore.h"

#include <QApplication>
#include <QBoxLayout>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QWindow>
#include <QWidget>

#include <algorithm>

namespace veldry::ui {

namespace {

struct Placed
{
    QList<QPointer<QWidget>> windows; // placed by placeNew, in order
    bool starting = true;
};

Placed &placed()
{
    static Placed p;
    return p;
}

// The windows placed so far that are still on screen (or about to be), other than `except`.
QList<QWidget *> openWindows(const QWidget *except)
{
    QList<QWidget *> open;
    for (const QPointer<QWidget> &w : std::as_const(placed().windows)) {
        if (w && w != except && w->isVisible())
            open.append(w);
    }
    return open;
}

int overlapArea(const QRect &a, const QRect &b)
{
    const QRect common = a.intersected(b);
    return common.isEmpty() ? 0 : common.width() * common.height();
}

bool inside(const QRect &frame, const QRect &area)
{
    return area.contains(frame);
}

// A window manager's usual decoration, for a program that has no window on screen yet to learn
// the real one from: a title bar, thin borders.
const QMargins UsualFrame(1, 30, 1, 1);

} // namespace

// --- rectangles -------------------------------------------------------------------------------

QRect WindowPlacement::fitInto(QRect frame, const QRect &area)
{
    if (area.isEmpty())
        return frame;
    frame.setWidth(std::min(frame.width(), area.width()));
    frame.setHeight(std::min(frame.height(), area.height()));
    if (frame.right() > area.right())
        frame.moveRight(area.right());
    if (frame.bottom() > area.bottom())
        frame.moveBottom(area.bottom());
    if (frame.left() < area.left())
        frame.moveLeft(area.left());
    if (frame.top() < area.top())
        frame.moveTop(area.top());
    return frame;
}

QRect WindowPlacement::beside(QSize size, const QRect &anchor, const QRect &area)
{
    size = size.boundedTo(area.size());
    const QRect candidates[] = {
        QRect(QPoint(anchor.right() + 1 + Gap, anchor.top()), size),
        QRect(QPoint(anchor.left() - Gap - size.width(), anchor.top()), size),
        QRect(QPoint(anchor.left(), anchor.bottom() + 1 + Gap), size),
        QRect(QPoint(anchor.left(), anchor.top() - Gap - size.height()), size),
    };
    QRect best;
    int bestOverlap = -1;
    for (int i = 0; i < 4; ++i) {
        const QRect &wanted = candidates[i];
        // Beside means on that side: a frame that only fits once moved back over the anchor is
        // the last resort, not a place beside it.
        const bool roomOnThatSide = i == 0 ? wanted.right() <= area.right()
            : i == 1                       ? wanted.left() >= area.left()
            : i == 2                       ? wanted.bottom() <= area.bottom()
                                           : wanted.top() >= area.top();
        const QRect frame = fitInto(wanted, area);
        const int overlap = overlapArea(frame, anchor);
        if (roomOnThatSide && overlap == 0)
            return frame;
        if (bestOverlap < 0 || overlap < bestOverlap) {
            best = frame;
            bestOverlap = overlap;
        }
    }
    return best;
}

std::optional<QRect> WindowPlacement::freePlace(QSize size, const QList<QRect> &taken,
                                                const QRect &area)
{
    if (size.width() > area.width() || size.height() > area.height())
        return std::nullopt;
    QList<QPoint> corners { area.topLeft() };
    for (const QRect &t : taken) {
        corners.append({ t.right() + 1 + Gap, t.top() });
        corners.append({ t.left(), t.bottom() + 1 + Gap });
        corners.append({ area.left(), t.bottom() + 1 + Gap });
    }
    for (const QPoint &corner : std::as_const(corners)) {
        const QRect frame(corner, size);
        if (!inside(frame, area))
            continue;
        // The gap counts as taken too, so neighbours never touch.
        const bool free = std::none_of(taken.begin(), taken.end(), [&](const QRect &t) {
            return frame.intersects(t.marginsAdded(QMargins(Gap, Gap, Gap, Gap) / 2));
        });
        if (free)
            return frame;
    }
    return std::nullopt;
}

std::optional<QRect> WindowPlacement::largestFreeRegion(const QList<QRect> &taken,
                                                        const QRect &area)
{
    std::optional<QRect> best;
    for (const QRect &t : taken) {
        const QRect regions[] = {
            QRect(QPoint(area.left(), t.bottom() + 1 + Gap), area.bottomRight()),
            QRect(QPoint(t.right() + 1 + Gap, area.top()), area.bottomRight()),
        };
        for (const QRect &region : regions) {
            if (region.width() < area.width() / 3 || region.height() < area.height() / 3)
                continue;
            const bool free = std::none_of(taken.begin(), taken.end(), [&](const QRect &other) {
                return region.intersects(other.marginsAdded(QMargins(Gap, Gap, Gap, Gap) / 2));
            });
            if (free && (!best || region.width() * region.height() > best->width() * best->height()))
                best = region;
        }
    }
    return best;
}

QRect WindowPlacement::cascadeFrom(const QRect &last, QSize size, const QRect &area)
{
    size = size.boundedTo(area.size());
    QRect frame(last.topLeft() + QPoint(CascadeStep, CascadeStep), size);
    if (inside(frame, area))
        return frame;
    // Down to the bottom: up again to the top, still one step to the right.
    frame.moveTop(area.top());
    if (inside(frame, area))
        return frame;
    frame.moveTopLeft(area.topLeft());
    return frame;
}

// --- windows ----------------------------------------------------------------------------------

QRect WindowPlacement::availableArea(const QWidget *window)
{
    QScreen *screen = nullptr;
    if (window && window->testAttribute(Qt::WA_Moved))
        screen = QGuiApplication::screenAt(frameOf(window).center());
    if (!screen && window)
        screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QMargins WindowPlacement::frameMargins(const QWidget *window)
{
    const auto marginsOf = [](const QWidget *w) {
        const QRect frame = w->frameGeometry();
        const QRect client = w->geometry();
        return QMargins(client.left() - frame.left(), client.top() - frame.top(),
                        frame.right() - client.right(), frame.bottom() - client.bottom());
    };
    if (window && window->isVisible())
        return marginsOf(window);
    // The platform knows its own decoration once the native window exists (a window manager's
    // only after mapping it).
    if (window && window->windowHandle()) {
        const QMargins own = window->windowHandle()->frameMargins();
        if (!own.isNull())
            return own;
    }
    // Every window of the program gets the same decoration: learn it from one on screen.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w != window && w->isVisible() && w->windowHandle()
            && !w->windowFlags().testFlag(Qt::FramelessWindowHint)
            && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip)
            return marginsOf(w);
    }
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return {};
    return UsualFrame;
}

QRect WindowPlacement::frameOf(const QWidget *window)
{
    if (window->isVisible())
        return window->frameGeometry();
    // Not on screen: geometry() is the client area (setFrame keeps it so).
    return window->geometry().marginsAdded(frameMargins(window));
}

void WindowPlacement::setFrame(QWidget *window, const QRect &frame)
{
    const QRect client = frame.marginsRemoved(frameMargins(window));
    // A minimum (or fixed) size larger than the screen would keep the window off its edges.
    const QSize room = client.size();
    if (window->minimumWidth() > room.width() || window->minimumHeight() > room.height())
        window->setMinimumSize(window->minimumSize().boundedTo(room));
    if (window->isVisible()) {
        window->resize(client.size());
        window->move(frame.topLeft());
    } else {
        window->setGeometry(client);
    }
}

bool WindowPlacement::scrollWhenTooBig(QWidget *window, QSize area)
{
    const QSize needed = window->minimumSizeHint().expandedTo(window->minimumSize());
    if (needed.width() <= area.width() && needed.height() <= area.height())
        return false;
    const auto makeScrollArea = [](QWidget *parent, QWidget *content) {
        auto *scroll = new QScrollArea(parent);
        scroll->setObjectName(QStringLiteral("windowScrollArea"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setWidget(content);
        return scroll;
    };
    // The window grows by a scroll bar across the side that scrolls, so that a row of buttons
    // too wide for the screen does not also scroll up and down.
    const auto makeRoomForScrollBars = [window, needed, area] {
        const int bar = window->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        QSize wanted = window->size();
        if (needed.width() > area.width())
            wanted.rheight() += bar;
        if (needed.height() > area.height())
            wanted.rwidth() += bar;
        window->resize(wanted.boundedTo(area));
    };
    if (auto *main = qobject_cast<QMainWindow *>(window)) {
        QWidget *content = main->centralWidget();
        if (!content || qobject_cast<QScrollArea *>(content))
            return false;
        main->takeCentralWidget();
        main->setCentralWidget(makeScrollArea(main, content));
        makeRoomForScrollBars();
        return true;
    }
    QLayout *layout = window->layout();
    if (!layout || window->findChild<QScrollArea *>(QStringLiteral("windowScrollArea"),
                                                    Qt::FindDirectChildrenOnly))
        return false;
    QWidget *menuBar = layout->menuBar();
    if (menuBar)
        layout->setMenuBar(nullptr);
    // The layout moves over to the content widget, and its widgets with it.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("windowContent"));
    content->setLayout(layout);
    auto *outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(makeScrollArea(window, content));
    if (menuBar)
        outer->setMenuBar(menuBar);
    makeRoomForScrollBars();
    return true;
}

void WindowPlacement::fitToScreen(QWidget *window)
{
    window->winId(); // the native window, which knows its frame on some platforms
    const QRect area = availableArea(window);
    scrollWhenTooBig(window, area.marginsRemoved(frameMargins(window)).size());
    setFrame(window, fitInto(frameOf(window), area));
}

bool WindowPlacement::restoreFrame(const prefs::PreferencesStore &store, const QString &frameName,
                                   QWidget *window)
{
    if (!veldry::ui::restoreFrame(store, frameName, window))
        return false;
    fitToScreen(window);
    return true;
}

void WindowPlacement::placeNew(QWidget *window)
{
    if (!window)
        return;
    window->winId();
    const QRect area = availableArea(window);
    const QMargins margins = frameMargins(window);
    scrollWhenTooBig(window, area.marginsRemoved(margins).size());
    const QRect current = fitInto(frameOf(window), area);

    const QList<QWidget *> others = openWindows(window);
    QList<QRect> taken;
    for (QWidget *w : others)
        taken.append(frameOf(w));
    const bool starting = placed().starting;

    QRect frame;
    if (window->testAttribute(Qt::WA_Moved)) {
        // A remembered frame stays, unless it hides a first window or lies exactly on another.
        const bool conflict = std::any_of(taken.begin(), taken.end(), [&](const QRect &t) {
            return starting ? current.intersects(t)
                            : (t.topLeft() - current.topLeft()).manhattanLength() < 4;
        });
        if (!conflict)
            frame = current;
    }
    if (frame.isNull() && starting) {
        if (const auto free = freePlace(current.size(), taken, area)) {
            frame = *free;
        } else if (const auto region = largestFreeRegion(taken, area)) {
            // Smaller than it would be, beside the others rather than over them.
            frame = QRect(region->topLeft(), current.size().boundedTo(region->size()));
            scrollWhenTooBig(window, frame.marginsRemoved(margins).size());
        }
    }
    if (frame.isNull()) {
        frame = taken.isEmpty() ? fitInto(QRect(area.topLeft(), current.size()), area)
                                : cascadeFrom(taken.last(), current.size(), area);
    }
    setFrame(window, frame);
    placed().windows.removeAll(nullptr);
    placed().windows.removeAll(window);
    placed().windows.append(window);
}

void WindowPlacement::placeBeside(QWidget *window, const QWidget *anchor)
{
    if (!window)
        return;
    if (!anchor) {
        fitToScreen(window);
        return;
    }
    window->winId();
    const QRect area = availableArea(anchor);
    scrollWhenTooBig(window, area.marginsRemoved(frameMargins(window)).size());
    const QRect current = frameOf(window);
    if (window->testAttribute(Qt::WA_Moved) && fitInto(current, area) == current) {
        setFrame(window, current);
        return;
    }
    const QRect anchorFrame = frameOf(anchor);
    QRect frame = beside(current.size(), anchorFrame, area);
    // Another panel already stands there (the filter panel, when the BLOB panel opens): below it,
    // else beside it, as long as that keeps clear of the anchor.
    QList<QRect> others;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w != window && w != anchor && w->isVisible() && w->windowType() != Qt::Popup
            && w->windowType() != Qt::ToolTip)
            others.append(frameOf(w));
    }
    for (qsizetype tries = 0; tries < others.size(); ++tries) {
        const auto hit = std::find_if(others.begin(), others.end(),
                                      [&](const QRect &o) { return o.intersects(frame); });
        if (hit == others.end())
            break;
        const QRect below(QPoint(frame.left(), hit->bottom() + 1 + Gap), frame.size());
        if (inside(below, area) && !below.intersects(anchorFrame)) {
            frame = below;
            continue;
        }
        const QRect next = beside(frame.size(), *hit, area);
        if (!next.intersects(anchorFrame))
            frame = next;
        break;
    }
    setFrame(window, frame);
}

void WindowPlacement::finishStartup()
{
    placed().starting = false;
}

void WindowPlacement::reset()
{
    placed() = Placed {};
}

} // namespace veldry::ui
