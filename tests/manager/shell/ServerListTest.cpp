/*
 * Checks that a server list survives editing, saving and reloading, and that a password stays with
 * its own entry when the credential store refuses reads or writes. An entry's position, counted
 * from 0, is its key in the preference maps and in the credential store, so removing an entry
 * shifts the keys of those behind it. The tests typically load a list, edit it in memory, save it,
 * then load again through a fresh store to see what was written. The last one makes the round trip
 * against a real Secret Service.
 */
#include "db/ServerList.h"
#include "keyring/CredentialStore.h"
#include "keyring/SecretServiceCredentialStore.h"
#include "prefs/PreferencesStore.h"
#include "shell/PreferenceKeys.h"
#include "support/Sandbox.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>
#include <functional>
#include <gtest/gtest.h>

using namespace veldry::manager;
using veldry::keyring::MemoryCredentialStore;
using veldry::prefs::PreferencesStore;

namespace {

// Each test gets a home folder and credential store of its own. The stores opened in a test share
// one file name, so a later one reads what an earlier one saved, while the credentials stay in
// memory for the length of the test.
class ServerListFixture : public ::testing::Test
{
protected:
    // Declared first, so it is in place before any store is opened and is destroyed after the
    // credentials.
    veldry::test::ScratchHome home;
    MemoryCredentialStore credentials;

    // A store as the program sees it at start: defaults registered, file read.
    std::unique_ptr<PreferencesStore> openStore()
    {
        auto store = std::make_unique<PreferencesStore>(QStringLiteral("veldry-manager-test"));
        ServerList::registerDefaults(*store);
        return store;
    }
    // The temporary store is gone once the list is returned, so tests may use the result without
    // keeping a store alive.
    ServerList reload() { return ServerList::load(*openStore(), credentials); }

    // Gathers one column in list order, so a single comparison checks the number of entries, their
    // order and their values.
    static QStringList column(const ServerList &list, const QString &id)
    {
        QStringList out;
        for (int i = 0; i < list.count(); ++i)
            out << list.cellValue(i, id);
        return out;
    }
    // Leaves alpha, bravo and charlie under the keys 0, 1 and 2. Call it only while nothing has
    // been saved: the list then starts with the built-in entry, which is the one removed first. A
    // failed assertion here ends this helper, not the calling test.
    void saveThree()
    {
        auto store = openStore();
        ServerList list = ServerList::load(*store, credentials);
        list.remove(0);
        list.add({ "alpha", "ua", "pa", "Alpha", "1001" });
        list.add({ "bravo", "ub", "pb", "Bravo", "1002" });
        list.add({ "charlie", "uc", "pc", "Charlie", "1003" });
        ASSERT_TRUE(list.save(*store, credentials).ok());
    }
};

} // namespace

TEST_F(ServerListFixture, EmptyStoreHoldsTheBuiltInEntry)
{
    const ServerList list = reload();
    ASSERT_EQ(list.count(), 1);
    const ServerEntry &e = list.entry(0);
    EXPECT_EQ(e.host, "localhost");
    EXPECT_EQ(e.user, "root");
    EXPECT_EQ(e.password, "");
    EXPECT_EQ(e.displayName, "Local Database");
    EXPECT_EQ(e.port, "3306");
    // An empty password that is simply not stored counts as known; unknown is kept for a store
    // that could not be read.
    EXPECT_FALSE(list.isPasswordUnknown(0));
    EXPECT_EQ(list.cellValue(0, "Display Name"), "Local Database");
    // An unknown column gives empty text instead of failing.
    EXPECT_EQ(list.cellValue(0, "No Such Column"), "");
}

