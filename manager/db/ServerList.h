#pragma once

#include "ServerEntry.h"
#include "keyring/CredentialStore.h"

#include <QString>
#include <optional>
#include <vector>

namespace veldry::keyring {
class CredentialStore;
}
namespace veldry::prefs {
class PreferencesStore;
}
namespace veldry::ui {
class StatusLine;
}

namespace veldry::manager {

// The list of server connections, stored as five maps of text keyed "0", "1", ... (and six sparse
// ones for the optional connection fields, see ServerKeys.h) in the preferences store and one
// credential item per entry key. A loaded list is a private, editable
// copy: nothing reaches the stores until save(). UI thread only (the credential store blocks).
class ServerList
{
public:
    struct SaveResult
    {
        bool preferencesWritten = true;
        bool credentialsWritten = true;
        // The keyring refused before anything in it moved, and the renumbered maps would have
        // paired entries with other entries' passwords: the stored list was left as it was.
        bool listKept = false;
        // Entries saved without their password (recorded in LoginPassUnpaired).
        int passwordsNotPaired = 0;
        bool ok() const { return preferencesWritten && credentialsWritten; }
    };

    // The defaults of every key of Veldry Manager. This and the shared loaders below are defined
    // in manager/shell (ServerListShared.cpp), which holds the manager's stores and windows.
    static void registerDefaults(prefs::PreferencesStore &store);
    // Synchronises the store with its file, then reads the list and each entry's password.
    static ServerList load(prefs::PreferencesStore &store, keyring::CredentialStore &credentials);
    // The list of Veldry Manager's own stores (ManagerContext).
    static ServerList loadShared();
    // The same, a slow keyring shown in `waitShownIn` ("Waiting for the keyring...", its
    // spinner, its Stop button), as a tool window that opens or refreshes its list does.
    static ServerList loadShared(const ui::StatusLine &waitShownIn);
    // How a wait for the keyring shows in a window's status line (see CredentialStore).
    static keyring::CredentialStore::WaitFeedback keyringWaitFeedback(ui::StatusLine status);

    int count() const { return int(m_items.size()); }
    const ServerEntry &entry(int index) const; // index in 0..count()-1
    // The entry of a decimal key text ("0", "1", ...); nullopt for any other text.
    std::optional<ServerEntry> entryForKey(const QString &key) const;

    void add(const ServerEntry &entry);
    void remove(int index); // renumbers the later entries; an index out of range does nothing
    void setField(int index, ServerField field, const QString &value);

    // True when the password of entry `index` could not be read from the credential store.
    bool isPasswordUnknown(int index) const;

    // Column identifiers of the server table.
    static std::optional<ServerField> fieldForColumn(const QString &columnId);
    static QString columnId(ServerField field);
    // One field of an entry.
    static QString fieldValue(const ServerEntry &entry, ServerField field);
    // Every field, in the order of ServerField.
    static const std::vector<ServerField> &allFields();
    // The field named by `columnId` of entry `row`; empty for an unknown column.
    QString cellValue(int row, const QString &columnId) const;

    // Writes the passwords and the maps, removes the legacy password map once every password
    // is in the credential store, then flushes. The first refusal of the credential store ends its
    // part (one wait, not one per entry); credentialsWritten is then false, the legacy map stays
    // and the passwords stay in memory. No outcome leaves a stored entry paired with another
    // entry's password: either the stored maps are kept (listKept), or the keys whose item is not
    // their entry's are recorded in LoginPassUnpaired and never read as that entry's password.
    SaveResult save(prefs::PreferencesStore &store, keyring::CredentialStore &credentials);

private:
    struct Item
    {
        ServerEntry entry;
        bool passwordUnknown = false;
        int credentialKey = -1; // where this entry's password lies in the store (-1: nowhere yet)
    };
    std::vector<Item> m_items;
    int m_storedCount = 0; // credential items that may exist: 0 .. m_storedCount-1
};

} // namespace veldry::manager
