#include "ServerList.h"

#include "ServerKeys.h"
#include "keyring/CredentialStore.h"
#include "prefs/PreferencesStore.h"

#include <QVariantMap>

#include <algorithm>

namespace veldry::manager {

namespace {

using prefs::TextMap;

QString key(int index)
{
    return QString::number(index);
}

// The stored map of `name`, or its registered default when the store has none.
TextMap readMap(const prefs::PreferencesStore &store, const char *name)
{
    return store.map(QString::fromLatin1(name)).value_or(TextMap {});
}

// The optional connection fields, each stored in a sparse map of its own: only entries that have
// a value get a key, so a list without them reads and writes as it always did.
struct SparseField
{
    const char *mapName;
    QString ServerEntry::*member;
};
constexpr SparseField sparseFields[] = {
    { keys::LoginSocketList, &ServerEntry::socket },
    { keys::LoginTLSList, &ServerEntry::tls },
    { keys::LoginTLSCAList, &ServerEntry::tlsCa },
    { keys::LoginTLSCertList, &ServerEntry::tlsCert },
    { keys::LoginTLSKeyList, &ServerEntry::tlsKey },
    { keys::LoginSSHList, &ServerEntry::ssh },
};

} // namespace

ServerList ServerList::load(prefs::PreferencesStore &store, keyring::CredentialStore &credentials)
{
    store.synchronize();
    const TextMap hosts = readMap(store, keys::LoginServerList);
    const TextMap users = readMap(store, keys::LoginUserList);
    const TextMap names = readMap(store, keys::LoginDisplayNameList);
    const TextMap ports = readMap(store, keys::LoginPortList);
    const bool hasLegacy = store.contains(QString::fromLatin1(keys::LoginPassList));
    const TextMap legacy = readMap(store, keys::LoginPassList); // the stored map or the default
    const TextMap unpaired = readMap(store, keys::LoginPassUnpaired);
    std::vector<TextMap> sparse;
    for (const SparseField &f : sparseFields)
        sparse.push_back(readMap(store, f.mapName));

    ServerList list;
    const int n = int(hosts.size());
    list.m_items.reserve(size_t(n));
    // One store that does not answer costs one wait, not one per entry.
    bool storeAnswers = true;
    for (int i = 0; i < n; ++i) {
        const QString k = key(i);
        Item item;
        item.entry.host = hosts.value(k);
        item.entry.user = users.value(k);
        item.entry.displayName = names.value(k);
        item.entry.port = ports.value(k);
        for (size_t f = 0; f < std::size(sparseFields); ++f)
            item.entry.*sparseFields[f].member = sparse[f].value(k);
        if (unpaired.contains(k)) {
            // The item under this key belongs to another entry (an interrupted save): never use
            // it, and let the next save write this entry's own.
            list.m_items.push_back(std::move(item));
            continue;
        }
        item.credentialKey = i;
        keyring::CredentialStore::ReadResult stored;
        if (storeAnswers) {
            stored = credentials.read(k);
            storeAnswers = stored.status != keyring::CredentialStore::Status::Failed;
        }
        if (stored.status == keyring::CredentialStore::Status::Ok) {
            item.entry.password = stored.secret;
        } else if (legacy.contains(k)) {
            // The legacy map when the store has one, else the built-in default (key "0": "").
            item.entry.password = legacy.value(k);
            if (!hasLegacy && stored.status == keyring::CredentialStore::Status::Failed)
                item.passwordUnknown = true;
        } else if (stored.status == keyring::CredentialStore::Status::Failed) {
            item.passwordUnknown = true;
        }
        list.m_items.push_back(std::move(item));
    }
    // Items may exist up to the highest key an interrupted save could not remove.
    list.m_storedCount = n;
    for (auto it = unpaired.begin(); it != unpaired.end(); ++it)
        list.m_storedCount = std::max(list.m_storedCount, it.key().toInt() + 1);
    return list;
}

const ServerEntry &ServerList::entry(int index) const
{
    Q_ASSERT(index >= 0 && index < count());
    return m_items[size_t(index)].entry;
}

std::optional<ServerEntry> ServerList::entryForKey(const QString &k) const
{
    bool ok = false;
    const int index = k.toInt(&ok);
    if (!ok || index < 0 || index >= count() || key(index) != k)
        return std::nullopt;
    return entry(index);
}

void ServerList::add(const ServerEntry &entry)
{
    Item item;
    item.entry = entry;
    m_items.push_back(std::move(item));
}

void ServerList::remove(int index)
{
    if (index < 0 || index >= count())
        return;
    m_items.erase(m_items.begin() + index);
}

void ServerList::setField(int index, ServerField field, const QString &value)
{
    if (index < 0 || index >= count())
        return;
    Item &item = m_items[size_t(index)];
    switch (field) {
    case ServerField::Host:
        item.entry.host = value;
        break;
    case ServerField::User:
        item.entry.user = value;
        break;
    case ServerField::Password:
        item.entry.password = value;
        item.passwordUnknown = false;
        break;
    case ServerField::DisplayName:
        item.entry.displayName = value;
        break;
    case ServerField::Port:
        item.entry.port = value;
        break;
    case ServerField::Socket:
        item.entry.socket = value;
        break;
    case ServerField::Tls:
        item.entry.tls = value;
        break;
    case ServerField::TlsCa:
        item.entry.tlsCa = value;
        break;
    case ServerField::TlsCert:
        item.entry.tlsCert = value;
        break;
    case ServerField::TlsKey:
        item.entry.tlsKey = value;
        break;
    case ServerField::Ssh:
        item.entry.ssh = value;
        break;
    }
}

bool ServerList::isPasswordUnknown(int index) const
{
    return index >= 0 && index < count() && m_items[size_t(index)].passwordUnknown;
}

std::optional<ServerField> ServerList::fieldForColumn(const QString &columnId)
{
    if (columnId == u"Database Server")
        return ServerField::Host;
    if (columnId == u"User")
        return ServerField::User;
    if (columnId == u"Password")
        return ServerField::Password;
    if (columnId == u"Display Name")
        return ServerField::DisplayName;
    if (columnId == u"Port")
        return ServerField::Port;
    if (columnId == u"Socket")
        return ServerField::Socket;
    if (columnId == u"Security")
        return ServerField::Tls;
    if (columnId == u"CA File")
        return ServerField::TlsCa;
    if (columnId == u"Certificate File")
        return ServerField::TlsCert;
    if (columnId == u"Key File")
        return ServerField::TlsKey;
    if (columnId == u"Through SSH")
        return ServerField::Ssh;
    return std::nullopt;
}

QString ServerList::columnId(ServerField field)
{
    switch (field) {
    case ServerField::Host:
        return QStringLiteral("Database Server");
    case ServerField::User:
        return QStringLiteral("User");
    case ServerField::Password:
        return QStringLiteral("Password");
    case ServerField::DisplayName:
        return QStringLiteral("Display Name");
    case ServerField::Port:
        return QStringLiteral("Port");
    case ServerField::Socket:
        return QStringLiteral("Socket");
    case ServerField::Tls:
        return QStringLiteral("Security");
    case ServerField::TlsCa:
        return QStringLiteral("CA File");
    case ServerField::TlsCert:
        return QStringLiteral("Certificate File");
    case ServerField::TlsKey:
        return QStringLiteral("Key File");
    case ServerField::Ssh:
        return QStringLiteral("Through SSH");
    }
    return {};
}

QString ServerList::fieldValue(const ServerEntry &e, ServerField field)
{
    switch (field) {
    case ServerField::Host:
        return e.host;
    case ServerField::User:
        return e.user;
    case ServerField::Password:
        return e.password;
    case ServerField::DisplayName:
        return e.displayName;
    case ServerField::Port:
        return e.port;
    case ServerField::Socket:
        return e.socket;
    case ServerField::Tls:
        return e.tls;
    case ServerField::TlsCa:
        return e.tlsCa;
    case ServerField::TlsCert:
        return e.tlsCert;
    case ServerField::TlsKey:
        return e.tlsKey;
    case ServerField::Ssh:
        return e.ssh;
    }
    return {};
}

const std::vector<ServerField> &ServerList::allFields()
{
    static const std::vector<ServerField> fields {
        ServerField::Host,  ServerField::User,  ServerField::Password, ServerField::DisplayName,
        ServerField::Port,  ServerField::Socket, ServerField::Tls,     ServerField::TlsCa,
        ServerField::TlsCert, ServerField::TlsKey, ServerField::Ssh
    };
    return fields;
}

QString ServerList::cellValue(int row, const QString &columnId) const
{
    const auto field = fieldForColumn(columnId);
    if (!field || row < 0 || row >= count())
        return {};
    return fieldValue(entry(row), *field);
}

ServerList::SaveResult ServerList::save(prefs::PreferencesStore &store,
                                        keyring::CredentialStore &credentials)
{
    using Status = keyring::CredentialStore::Status;
    SaveResult result;
    const int n = count();

    // The credential items first: whether the maps may be written depends on where every password
    // ended up. The first refusal ends the attempt, so a keyring that does not answer costs one
    // wait. Entries only ever move towards lower keys, so walking upwards reads a moved entry's
    // old item before anything overwrites it.
    bool refused = false;
    bool changed = false; // some item no longer holds what it held before this save
    // paired[i]: the item under key i is entry i's own, or there is none at all.
    std::vector<bool> paired(size_t(n), false);
    for (int i = 0; i < n; ++i) {
        Item &item = m_items[size_t(i)];
        const auto isPaired = [&] {
            return item.credentialKey == i || (item.credentialKey < 0 && i >= m_storedCount);
        };
        if (refused) {
            paired[size_t(i)] = isPaired();
            continue;
        }
        if (item.passwordUnknown) {
            if (item.credentialKey == i) {
                paired[size_t(i)] = true; // its item stays where it is, untouched
                continue;
            }
            // The entry moved: its password can only follow it if the store answers now.
            const auto again = credentials.read(key(item.credentialKey));
            if (again.status == Status::Failed) {
                refused = true;
                continue;
            }
            item.entry.password = again.secret; // a vanished item reads as the empty password
            item.passwordUnknown = false;
        }
        if (credentials.write(key(i), item.entry.password)) {
            item.credentialKey = i;
            paired[size_t(i)] = true;
            changed = true;
        } else {
            refused = true;
            // A write given up on may still land: the old maps could then pair its key wrongly.
            changed = changed || credentials.lastChangeMayStillHappen();
            paired[size_t(i)] = isPaired();
        }
    }
    // Items beyond the list belong to deleted entries; left behind, a later entry under their key
    // would take one as its own. Items firstLeft .. m_storedCount-1 may still exist afterwards.
    int firstLeft = n;
    for (int k = n; k < m_storedCount && !refused; ++k) {
        if (credentials.remove(key(k))) {
            firstLeft = k + 1;
            changed = true;
        } else {
            refused = true;
            changed = changed || credentials.lastChangeMayStillHappen();
        }
    }
    const bool allPaired = std::all_of(paired.begin(), paired.end(), [](bool p) { return p; })
        && firstLeft >= m_storedCount;

    TextMap unpaired;
    if (refused) {
        result.credentialsWritten = false;
        if (!changed && !allPaired) {
            // Nothing in the keyring moved, so the stored maps still pair every entry with its own
            // password; the renumbered ones would not. Keep them until the keyring answers.
            result.listKept = true;
            result.preferencesWritten = store.flush();
            return result;
        }
        // Part of the keyring already follows the new numbering: write the new maps and mark every
        // key whose item is not its entry's, so no load ever pairs them.
        for (int i = 0; i < n; ++i) {
            if (!paired[size_t(i)])
                unpaired.insert(key(i), QStringLiteral("1"));
        }
        result.passwordsNotPaired = int(unpaired.size());
        for (int k = firstLeft; k < m_storedCount; ++k)
            unpaired.insert(key(k), QStringLiteral("1"));
    }

    TextMap hosts, users, names, ports;
    for (int i = 0; i < n; ++i) {
        const ServerEntry &e = entry(i);
        hosts.insert(key(i), e.host);
        users.insert(key(i), e.user);
        names.insert(key(i), e.displayName);
        ports.insert(key(i), e.port);
    }
    store.setMap(QString::fromLatin1(keys::LoginServerList), hosts);
    store.setMap(QString::fromLatin1(keys::LoginUserList), users);
    store.setMap(QString::fromLatin1(keys::LoginDisplayNameList), names);
    store.setMap(QString::fromLatin1(keys::LoginPortList), ports);
    for (const SparseField &f : sparseFields) {
        TextMap values;
        for (int i = 0; i < n; ++i) {
            const QString &value = entry(i).*f.member;
            if (!value.isEmpty())
                values.insert(key(i), value);
        }
        // An empty map is not written: a file of a list that never used the field stays as it was.
        if (values.isEmpty())
            store.remove(QString::fromLatin1(f.mapName));
        else
            store.setMap(QString::fromLatin1(f.mapName), values);
    }
    if (unpaired.isEmpty())
        store.remove(QString::fromLatin1(keys::LoginPassUnpaired));
    else
        store.setMap(QString::fromLatin1(keys::LoginPassUnpaired), unpaired);
    if (!refused) {
        m_storedCount = n;
        store.remove(QString::fromLatin1(keys::LoginPassList));
    }
    result.preferencesWritten = store.flush();
    return result;
}

} // namespace veldry::manager
