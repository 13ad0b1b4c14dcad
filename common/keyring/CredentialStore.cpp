/*
 * Answers reads, writes and removals from a hash, with both kinds of change passing refuseChange
 * first, so that they share one failure switch and one limit.
 */
#include "CredentialStore.h"
#include "KeyringLog.h"

namespace veldry::keyring {

bool MemoryCredentialStore::refuseChange()
{
    ++m_calls;
    if (m_writeFails || m_writesLeft == 0)
        return true;
    // With 2 left, two changes pass and the third meets 0; a negative count is never lowered, so
    // it stays unlimited.
    if (m_writesLeft > 0)
        --m_writesLeft;
    return false;
}

CredentialStore::ReadResult MemoryCredentialStore::read(const QString &account)
{
    ++m_calls;
    if (m_readFails)
        return { Status::Failed, {} };
    const auto it = m_items.constFind(account);
    if (it == m_items.constEnd())
        return { Status::NotFound, {} };
    return { Status::Ok, *it };
}

bool MemoryCredentialStore::write(const QString &account, const QString &secret)
{
    if (refuseChange())
        return false;
    ++m_writes;
    m_items.insert(account, secret);
    return !m_changesHang;
}

bool MemoryCredentialStore::remove(const QString &account)
{
    if (refuseChange())
        return false;
    m_items.remove(account);
    return !m_changesHang;
}

} // namespace veldry::keyring
