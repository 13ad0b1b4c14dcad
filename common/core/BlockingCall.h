#pragma once

// Blocking, but never frozen, never stuck. An operation blocks its window until it ends, yet the
// window keeps painting and timers (the spinner) keep firing: the caller waits in a local event
// loop. User input that arrives meanwhile is dropped, not deferred (a deferred click would land
// minutes later on whatever is under it), except on the waiting window's Stop control.
//
// UI thread only. These are the only nested event loops of the suite. Qt Core only: which key
// presses Stop is told by whoever makes the Stop control (the widget layer: Escape).

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QPointer>
#include <QThreadPool>
#include <QVariant>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace veldry::core {

// What may end a wait early: a Stop control (usually a button beside the spinner, shown only while
// the wait lasts) and what pressing it does. onStop runs once, on the UI thread; it must make the
// work return promptly (interrupt its connection, abandon its job), since the wait still lasts
// until the work has returned. Copies share one state. An empty StopControl stops nothing.
class StopControl
{
public:
    StopControl() = default;
    // `control`: the only object that takes input during the wait (with its children); the stop
    // key (setStopKey) anywhere in `window` acts as it. `window` may be null.
    StopControl(QObject *control, QObject *window, std::function<void()> onStop)
        : m_state(std::make_shared<State>())
    {
        m_state->control = control;
        m_state->window = window;
        m_state->onStop = std::move(onStop);
    }

    void stop() const
    {
        if (!m_state || m_state->stopped)
            return;
        m_state->stopped = true;
        if (m_state->onStop)
            m_state->onStop();
        for (const auto &hook : m_state->hooks)
            hook();
    }
    // Also runs `hook` on Stop, until removeHooks(); for the wait itself.
    void addHook(std::function<void()> hook) const
    {
        if (m_state)
            m_state->hooks.push_back(std::move(hook));
    }
    void removeHooks() const
    {
        if (m_state)
            m_state->hooks.clear();
    }
    bool wasStopped() const { return m_state && m_state->stopped; }
    QObject *control() const { return m_state ? m_state->control.data() : nullptr; }
    QObject *window() const { return m_state ? m_state->window.data() : nullptr; }
    // The waiting window gets a close asked for during the wait, to remember it and close once
    // its work is over; otherwise a close is refused like any other input.
    void setWindowHandlesClose(bool handles) const
    {
        if (m_state)
            m_state->windowHandlesClose = handles;
    }
    bool windowHandlesClose() const { return m_state && m_state->windowHandlesClose; }
    // Which key press inside `window` acts as the control (none unless set).
    void setStopKey(std::function<bool(const QEvent *)> isStopKey) const
    {
        if (m_state)
            m_state->isStopKey = std::move(isStopKey);
    }
    bool isStopKey(const QEvent *event) const
    {
        return m_state && m_state->isStopKey && m_state->isStopKey(event);
    }
    // Shows the control for the wait and hides it afterwards (its "visible" property).
    void showControl(bool visible) const
    {
        if (QObject *c = control())
            c->setProperty("visible", visible);
    }
    explicit operator bool() const { return m_state != nullptr; }

    // A callable that presses Stop as long as this control (or a copy) lives; it holds no
    // reference of its own, so a signal connection may keep it.
    std::function<void()> trigger() const
    {
        std::weak_ptr<State> weak = m_state;
        return [weak] {
            if (auto state = weak.lock())
                StopControl(state).stop();
        };
    }
    // The control owns `object` from now on (e.g. the context of a signal connection that
    // presses it), so the connection ends with the last copy.
    void adopt(QObject *object) const
    {
        if (m_state)
            m_state->owned.emplace_back(object);
    }

private:
    struct State
    {
        QPointer<QObject> control;
        QPointer<QObject> window;
        std::function<void()> onStop;
        std::vector<std::function<void()>> hooks;
        bool stopped = false;
        bool windowHandlesClose = false;
        std::function<bool(const QEvent *)> isStopKey;
        std::vector<std::unique_ptr<QObject>> owned;
    };
    explicit StopControl(std::shared_ptr<State> state)
        : m_state(std::move(state))
    { }
    std::shared_ptr<State> m_state;
};

