#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace veldry::manager::console {

// A run's output on its way from the run's worker to the window. The worker adds each statement's
// text as it comes; the window takes all that came since it last took. The window is woken (the
// `wake` call, made on the adding thread) only when nothing was waiting for it, so a script of
// thousands of short statements wakes the window once per take rather than once per statement,
// and the window decides how often it takes. `wake` gets the output itself, which a call posted to
// the window keeps alive. Any thread; `wake` must not block. Made with std::make_shared.
class LiveOutput : public std::enable_shared_from_this<LiveOutput>
{
public:
    using Wake = std::function<void(std::shared_ptr<LiveOutput>)>;
    explicit LiveOutput(Wake wake)
        : m_wake(std::move(wake))
    { }

    // `database`: the database a statement moved the session to; the latest one is kept.
    void add(QByteArray text, std::optional<QString> database = std::nullopt);

    struct Taken
    {
        QByteArray text;
        std::optional<QString> database;
        bool isEmpty() const { return text.isEmpty() && !database; }
    };
    // All that was added since the last take; the next add wakes the window again.
    Taken take();

private:
    Wake m_wake;
    std::mutex m_mutex;
    Taken m_waiting;
    bool m_woken = false; // a wake was made and no take has followed it
};

} // namespace veldry::manager::console
