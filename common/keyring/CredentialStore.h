#pragma once

#include <QHash>
#include <QLoggingCategory>
#include <QString>

namespace veldry::keyring {

Q_DECLARE_LOGGING_CATEGORY(lcKeyring)

// A protected store of secrets, one item per account name under the store's service. Blocking
// calls (the real store waits for its service in a local event loop). UI thread only.
// Secrets are never logged, and there is no plain-text fallback.
class CredentialStore
{
public:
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
    int m_writes = 0;
    int m_calls = 0;
};

} // namespace veldry::keyring
