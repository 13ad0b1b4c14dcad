#pragma once

#include "keyring/CredentialStore.h"
#include "prefs/PreferencesStore.h"

#include <memory>

namespace veldry::manager {

// The stores every window of Veldry Manager shares: its preferences store and the credential store
// holding the server passwords. UI thread only.
class ManagerContext
{
public:
    static constexpr auto ProgramId = "veldry-manager";

    static prefs::PreferencesStore &preferences();
    // The Secret Service store unless a test installed another one.
    static keyring::CredentialStore &credentials();
    static void setCredentials(std::unique_ptr<keyring::CredentialStore> store);
};

} // namespace veldry::manager
