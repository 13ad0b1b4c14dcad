#pragma once

// The blocking helper as the windows use it: the waiting and its worker thread live in the core
// layer (core/BlockingCall.h); a Stop control made here (StatusLine::stopControl, stopControl
// below) also stops on Escape in its window.

#include "core/BlockingCall.h"

#include <QKeyEvent>

namespace veldry::ui {

using core::blockingWorker;
using core::BusyGuard;
using core::InputBlocker;
using core::runBlocking;
using core::StopControl;
using core::waitUntilDone;

// Escape: the key that presses a window's Stop control.
inline bool isEscapeKey(const QEvent *event)
{
    return event->type() == QEvent::KeyPress
        && static_cast<const QKeyEvent *>(event)->key() == Qt::Key_Escape;
}

// A Stop control for `control` in `window` that Escape in the window presses too.
inline StopControl stopControl(QObject *control, QObject *window, std::function<void()> onStop)
{
    StopControl stop(control, window, std::move(onStop));
    stop.setStopKey(isEscapeKey);
    return stop;
}

} // namespace veldry::ui
