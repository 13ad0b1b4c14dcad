#pragma once

#include "ui/WindowPlacement.h"

#include <QRect>
#include <QWidget>

namespace veldry::manager::navigator {

// Brings a navigator panel (filter, BLOB) to the front: on screen beside its navigator the first
// time, where it was afterwards.
inline void presentPanel(QWidget *panel)
{
    if (!panel->isVisible())
        ui::WindowPlacement::placeBeside(panel,
                                         panel->parentWidget() ? panel->parentWidget()->window()
                                                               : nullptr);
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
    // A panel never placed keeps only its size: a position set here would count as chosen.
    const bool placed = panel->testAttribute(Qt::WA_Moved);
    const QRect frame = panel->geometry();
    panel->setWindowFlags((panel->windowFlags() & ~kind) | wanted);
    if (placed)
        panel->setGeometry(frame);
    else
        panel->resize(frame.size());
    if (shown)
        presentPanel(panel);
}

} // namespace veldry::manager::navigator