// Drops user input to every window of the program while it exists (an application event filter),
// except input to the Stop control; its stop key in the waiting window presses Stop. Events
// addressed to a window-system window pass: Qt hands them on to the widget under them, where they
// are judged.
class InputBlocker : public QObject
{
public:
    explicit InputBlocker(StopControl stop = {})
        : m_stop(std::move(stop))
    {
        if (QCoreApplication *app = QCoreApplication::instance())
            app->installEventFilter(this);
    }

    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Close:
            if (receiver->isWindowType()
                || (m_stop.windowHandlesClose() && receiver == m_stop.window()))
                return false;
            event->ignore();
            return true;
        case QEvent::KeyPress:
            if (m_stop && m_stop.isStopKey(event) && !receiver->isWindowType()
                && inside(receiver, m_stop.window())) {
                m_stop.stop();
                return true;
            }
            [[fallthrough]];
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::InputMethod:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
            if (receiver->isWindowType())
                return false;
            if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease
                && event->type() != QEvent::ShortcutOverride && event->type() != QEvent::Shortcut
                && inside(receiver, m_stop.control()))
                return false;
            ++m_dropped;
            return true;
        default:
            return false;
        }
    }

    // How many input events this blocker swallowed (for the log and the tests).
    int dropped() const { return m_dropped; }

private:
    static bool inside(QObject *object, QObject *ancestor)
    {
        if (!ancestor)
            return false;
        for (QObject *o = object; o; o = o->parent())
            if (o == ancestor)
                return true;
        return false;
    }

    StopControl m_stop;
    int m_dropped = 0;
};

// Calls start(done) and waits until done() has been called (from the UI thread, e.g. a signal of
// an asynchronous job), dropping user input meanwhile. Returns at once if done() was called inside
// start(). With a StopControl, its control is shown and takes input during the wait; after Stop
// the wait ends once done() has been called, or at once when `stopEndsWait` (for work that owns
// everything it touches and may finish on its own later).
inline void waitUntilDone(const std::function<void(std::function<void()> done)> &start,
                          const StopControl &stop = {},
                          bool stopEndsWait = false)
{
    auto loop = std::make_shared<QEventLoop>();
    auto finished = std::make_shared<bool>(false);
    if (stopEndsWait)
        stop.addHook([loop] { loop->quit(); });
    InputBlocker blocker(stop);
    // Shown before the work starts, so whatever the work does while it runs happens with Stop on
    // screen (status lines keep the control's place while it is hidden: showing it moves nothing).
    stop.showControl(true);
    start([loop, finished] {
        *finished = true;
        loop->quit();
    });
    if (!*finished && !(stopEndsWait && stop.wasStopped()))
        loop->exec();
    stop.removeHooks();
    stop.showControl(false);
}

// The one worker thread blocking work runs on. Only one operation runs at a time anyway (the UI
// waits for it), and a single long-lived thread keeps reusing the same allocator arena, so the
// memory a large result needed is reused by the next one instead of piling up in per-thread pools.
inline QThreadPool &blockingWorker()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        p->setExpiryTimeout(-1);
        return p;
    }();
    return *pool;
}

// Runs `work` on the worker thread and waits for its result. `work` must not touch widgets; it gets
// and returns plain values (each database call opens, uses and closes its own connection there).
// `started`, when given, runs on the UI thread once the work has been handed to the worker (to
// draw what the window shows while it waits without holding the work back).
template<typename F>
auto runBlocking(const StopControl &stop, F work, const std::function<void()> &started = {})
    -> decltype(work())
{
    using R = decltype(work());
    QFutureWatcher<R> watcher;
    waitUntilDone(
        [&](std::function<void()> done) {
            QObject::connect(&watcher, &QFutureWatcherBase::finished, &watcher, std::move(done));
            watcher.setFuture(QtConcurrent::run(&blockingWorker(), std::move(work)));
            if (started)
                started();
        },
        stop);
    if constexpr (!std::is_void_v<R>)
        return watcher.result();
}

template<typename F> auto runBlocking(F work) -> decltype(work())
{
    return runBlocking(StopControl(), std::move(work));
}

// A busy flag: while one operation runs, a timer or queued call must not start a second one
// inside it. Usage: `BusyGuard guard(m_busy); if (!guard) return;`. For code without a window; a
// window takes ui::WindowBusy (or the manager's WindowOperation), which also defers its close.
class BusyGuard
{
public:
    explicit BusyGuard(bool &flag)
        : m_flag(flag)
        , m_owner(!flag)
    {
        m_flag = true;
    }
    ~BusyGuard()
    {
        if (m_owner)
            m_flag = false;
    }
    BusyGuard(const BusyGuard &) = delete;
    BusyGuard &operator=(const BusyGuard &) = delete;
    explicit operator bool() const { return m_owner; }

private:
    bool &m_flag;
    bool m_owner;
};

} // namespace veldry::core