TEST_F(ServerListFixture, DeletingTheMiddleEntryRenumbersEveryField)
{
    saveThree();
    auto store = openStore();
    ServerList list = ServerList::load(*store, credentials);
    // Bravo goes, so charlie moves from key 2 to key 1, and its password has to move from item 2
    // to item 1 along with the other fields.
    list.remove(1);
    ASSERT_TRUE(list.save(*store, credentials).ok());

    const ServerList back = reload();
    EXPECT_EQ(column(back, "Database Server"), QStringList({ "alpha", "charlie" }));
    EXPECT_EQ(column(back, "User"), QStringList({ "ua", "uc" }));
    EXPECT_EQ(column(back, "Password"), QStringList({ "pa", "pc" }));
    EXPECT_EQ(column(back, "Display Name"), QStringList({ "Alpha", "Charlie" }));
    EXPECT_EQ(column(back, "Port"), QStringList({ "1001", "1003" }));
    // The deleted entry's password does not stay behind under the freed key.
    EXPECT_EQ(credentials.items().keys().size(), 2);
    EXPECT_FALSE(credentials.items().contains("2"));
}

TEST_F(ServerListFixture, DeletingEveryEntryStaysEmptyOnTheNextStart)
{
    saveThree();
    auto store = openStore();
    ServerList list = ServerList::load(*store, credentials);
    while (list.count() > 0)
        list.remove(0);
    ASSERT_TRUE(list.save(*store, credentials).ok());
    // An emptied list must be told apart from one that was never saved, or the registered defaults
    // would bring the built-in entry back.
    EXPECT_EQ(reload().count(), 0);
    EXPECT_TRUE(credentials.items().isEmpty());
}

TEST_F(ServerListFixture, EditsReachNoStoreBeforeSave)
{
    saveThree();
    // Counted after saveThree, whose own writes would otherwise spoil the comparison.
    const int writesBefore = credentials.writeCount();
    {
        // The list and the store both end with this block, so a write made by either destructor
        // would show up in the checks below as well.
        auto store = openStore();
        ServerList list = ServerList::load(*store, credentials);
        list.add({ "delta", "", "pd", "", "abc" });
        list.setField(0, ServerField::Password, "changed");
        list.setField(0, ServerField::Host, QString(10000, u'ü'));
        list.remove(1);
        // Quitting here: nothing was saved.
    }
    EXPECT_EQ(credentials.writeCount(), writesBefore);
    const ServerList back = reload();
    EXPECT_EQ(column(back, "Database Server"), QStringList({ "alpha", "bravo", "charlie" }));
    EXPECT_EQ(column(back, "Password"), QStringList({ "pa", "pb", "pc" }));
}

TEST_F(ServerListFixture, FieldsAreStoredExactlyAsTyped)
{
    auto store = openStore();
    ServerList list = ServerList::load(*store, credentials);
    // Empty host, outer spaces, a very long name and a port that is no number: the list neither
    // trims, shortens nor validates what it is given.
    const ServerEntry odd { "", " spaced user ", "", QString(10000, u'名'), "abc" };
    list.add(odd);
    ASSERT_TRUE(list.save(*store, credentials).ok());
    const ServerList back = reload();
    // The built-in entry was not removed here, so it holds position 0 and the odd one position 1.
    ASSERT_EQ(back.count(), 2);
    EXPECT_EQ(back.entry(1).host, odd.host);
    EXPECT_EQ(back.entry(1).user, odd.user);
    EXPECT_EQ(back.entry(1).displayName, odd.displayName);
    EXPECT_EQ(back.entry(1).port, "abc");
}

TEST_F(ServerListFixture, LegacyPasswordsMigrateOnSave)
{
    {
        PreferencesStore raw(QStringLiteral("veldry-manager-test"));
        // Written through a store without the registered defaults, so the file holds just these
        // two maps, with the passwords in plain text under the same keys as the hosts.
        raw.setMap(keys::LoginServerList, { { "0", "a" }, { "1", "b" } });
        raw.setMap(keys::LoginPassList, { { "0", "old0" }, { "1", "old1" } });
        ASSERT_TRUE(raw.flush());
    }
    auto store = openStore();
    ServerList list = ServerList::load(*store, credentials);
    // The credential store is still empty, so these values can only come from the legacy map.
    EXPECT_EQ(column(list, "Password"), QStringList({ "old0", "old1" }));
    ASSERT_TRUE(list.save(*store, credentials).ok());
    // A successful save moves the passwords: they are in the credential store and the plain text
    // map is gone. The reload below therefore reads them from their new place.
    EXPECT_FALSE(openStore()->contains(keys::LoginPassList));
    EXPECT_EQ(credentials.items().value("1"), "old1");
    EXPECT_EQ(column(reload(), "Password"), QStringList({ "old0", "old1" }));
}

