#pragma once

#include "CredentialStore.h"

namespace veldry::keyring {

// The desktop's Secret Service (through QtKeychain): service = the program id, account = the item
// name. Each call waits for its job in the shared blocking helper, at most `timeoutMs`.
class SecretServiceCredentialStore : public CredentialStore
{
public:
    explicit SecretServiceCredentialStore(QString service, int timeoutMs = 15000);

    ReadResult read(const QString &account) override;
    bool write(const QString &account, const QString &secret) override;
    bool remove(const QString &account) override;

private:
    QString m_service;
    int m_timeoutMs;
};

} // namespace veldry::keyring
