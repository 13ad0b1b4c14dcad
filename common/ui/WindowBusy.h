#pragma once

#include <QPointer>

class QCloseEvent;
class QWidget;

namespace veldry::ui {

// A window's busy rule: while one of its operations runs, a timer, a queued call or a slot
// invoked from a nested wait cannot start a second one inside it, and a close asked for
// meanwhile is remembered and carried out once the outermost operation is over.
//
//     auto op = m_busy.begin();
//     if (!op)
//         return;           // the window is busy: this call starts nothing
//
// and in closeEvent():
//
//     if (m_busy.deferClose(event))
//         return;           // closes when the running operation ends
//
// UI thread only.
class WindowBusy
{
public:
    // How the window closes after the operation during which a close was asked for: Posted
    // closes from the event loop once the call that ended the operation has returned, AtOnce
    // closes before the scope's destructor returns (the caller finds the window closed).
    enum class DeferredClose { Posted, AtOnce };

    explicit WindowBusy(QWidget *window, DeferredClose close = DeferredClose::Posted);
    WindowBusy(const WindowBusy &) = delete;
    WindowBusy &operator=(const WindowBusy &) = delete;

    // Busy while it lives. The outermost scope owns the flag; a scope begun while the window is
    // already busy owns nothing and is false.
    class [[nodiscard]] Scope
    {
    public:
        Scope(Scope &&other) noexcept;
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;
        Scope &operator=(Scope &&) = delete;
        ~Scope();
        explicit operator bool() const { return m_owner != nullptr; }

    private:
        friend class WindowBusy;
        explicit Scope(WindowBusy *owner)
            : m_owner(owner)
        { }
        WindowBusy *m_owner;
    };

    Scope begin();
    bool busy() const { return m_busy; }
    // For closeEvent(): while busy, ignores the event, remembers the close and returns true;
    // otherwise returns false and leaves the event alone.
    bool deferClose(QCloseEvent *event);
    bool closePending() const { return m_closePending; }
    QWidget *window() const { return m_window; }

private:
    void end();

    QPointer<QWidget> m_window;
    DeferredClose m_close;
    bool m_busy = false;
    bool m_closePending = false;
};

} // namespace veldry::ui
