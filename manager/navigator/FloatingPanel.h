#pragma once

#include <QRect>
#include <QWidget>

namespace veldry::manager::navigator {

// Brings a navigator panel (filter, BLOB) to the front.
inline void presentPanel(QWidget *panel)
{
    panel->show();
    panel->raise();
}

// Pinned, a panel is a tool window over the others; unpinned, an ordinary window stacked like any
// other. Changing the flags hides a window, so one on screen is shown again where it was.
inline void applyPanelPin(QWidget *panel, bool pinned)
{
    const Qt::WindowFlags wanted = pinned ? Qt::Tool | Qt::WindowStaysOnTopHint : Qt::Window;
    const Qt::WindowFlags kind = Qt::WindowType_Mask | Qt::WindowStaysOnTopHint;
    if ((panel->windowFlags() & kind) == wanted)
        return;
    const bool shown = panel->isVisible();
    const QRect frame = panel->geometry();
    panel->setWindowFlags((panel->windowFlags() & ~kind) | wanted);
    panel->setGeometry(frame);
    if (shown)
        presentPanel(panel);
}

} // namespace veldry::manager::navigator
