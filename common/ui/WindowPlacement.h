#pragma once

#include <QList>
#include <QMargins>
#include <QRect>
#include <QString>
#include <optional>

class QWidget;

namespace veldry::prefs {
class PreferencesStore;
}

namespace veldry::ui {

// Where the windows of a program go on screen. One program-wide record of the windows placed so
// far, and the rules every program follows:
// - the windows opened while the program starts (its first windows) stand side by side, without
//   overlapping, as far as the screen has room; the rest cascade;
// - a window opened later cascades from the last one placed (down and right by a title bar);
// - a window that belongs to another (a results window, a floating panel) opens beside it;
// - every window fits the screen's available area: its size is capped to it, and content larger
//   than that scrolls (placement wraps it in a scroll area);
// - a remembered frame is kept where it still fits the screen, and moved onto it where it does not.
//
// Frames are window frames (title bar included). Before a window has been on screen the frame
// around it is not known yet: the margins of a window of this program already on screen are
// taken, else those of a usual window manager's title bar.
//
// UI thread only. The functions never show a window; call them just before showing it.
class WindowPlacement
{
public:
    // --- the rules on plain rectangles (no widgets) ---

    // `frame` with its size capped to `area` and moved (as little as possible) into it.
    static QRect fitInto(QRect frame, const QRect &area);
    // A frame of `size` beside `anchor`, inside `area`: to the right of it, else to the left, else
    // below, else above; where none has room, the frame that overlaps `anchor` least.
    static QRect beside(QSize size, const QRect &anchor, const QRect &area);
    // The first place in `area` for a frame of `size` that overlaps none of `taken`: the area's top
    // left corner, else beside a taken frame (right of it, then below it), in the order given.
    // Nothing when there is no such place.
    static std::optional<QRect> freePlace(QSize size, const QList<QRect> &taken,
                                          const QRect &area);
    // The largest part of `area` beside or below a taken frame that overlaps none of `taken`,
    // for a first window too large for any free place: it opens smaller there and its content
    // scrolls. Nothing when no such part is at least a third of the area each way.
    static std::optional<QRect> largestFreeRegion(const QList<QRect> &taken, const QRect &area);
    // A frame of `size` one cascade step down and right of `last`, inside `area`; one that would
    // leave the area starts again at its top left corner.
    static QRect cascadeFrom(const QRect &last, QSize size, const QRect &area);
    // The distance between two cascaded windows.
    static constexpr int CascadeStep = 28;
    // The space kept between windows placed side by side.
    static constexpr int Gap = 4;

    // --- windows ---

    // The available area (without panels and docks) of the screen the window is on, or of the
    // primary screen for a window not yet placed.
    static QRect availableArea(const QWidget *window);
    // The window's frame as it is, or as it will be once shown.
    static QRect frameOf(const QWidget *window);
    // Sets the window's frame (its client area follows from the frame's margins).
    static void setFrame(QWidget *window, const QRect &frame);

    // Caps the window's size to the screen and moves it onto it; content larger than the screen is
    // put in a scroll area first.
    static void fitToScreen(QWidget *window);
    // Restores a frame saved under `frameName` and fits it to the screen. False when none was
    // saved or it could not be read (the window is left as it was).
    static bool restoreFrame(const prefs::PreferencesStore &store, const QString &frameName,
                             QWidget *window);
    // Places a new top-level window of the program by the rules above. A window whose frame was
    // restored keeps it (fitted to the screen) unless that would cover one of the first windows
    // while the program starts, or lie exactly on a window already open.
    static void placeNew(QWidget *window);
    // Places `window` beside `anchor` (both top-level windows), on screen. A window whose frame was
    // restored and still fits the screen keeps it.
    static void placeBeside(QWidget *window, const QWidget *anchor);
    // The program has opened its first windows: from now on new windows cascade.
    static void finishStartup();
    // Back to the state of a program that has placed nothing (tests).
    static void reset();

    // Wraps the window's content in a scroll area when its smallest size does not fit `area`
    // (client size): the central widget of a main window, else the widgets of the window's layout
    // (its menu bar stays outside). True when it did.
    static bool scrollWhenTooBig(QWidget *window, QSize area);

private:
    static QMargins frameMargins(const QWidget *window);
};

} // namespace veldry::ui
