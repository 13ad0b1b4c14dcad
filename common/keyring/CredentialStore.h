#pragma once

#include "core/BlockingCall.h"

#include <QHash>
#include <QString>

#include <functional>

namespace veldry::keyring {

// A protected store of secrets, one item per account name under the store's service. Blocking
// calls (the real store waits for its service in a local event loop). UI thread only.
// Secrets are never logged, and there is no plain-text fallback.
class CredentialStore
{
public:
    // How a wait for the store shows in the window that caused it. `showWaiting(true)` comes when
    // an answer is slow to arrive (the window shows "Waiting for the keyring..." and its spinner),
    // `showWaiting(false)` when the wait is over; `stopControl()` gives the Stop of that wait.
    // A stopped call ends at once and fails.
    struct WaitFeedback
    {
        std::function<void(bool waiting)> showWaiting;
        std::function<core::StopControl()> stopControl;
    };
    // Installs `feedback` for as long as the scope lives (then the previous one again).
    class FeedbackScope
    {
    public:
        FeedbackScope(CredentialStore &store, WaitFeedback feedback)
            : m_store(store)
            , m_previous(std::exchange(store.m_feedback, std::move(feedback)))
        { }
        ~FeedbackScope() { m_store.m_feedback = std::move(m_previous); }
        FeedbackScope(const FeedbackScope &) = delete;
        FeedbackScope &operator=(const FeedbackScope &) = delete;

    private:
        CredentialStore &m_store;
        WaitFeedback m_previous;
    };

    enum class Status { Ok, NotFound, Failed };
    struct ReadResult
    {
        Status status = Status::Failed;
        QString secret;
    };

    virtual ~CredentialStore() = default;
    virtual ReadResult read(const QString &account) = 0;
    virtual bool write(const QString &account, const QString &secret) = 0;
    // Removing an item that does not exist succeeds.
    virtual bool remove(const QString &account) = 0;
    // After a failed write() or remove(): true when the store was given up on (time-out, Stop)
    // while the change may still be carried out later; false when it certainly was not.
    virtual bool lastChangeMayStillHappen() const { return false; }

protected:
    const WaitFeedback &feedback() const { return m_feedback; }

private:
    WaitFeedback m_feedback;
};

// The in-memory double used by tests; failures can be switched on.
class MemoryCredentialStore : public CredentialStore
{
public:
    ReadResult read(const QString &account) override;
    bool write(const QString &account, const QString &secret) override;
    bool remove(const QString &account) override;

    void setReadFails(bool on) { m_readFails = on; }
    void setWriteFails(bool on) { m_writeFails = on; }
    // Lets `count` more writes or removals through, then refuses every later one (a keyring that
    // goes away in the middle of a save). Negative: no such limit.
    void setWritesLeft(int count) { m_writesLeft = count; }
    // Writes and removals report failure as a store given up on does, yet take effect (as a late
    // answer would).
    void setChangesHang(bool on) { m_changesHang = on; }
    bool lastChangeMayStillHappen() const override { return m_changesHang; }
    const QHash<QString, QString> &items() const { return m_items; }
    int writeCount() const { return m_writes; }
    // Every call made, answered or refused.
    int calls() const { return m_calls; }

private:
    bool refuseChange();

    QHash<QString, QString> m_items;
    bool m_readFails = false;
    bool m_writeFails = false;
    int m_writesLeft = -1;
    bool m_changesHang = false;
    int m_writes = 0;
    int m_calls = 0;
};

} // namespace veldry::keyring
