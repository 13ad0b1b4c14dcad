#pragma once

#include "DbOperation.h"
#include "ui/StatusLine.h"
#include "ui/WindowBusy.h"

#include <optional>

namespace veldry::manager {

// The one busy rule of a manager window (ui::WindowBusy: one operation at a time, a close asked
// for during it carried out when it ends) together with the window's status line and Stop, for
// the exchanges with a server (DbOperation). One per window, a member:
//
//     auto op = m_op.begin();
//     if (!op)
//         return;
//     auto rows = m_op.db().readList(...);
class WindowOperation : public ui::WindowBusy
{
public:
    explicit WindowOperation(QWidget *window, DeferredClose close = DeferredClose::Posted);

    // The status line the window reports in: the one given to useStatusLine(), otherwise the
    // controls named "statusText", "statusProgress" and "stopButton" inside the window.
    ui::StatusLine status() const;
    void useStatusLine(const ui::StatusLine &status) { m_status = status; }
    // A server exchange reported in status(), stopped by its Stop control.
    DbOperation db() const { return DbOperation(status()); }

private:
    std::optional<ui::StatusLine> m_status;
};

} // namespace veldry::manager
