/*
 * Adds a choice of status line to a window's busy rule.
 */
#include "WindowOperation.h"

namespace veldry::manager {

WindowOperation::WindowOperation(QWidget *window, DeferredClose close)
    : WindowBusy(window, close)
{ }

ui::StatusLine WindowOperation::status() const
{
    // Without a line set by useStatusLine, it is looked up in the window on each call.
    return m_status ? *m_status : ui::StatusLine::forWindow(window());
}

} // namespace veldry::manager
