#pragma once

// Blocking, but never frozen. An operation blocks its window until it ends, yet the window keeps
// painting and timers (the spinner) keep firing: the caller waits in a local event loop that
// excludes user input, so clicks and keys wait until the operation is over.
//
// UI thread only. These are the only nested event loops of the suite.

#include <QEventLoop>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <utility>

namespace veldry::ui {

// Calls start(done) and waits until done() has been called (from the UI thread, e.g. a signal of
// an asynchronous job). Returns at once if done() was called inside start().
inline void waitUntilDone(const std::function<void(std::function<void()> done)> &start)
{
    QEventLoop loop;
    bool finished = false;
    start([&] {
        finished = true;
        loop.quit();
    });
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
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
template<typename F>
auto runBlocking(F work) -> decltype(work())
{
    using R = decltype(work());
    QFutureWatcher<R> watcher;
    waitUntilDone([&](std::function<void()> done) {
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &watcher, std::move(done));
        watcher.setFuture(QtConcurrent::run(&blockingWorker(), std::move(work)));
    });
    if constexpr (!std::is_void_v<R>)
        return watcher.result();
}

// A window's busy flag: while one operation runs, a timer or queued call must not start a second
// one inside it. Usage: `BusyGuard guard(m_busy); if (!guard) return;`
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

} // namespace veldry::ui