TEST_F(ServerListFixture, UnwritableCredentialStoreKeepsLegacyPasswordsAndReportsIt)
{
    {
        PreferencesStore raw(QStringLiteral("veldry-manager-test"));
        raw.setMap(keys::LoginServerList, { { "0", "a" } });
        raw.setMap(keys::LoginPassList, { { "0", "old0" } });
        ASSERT_TRUE(raw.flush());
    }
    auto store = openStore();
    ServerList list = ServerList::load(*store, credentials);
    list.setField(0, ServerField::Password, "new0");
    credentials.setWriteFails(true);
    const auto result = list.save(*store, credentials);
    EXPECT_FALSE(result.ok());
    EXPECT_FALSE(result.credentialsWritten);
    // The failed save does not undo the edit, so the list in memory can be saved again later.
    EXPECT_EQ(list.entry(0).password, "new0");
    auto after = openStore();
    // The legacy map is still the only stored copy of the password, so it may go only after the
    // credential store has taken over.
    EXPECT_TRUE(after->contains(keys::LoginPassList));
    EXPECT_EQ(after->map(keys::LoginPassList)->value("0"),
              "old0"); // never the new one in plain text
}

TEST_F(ServerListFixture, UnreadablePasswordIsNeverOverwrittenWithEmptyText)
{
    saveThree();
    // Reads fail only while the list loads. Its three passwords come out empty and marked unknown,
    // and the store works again by the time of the save.
    credentials.setReadFails(true);
    auto store = openStore();
    ServerList list = ServerList::load(*store, credentials);
    credentials.setReadFails(false);
    EXPECT_TRUE(list.isPasswordUnknown(0));
    EXPECT_EQ(list.entry(0).password, "");
    // Typing a password makes it known, so it is written. Renaming entry 1 does not, so that
    // entry's stored password has to be left alone.
    list.setField(2, ServerField::Password, "typed");
    list.setField(1, ServerField::DisplayName, "renamed");
    ASSERT_TRUE(list.save(*store, credentials).ok());
    EXPECT_EQ(credentials.items().value("0"), "pa");
    EXPECT_EQ(credentials.items().value("1"), "pb");
    EXPECT_EQ(credentials.items().value("2"), "typed");
}

TEST_F(ServerListFixture, UnreadablePasswordFollowsItsEntryWhenTheStoreAnswersAtSave)
{
    saveThree();
    credentials.setReadFails(true);
    auto store = openStore();
    ServerList list = ServerList::load(*store, credentials);
    credentials.setReadFails(false);
    // Bravo moves from key 1 to key 0 with a password the list never got to read. The save has to
    // fetch it from the old key; leaving the items where they are would give bravo "pa".
    list.remove(0);
    ASSERT_TRUE(list.save(*store, credentials).ok());
    EXPECT_EQ(column(reload(), "Password"), QStringList({ "pb", "pc" }));
}

