#include "CredentialStore.h"

namespace veldry::keyring {

Q_LOGGING_CATEGORY(lcKeyring, "veldry.keyring")

CredentialStore::ReadResult MemoryCredentialStore::read(const QString &account)
{
    if (m_readFails)
        return {Status::Failed, {}};
    const auto it = m_items.constFind(account);
    if (it == m_items.constEnd())
        return {Status::NotFound, {}};
    return {Status::Ok, *it};
}

bool MemoryCredentialStore::write(const QString &account, const QString &secret)
{
    if (m_writeFails)
        return false;
    ++m_writes;
    m_items.insert(account, secret);
    return true;
}

bool MemoryCredentialStore::remove(const QString &account)
{
    if (m_writeFails)
        return false;
    m_items.remove(account);
    return true;
}

} // namespace veldry::keyring
