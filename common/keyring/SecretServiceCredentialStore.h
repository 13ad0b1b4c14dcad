#pragma once

#include "CredentialStore.h"

namespace veldry::keyring {

// The desktop's Secret Service (through QtKeychain): service = the program id, account = the item
// name. Each call waits for its job in the shared blocking helper, at most `timeoutMs`, or until
// the wait feedback's Stop is pressed. A job given up on is not destroyed: the Secret Service may
// still answer it, and QtKeychain then calls back into it, so it deletes itself once it has
// finished. Without a session bus nothing is asked (and no bus is started): calls fail at once.
class SecretServiceCredentialStore : public CredentialStore
{
public:
    explicit SecretServiceCredentialStore(QString service, int timeoutMs = 15000);

    ReadResult read(const QString &account) override;
    bool write(const QString &account, const QString &secret) override;
    bool remove(const QString &account) override;
    bool lastChangeMayStillHappen() const override { return m_changePending; }

    // Jobs given up on that have not finished yet.
    static int abandonedJobs();
    // Whether a session bus can be reached without starting one: DBUS_SESSION_BUS_ADDRESS names
    // one, or the user's bus socket exists in $XDG_RUNTIME_DIR.
    static bool sessionBusAvailable();
    // Points the D-Bus libraries at the user's bus socket, or at nothing when there is none, so
    // that no library of the program starts a bus of its own (autolaunch) that would outlive it.
    // Call at the start of main(), before any library connects.
    static void preventBusAutolaunch();

private:
    QString m_service;
    int m_timeoutMs;
    bool m_changePending = false;
};

} // namespace veldry::keyring