// Whatever the keyring lets through at Save, no stored entry is ever paired with another entry's
// password: each reloaded entry has its own password or none.
TEST_F(ServerListFixture, ARefusingKeyringNeverPairsAnEntryWithAnotherEntrysPassword)
{
    // One edit of the three saved entries, the point at which the keyring starts to refuse, and
    // what a reload must then show.
    struct Case
    {
        const char *name;
        std::function<void(ServerList &)> edit;
        int writesLeft; // the keyring's writes before it refuses
        // True when the refused save leaves the stored list as it was, with the old numbering,
        // although the list in memory keeps the edit.
        bool listKept;
        QStringList hostsAfter;
        QStringList passwordsAfter;
    };
    // An edit refused before its first write can keep the old list, whose keys still match the
    // items. In the half-way case "pb" has already been written to key 0 and "pc" for key 1 is
    // refused: item 1 still holds "pb", which is bravo's, so charlie must come back with no
    // password.
    const Case cases[] = {
        { "delete the first, nothing written",
          [](ServerList &l) { l.remove(0); },
          0,
          true,
          { "alpha", "bravo", "charlie" },
          { "pa", "pb", "pc" } },
        { "delete the last, its item not removed",
          [](ServerList &l) { l.remove(2); },
          0,
          true,
          { "alpha", "bravo", "charlie" },
          { "pa", "pb", "pc" } },
        { "delete the first, refused half-way",
          [](ServerList &l) { l.remove(0); },
          1,
          false,
          { "bravo", "charlie" },
          { "pb", "" } },
        { "add, nothing written",
          [](ServerList &l) {
              // Appending shifts no key, so the longer list can be stored even though the new
              // password was refused; delta then loads without one.
              l.add({ "delta", "ud", "pd", "Delta", "1004" });
          },
          0,
          false,
          { "alpha", "bravo", "charlie", "delta" },
          { "pa", "pb", "pc", "" } },
        { "edit a password, nothing written",
          [](ServerList &l) { l.setField(1, ServerField::Password, "new"); },
          0,
          false,
          { "alpha", "bravo", "charlie" },
          { "pa", "pb", "pc" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from nothing: with the items and the file gone, saveThree finds the
        // built-in entry it expects to remove.
        credentials = MemoryCredentialStore();
        QFile::remove(openStore()->filePath());
        saveThree();
        auto store = openStore();
        ServerList list = ServerList::load(*store, credentials);
        c.edit(list);
        // Set only now, so that the writes of saveThree do not use up the allowance.
        credentials.setWritesLeft(c.writesLeft);
        const int callsBefore = credentials.calls();
        const auto result = list.save(*store, credentials);
        EXPECT_FALSE(result.credentialsWritten);
        EXPECT_EQ(result.listKept, c.listKept);
        // With one write allowed, for example, the save makes two calls: the one that succeeds and
        // the one that is refused.
        EXPECT_EQ(credentials.calls() - callsBefore, c.writesLeft + 1)
            << "the first refusal ends the attempt";

        const ServerList back = reload();
        EXPECT_EQ(column(back, "Database Server"), c.hostsAfter);
        EXPECT_EQ(column(back, "Password"), c.passwordsAfter);

        // Once the keyring answers again, a save of the same list stores everything in place.
        credentials.setWritesLeft(-1);
        ASSERT_TRUE(list.save(*store, credentials).ok());
        const ServerList again = reload();
        // Compared with the list in memory, since a save that kept the old list must still carry
        // out the edit when it is repeated.
        EXPECT_EQ(column(again, "Database Server"), column(list, "Database Server"));
        EXPECT_EQ(column(again, "Password"), column(list, "Password"));
        // Once all passwords are stored, no entry may remain noted as unpaired, or its good
        // password would be passed over at a later load.
        EXPECT_FALSE(openStore()->contains(keys::LoginPassUnpaired));
    }
}

TEST_F(ServerListFixture, AKeyringThatDoesNotAnswerIsAskedOncePerLoad)
{
    saveThree();
    credentials.setReadFails(true);
    const int before = credentials.calls();
    const ServerList list = reload();
    // One call for three entries: after the first failed read the load stops asking and marks the
    // remaining passwords unknown too, so a slow keyring is not waited for once per entry.
    EXPECT_EQ(credentials.calls() - before, 1);
    for (int i = 0; i < list.count(); ++i)
        EXPECT_TRUE(list.isPasswordUnknown(i)) << i;
}

// A legacy map in the file keeps the old numbering while the keyring refuses: the list must keep
// it too, or the renumbered entries would read their neighbours' plain passwords.
TEST_F(ServerListFixture, LegacyPasswordsStayPairedWhenTheKeyringRefusesADelete)
{
    {
        PreferencesStore raw(QStringLiteral("veldry-manager-test"));
        raw.setMap(keys::LoginServerList, { { "0", "a" }, { "1", "b" } });
        raw.setMap(keys::LoginPassList, { { "0", "old0" }, { "1", "old1" } });
        ASSERT_TRUE(raw.flush());
    }
    auto store = openStore();
    ServerList list = ServerList::load(*store, credentials);
    // Entry b is now at position 0. Were it stored under key 0 beside the untouched legacy map, it
    // would load with "old0", the password of a.
    list.remove(0);
    credentials.setWriteFails(true);
    EXPECT_TRUE(list.save(*store, credentials).listKept);
    const ServerList back = reload();
    EXPECT_EQ(column(back, "Database Server"), QStringList({ "a", "b" }));
    EXPECT_EQ(column(back, "Password"), QStringList({ "old0", "old1" }));
}

TEST_F(ServerListFixture, ColumnsNameTheFields)
{
    for (const auto field :
         { ServerField::Host, ServerField::User, ServerField::Password, ServerField::DisplayName,
           ServerField::Port, ServerField::Socket, ServerField::Tls, ServerField::TlsCa,
           ServerField::TlsCert, ServerField::TlsKey, ServerField::Ssh })
        EXPECT_EQ(ServerList::fieldForColumn(ServerList::columnId(field)), field);
    // A column goes by its displayed title, which for the host field is "Database Server", not by
    // the name of the enum value.
    EXPECT_FALSE(ServerList::fieldForColumn("Host").has_value());
    const ServerList list = reload();
    EXPECT_EQ(list.entryForKey("0")->host, "localhost");
    // Keys are matched exactly: "00" is not taken as the number 0, and "1" lies past the end of
    // the one-entry list.
    EXPECT_FALSE(list.entryForKey("00").has_value());
    EXPECT_FALSE(list.entryForKey("1").has_value());
}

// The optional connection fields live in sparse maps: only entries that have one get a key.
TEST_F(ServerListFixture, ConnectionFieldsAreSparseAndRenumberedOnDelete)
{
    auto store = openStore();
    ServerList list = ServerList::load(*store, credentials);
    list.remove(0);
    ServerEntry plain { "plain", "u0", "p0", "Plain", "3306" };
    ServerEntry tls { "db.example", "u1", "p1", "TLS", "3306" };
    tls.tls = "verify-identity";
    tls.tlsCa = "/etc/ca.pem";
    tls.tlsCert = "/home/u/c.pem";
    tls.tlsKey = "/home/u/k.pem";
    ServerEntry local { "localhost", "u2", "p2", "Socket", "" };
    local.socket = "/run/mysqld/other.sock";
    local.ssh = "admin@bastion:2222";
    list.add(plain);
    list.add(tls);
    list.add(local);
    ASSERT_TRUE(list.save(*store, credentials).ok());

    // Only the entry at key 1 has a TLS mode, so the map has that single key, with no empty texts
    // for 0 and 2. A missing map is compared as an empty one and fails the check in the ordinary
    // way.
    EXPECT_EQ(store->map("LoginTLSList").value_or(veldry::prefs::TextMap {}),
              (veldry::prefs::TextMap { { "1", "verify-identity" } }));
    EXPECT_EQ(store->map("LoginSocketList").value_or(veldry::prefs::TextMap {}),
              (veldry::prefs::TextMap { { "2", "/run/mysqld/other.sock" } }));

    ServerList back = reload();
    ASSERT_EQ(back.count(), 3);
    EXPECT_EQ(back.entry(0).tls, "");
    EXPECT_EQ(back.entry(1).tlsCert, "/home/u/c.pem");
    EXPECT_EQ(back.entry(2).ssh, "admin@bastion:2222");

    // Deleting the first entry moves every sparse value one key down and leaves no stale key.
    auto again = openStore();
    back = ServerList::load(*again, credentials);
    back.remove(0);
    ASSERT_TRUE(back.save(*again, credentials).ok());
    const ServerList after = reload();
    ASSERT_EQ(after.count(), 2);
    EXPECT_EQ(column(after, "Security"), QStringList({ "verify-identity", "" }));
    EXPECT_EQ(column(after, "CA File"), QStringList({ "/etc/ca.pem", "" }));
    EXPECT_EQ(column(after, "Key File"), QStringList({ "/home/u/k.pem", "" }));
    EXPECT_EQ(column(after, "Socket"), QStringList({ "", "/run/mysqld/other.sock" }));
    EXPECT_EQ(column(after, "Through SSH"), QStringList({ "", "admin@bastion:2222" }));
    // The whole map is compared, so a value left behind under the old key 2 would fail here even
    // though the reloaded list would not show it.
    EXPECT_EQ(again->map("LoginSSHList").value_or(veldry::prefs::TextMap {}),
              (veldry::prefs::TextMap { { "1", "admin@bastion:2222" } }));

    // An entry that loses its last value of a field takes the whole map with it.
    auto third = openStore();
    ServerList cleared = ServerList::load(*third, credentials);
    // Entry 1 is the only one that still has an SSH value.
    cleared.setField(1, ServerField::Ssh, "");
    ASSERT_TRUE(cleared.save(*third, credentials).ok());
    EXPECT_FALSE(openStore()->contains("LoginSSHList"));
}

// A file written before the connection fields existed loads as it did and is saved without them.
TEST_F(ServerListFixture, AnOlderListLoadsAndSavesUnchanged)
{
    const QString path = openStore()->filePath();
    // Nothing has been saved yet, so the folder for the file may not exist.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"LoginServerList":{"0":"localhost","1":"db.example"},)"
               R"("LoginUserList":{"0":"root","1":"app"},)"
               R"("LoginDisplayNameList":{"0":"Local Database","1":"Example"},)"
               R"("LoginPortList":{"0":"3306","1":"3307"}})");
    // Closed before the store is opened, so that the buffered text has reached the file.
    file.close();
    // Only entry 1 gets a password, under the key that matches its position in the file above.
    credentials.write("1", "pw1");

    auto store = openStore();
    ServerList list = ServerList::load(*store, credentials);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.entry(1).host, "db.example");
    EXPECT_EQ(list.entry(1).password, "pw1");
    EXPECT_EQ(list.entry(1).port, "3307");
    for (const auto field : { ServerField::Socket, ServerField::Tls, ServerField::TlsCa,
                              ServerField::TlsCert, ServerField::TlsKey, ServerField::Ssh })
        EXPECT_EQ(list.cellValue(1, ServerList::columnId(field)), "");
    ASSERT_TRUE(list.save(*store, credentials).ok());
    // Fields that no entry uses must leave no map behind, not even an empty one.
    for (const char *name : { "LoginSocketList", "LoginTLSList", "LoginTLSCAList",
                              "LoginTLSCertList", "LoginTLSKeyList", "LoginSSHList" })
        EXPECT_FALSE(openStore()->contains(QString::fromLatin1(name))) << name;
}

