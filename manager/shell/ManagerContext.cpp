/*
 * Keeps the credential store in one function-local slot, filled on first use.
 */
#include "ManagerContext.h"

#include "keyring/SecretServiceCredentialStore.h"

namespace veldry::manager {

namespace {
std::unique_ptr<keyring::CredentialStore> &credentialSlot()
{
    static std::unique_ptr<keyring::CredentialStore> store;
    return store;
}
} // namespace

prefs::PreferencesStore &ManagerContext::preferences()
{
    return prefs::PreferencesStore::shared(QString::fromLatin1(ProgramId));
}

keyring::CredentialStore &ManagerContext::credentials()
{
    auto &slot = credentialSlot();
    if (!slot)
        slot = std::make_unique<keyring::SecretServiceCredentialStore>(QString::fromLatin1(ProgramId));
    return *slot;
}

// Destroys the store held so far, so references from credentials() must not be kept across this
// call. After a null store, the next credentials() creates the default one.
void ManagerContext::setCredentials(std::unique_ptr<keyring::CredentialStore> store)
{
    credentialSlot() = std::move(store);
}

} // namespace veldry::manager
