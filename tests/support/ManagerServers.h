#pragma once

// The manager's server list for window tests against the sandbox server.

#include "Sandbox.h"
#include "keyring/CredentialStore.h"
#include "prefs/PreferencesStore.h"
#include "shell/ManagerContext.h"
#include "db/ServerList.h"

#include <memory>
#include <optional>
#include <vector>

namespace veldry::test {

// An entry for the sandbox server: as root with the sandbox's password unless told otherwise.
inline manager::ServerEntry sandboxEntry(const Sandbox &sandbox,
                                         const QString &displayName,
                                         const std::optional<QString> &password = std::nullopt,
                                         const QString &user = QStringLiteral("root"))
{
    return { sandbox.host, user, password.value_or(sandbox.password), displayName, sandbox.port };
}

// Starts the manager's shared preferences afresh, in the XDG folders of the moment (a
// ScratchHome made first keeps them private), with a keyring in memory, and saves `entries` as
// the server list the tools load (entry i under key "i"). False when the list was not saved.
inline bool useServerList(const std::vector<manager::ServerEntry> &entries)
{
    prefs::PreferencesStore::resetShared();
    manager::ManagerContext::setCredentials(std::make_unique<keyring::MemoryCredentialStore>());
    prefs::PreferencesStore &store = manager::ManagerContext::preferences();
    manager::ServerList::registerDefaults(store);
    manager::ServerList servers;
    for (const manager::ServerEntry &entry : entries)
        servers.add(entry);
    return servers.save(store, manager::ManagerContext::credentials()).ok();
}

} // namespace veldry::test