TEST(ServerListSecretService, PasswordsGoToTheRealStore)
{
    // Runs only where the variable is set, because it needs a Secret Service that is running and
    // unlocked.
    if (qEnvironmentVariableIsEmpty("VELDRY_TEST_SECRET_SERVICE"))
        GTEST_SKIP() << "no unlocked Secret Service in this session (scripts/test.sh provides one)";
    veldry::test::ScratchHome home;
    // A fresh random name for each run keeps its items apart from those of other runs.
    veldry::keyring::SecretServiceCredentialStore credentials(
        QStringLiteral("veldry-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    PreferencesStore store(QStringLiteral("veldry-manager-test"));
    ServerList::registerDefaults(store);
    ServerList list = ServerList::load(store, credentials);
    // Added behind the built-in entry, so its password is stored under key 1. The accented letter
    // also checks that text beyond ASCII survives the trip.
    list.add({ "h", "u", QString::fromUtf8("sécret"), "d", "1" });
    ASSERT_TRUE(list.save(store, credentials).ok());
    // Not in the preferences file...
    QFile file(store.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("sécret"));
    // ...but in the credential store, where the next load finds it.
    PreferencesStore again(QStringLiteral("veldry-manager-test"));
    ServerList::registerDefaults(again);
    const ServerList back = ServerList::load(again, credentials);
    ASSERT_EQ(back.count(), 2);
    EXPECT_EQ(back.entry(1).password, QString::fromUtf8("sécret"));
    // Removes the test's items from the real store, which outlives the test. The higher position
    // goes first because removing 0 would shift the other entry.
    list.remove(1);
    list.remove(0);
    ASSERT_TRUE(list.save(store, credentials).ok());
    // NotFound says that the service answered and has no such item, which a failed read would not
    // prove.
    EXPECT_EQ(credentials.read("1").status, veldry::keyring::CredentialStore::Status::NotFound);
}
