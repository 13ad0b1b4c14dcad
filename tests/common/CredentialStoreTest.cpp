/*
 * Puts two credential stores, one in memory and one using the session's Secret Service, through
 * the same sequence of reads, writes and removals. The sequence must start without the account and
 * ends without it. The in-memory store is then switched into failure modes to check that an error
 * differs from a missing entry.
 */
#include "keyring/CredentialStore.h"
#include "keyring/SecretServiceCredentialStore.h"

#include <QUuid>
#include <gtest/gtest.h>

using veldry::keyring::CredentialStore;

namespace {
// The same contract for both stores: write, read back, overwrite, remove, not found.
void exerciseStore(CredentialStore &store, const QString &account)
{
    EXPECT_EQ(store.read(account).status, CredentialStore::Status::NotFound);
    // Non-ASCII letters, a space and both kinds of quote must come back unchanged by encoding or
    // quoting.
    ASSERT_TRUE(store.write(account, QString::fromUtf8("pä$$ 'w\"ord")));
    auto r = store.read(account);
    EXPECT_EQ(r.status, CredentialStore::Status::Ok);
    EXPECT_EQ(r.secret, QString::fromUtf8("pä$$ 'w\"ord"));
    // An empty secret still counts as stored: the next read gives Ok, not NotFound.
    ASSERT_TRUE(store.write(account, QString()));
    r = store.read(account);
    EXPECT_EQ(r.status, CredentialStore::Status::Ok);
    EXPECT_TRUE(r.secret.isEmpty());
    EXPECT_TRUE(store.remove(account));
    EXPECT_TRUE(store.remove(account)); // removing what is gone still succeeds
    EXPECT_EQ(store.read(account).status, CredentialStore::Status::NotFound);
}
} // namespace

TEST(CredentialStore, MemoryDouble)
{
    veldry::keyring::MemoryCredentialStore store;
    exerciseStore(store, "0");
    // The account is already gone, so Failed must win over NotFound.
    store.setReadFails(true);
    EXPECT_EQ(store.read("0").status, CredentialStore::Status::Failed);
    store.setWriteFails(true);
    EXPECT_FALSE(store.write("0", "x"));
}

TEST(CredentialStore, SecretService)
{
    if (qEnvironmentVariableIsEmpty("VELDRY_TEST_SECRET_SERVICE"))
        GTEST_SKIP() << "no unlocked Secret Service in this session (scripts/test.sh provides one)";
    // The random suffix keeps this run apart from entries of other runs.
    veldry::keyring::SecretServiceCredentialStore store(
        QStringLiteral("veldry-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    exerciseStore(store, "0");
}
