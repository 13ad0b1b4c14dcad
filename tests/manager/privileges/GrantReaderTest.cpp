// The privilege editor's reads and writes on a plain connection, without a window: the entries
// and details of the grant tables as the server has them now and on the classic tables, and
// write plans with their checks.
#include "GrantReader.h"
#include "PrivilegeStatements.h"
#include "support/ClassicGrantTables.h"
#include "support/Sandbox.h"

#include "mysql/Connection.h"

#include <gtest/gtest.h>

using namespace veldry::manager;
using namespace veldry::manager::privileges;

namespace {

// Runs the grant readers and write plans against a live sandbox server and checks each outcome
// with separate queries of the grant tables. Reads go through readEntries for the grids and
// readDetail for one entry; writes go through runWritePlan, which hands the layout it found to a
// plan builder, or applyWritePlan, which takes a finished plan. The base fixture opens the
// connection, and two derived fixtures set the scene: one creates its own accounts and a role on
// the server's present layout, the other starts from emptied classic tables. The helper entry()
// fills the identity that both detail reads and plans use to address a row.
EntryIdentity
entry(const QString &host, const QString &db, const QString &user, const QString &password = {})
{
    EntryIdentity id;
    id.host = host;
    id.db = db;
    id.user = user;
    id.password = password;
    return id;
}

class GrantReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto sb = veldry::test::Sandbox::fromEnvironment();
        // The skip returns from this SetUp only, with m_sandbox and m_c still empty. A derived
        // SetUp therefore has to ask IsSkipped() before it touches either.
        if (!sb)
            GTEST_SKIP() << "no sandbox server (run through scripts/test.sh)";
        m_sandbox = std::move(sb);
        m_c = m_sandbox->connectRoot();
        ASSERT_TRUE(m_c);
    }

    // The rows of a read, one string per row ("host|db|user"), in the server's order.
    static QStringList rowsOf(const EntryList &list)
    {
        QStringList rows;
        // The list is stored by column, so the first column gives the number of rows. The test for
        // no columns comes first because front() on an empty container is undefined. A column that
        // is too short yields an empty cell, not a crash.
        for (qsizetype r = 0; !list.columns.empty() && r < list.columns.front().size(); ++r) {
            QStringList cells;
            for (const QStringList &column : list.columns)
                cells << column.value(r);
            rows << cells.join(u'|');
        }
        return rows;
    }
    // Whether the detail row grants the privilege column `column`.
    static bool grants(GrantTable table, const DetailRow &row, const QString &column)
    {
        // The granted flags run parallel to detailPrivileges(table), so the index of the column
        // name is the index of its flag.
        const auto &privileges = detailPrivileges(table);
        for (size_t i = 0; i < privileges.size(); ++i)
            if (privileges[i].column == column)
                return row.granted.at(i);
        // A misspelt column fails the test here. The plain false alone would satisfy an
        // EXPECT_FALSE and hide the mistake.
        ADD_FAILURE() << "no privilege column " << column.toStdString();
        return false;
    }

    std::optional<veldry::test::Sandbox> m_sandbox;
    // Declared after m_sandbox, so it is destroyed before it.
    std::unique_ptr<veldry::mysql::Connection> m_c;
};

// --- the server's own layout: accounts in a view, roles, no host table -------------------------

class GrantReaderModernTest : public GrantReaderTest
{
protected:
    void SetUp() override
    {
        GrantReaderTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Accounts left by a run that was cut short would make the create statements below fail.
        dropAll();
        // The escaped underscore in the database name matches only a real underscore. The server
        // stores the name with its backslash, and that is how the tests look it up.
        ASSERT_TRUE(m_sandbox->exec(
            { "create user 'gr_ann'@'%' identified by 'pw'", "grant select on *.* to 'gr_ann'@'%'",
              "grant insert on `gr\\_db`.* to 'gr_ann'@'%'", "create role gr_role" }));
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even after a skipped SetUp, when there is no sandbox to clean.
        if (m_sandbox)
            dropAll();
    }
    void dropAll()
    {
        // The gr_gone names are accounts the tests expect never to appear. They are dropped as
        // well, so that one failed check does not spoil the next test. gr_gone_role is dropped
        // both as a role and as an account.
        m_sandbox->exec({ "drop user if exists 'gr_ann'@'%'", "drop user if exists 'gr_gone'@'%'",
                          "drop role if exists gr_role", "drop role if exists gr_gone_role",
                          "drop user if exists 'gr_gone_role'@'%'" });
    }
    QString accountCount(const QString &user)
    {
        // Counts by name whatever the host, so an account and a role, whose host is empty, are
        // both seen.
        return m_sandbox->scalar("select count(*) from mysql.user where user = '" + user + "'");
    }
};

TEST_F(GrantReaderModernTest, EntriesOfEachGrid)
{
    const EntryList users = readEntries(*m_c, GrantTable::User);
    ASSERT_EQ(users.state, ReadState::Ok);
    ASSERT_TRUE(users.layout);
    EXPECT_FALSE(users.layout->writableUserTable);
    EXPECT_TRUE(users.layout->roleColumn);
    const QStringList userRows = rowsOf(users);
    // There is one role flag for each row, in the same order, so a row's index serves both lists.
    ASSERT_EQ(users.roles.size(), userRows.size());
    const qsizetype ann = userRows.indexOf("%|gr_ann");
    // A role has an empty host, hence nothing before the bar. A missing row gives -1, and the
    // assertions below stop the test before at() is called with it.
    const qsizetype role = userRows.indexOf("|gr_role");
    ASSERT_GE(ann, 0) << userRows.join(", ").toStdString();
    ASSERT_GE(role, 0) << userRows.join(", ").toStdString();
    EXPECT_FALSE(users.roles.at(ann));
    EXPECT_TRUE(users.roles.at(role));

    const EntryList dbs = readEntries(*m_c, GrantTable::Db);
    ASSERT_EQ(dbs.state, ReadState::Ok);
    EXPECT_TRUE(rowsOf(dbs).contains("%|gr\\_db|gr_ann")) << rowsOf(dbs).join(", ").toStdString();
    // Role flags come with the user grid only; for database entries the list stays empty.
    EXPECT_TRUE(dbs.roles.isEmpty());

    // No host table: nothing is read, and the probe says why.
    const EntryList hosts = readEntries(*m_c, GrantTable::Host);
    EXPECT_EQ(hosts.state, ReadState::NoHostTable);
    EXPECT_TRUE(hosts.columns.empty());
    ASSERT_TRUE(hosts.layout);
    EXPECT_FALSE(hosts.layout->hostTable);
}

TEST_F(GrantReaderModernTest, DetailOfAnAccountAndOfOneThatIsGone)
{
    const EntryDetail detail = readDetail(*m_c, GrantTable::User, entry("%", {}, "gr_ann"));
    ASSERT_EQ(detail.state, ReadState::Ok);
    ASSERT_EQ(detail.rows.size(), 1u);
    const DetailRow &row = detail.rows.front();
    // A user row's identity is ordered host, user, stored password.
    EXPECT_EQ(row.identity.value(0), "%");
    EXPECT_EQ(row.identity.value(1), "gr_ann");
    EXPECT_EQ(row.identity.value(2),
              m_sandbox->scalar("select password from mysql.user where user = 'gr_ann'"));
    EXPECT_TRUE(grants(GrantTable::User, row, "Select_priv"));
    EXPECT_FALSE(grants(GrantTable::User, row, "Insert_priv"));

    const EntryDetail db = readDetail(*m_c, GrantTable::Db, entry("%", "gr\\_db", "gr_ann"));
    ASSERT_EQ(db.rows.size(), 1u);
    EXPECT_TRUE(grants(GrantTable::Db, db.rows.front(), "Insert_priv"));
    EXPECT_FALSE(grants(GrantTable::Db, db.rows.front(), "Select_priv"));

    // An entry that is gone is no read error: the state is Ok and the rows are empty, so a caller
    // has to look at both.
    const EntryDetail gone = readDetail(*m_c, GrantTable::User, entry("%", {}, "gr_gone"));
    EXPECT_EQ(gone.state, ReadState::Ok);
    EXPECT_TRUE(gone.rows.empty());
}

TEST_F(GrantReaderModernTest, AccountPlanIsAppliedAndNothingIsSentToADroppedAccount)
{
    // The editor's save of a user entry, on the layout the probe found.
    const auto accountPlan = [](const QString &user, bool role = false) {
        // The identity is captured by value because the returned builder runs after this lambda's
        // locals are gone.
        EntryIdentity id = entry(role ? "" : "%", {}, user);
        id.role = role;
        return [id](const std::optional<AccountTables> &layout) {
            return savePlan(GrantTable::User, { "Insert_priv", "Update_priv" }, id, layout);
        };
    };
    WriteOutcome saved = runWritePlan(*m_c, true, false, accountPlan("gr_ann"));
    EXPECT_TRUE(saved.ok) << saved.error.toStdString();
    ASSERT_TRUE(saved.layout);
    EXPECT_FALSE(saved.layout->writableUserTable);
    // A save sets the whole list, it does not add to it. The account began with Select; saving
    // Insert and Update gives N for Select and Y for the other two.
    EXPECT_EQ(m_sandbox->scalar("select concat(Select_priv, Insert_priv, Update_priv) from "
                                "mysql.user where user = 'gr_ann'"),
              "NYY");

    // Where sql_mode would let a GRANT make the account again, the check keeps it away.
    ASSERT_TRUE(m_c->query("set session sql_mode = ''"));
    const WriteOutcome gone = runWritePlan(*m_c, true, false, accountPlan("gr_gone"));
    EXPECT_FALSE(gone.ok);
    // A missing account has its own flag and leaves the error text empty, which keeps it apart
    // from a statement the server refused. A missing role is told by roleGone instead.
    EXPECT_TRUE(gone.noRowMatched);
    EXPECT_TRUE(gone.error.isEmpty()) << gone.error.toStdString();
    EXPECT_EQ(accountCount("gr_gone"), "0");

    // A role that is gone: its name alone would address the account gr_gone_role@'%'.
    const WriteOutcome roleGone
        = runWritePlan(*m_c, true, false, accountPlan("gr_gone_role", true));
    EXPECT_FALSE(roleGone.ok);
    EXPECT_TRUE(roleGone.roleGone);
    EXPECT_EQ(accountCount("gr_gone_role"), "0");

    const WriteOutcome roleSaved = runWritePlan(*m_c, true, false, accountPlan("gr_role", true));
    EXPECT_TRUE(roleSaved.ok) << roleSaved.error.toStdString();
    EXPECT_EQ(m_sandbox->scalar("select concat(Select_priv, Insert_priv) from mysql.user where "
                                "user = 'gr_role' and host = ''"),
              "NY");
}

TEST_F(GrantReaderModernTest, DeleteDropsTheAccountOrTheRole)
{
    const auto drop = [](EntryIdentity id) {
        return [id](const std::optional<AccountTables> &layout) {
            return deletePlan(GrantTable::User, id, layout);
        };
    };
    EntryIdentity role = entry("", {}, "gr_role");
    // The flag, with the empty host, makes the plan address a role and not an account of that
    // name.
    role.role = true;
    const WriteOutcome roleDropped = runWritePlan(*m_c, true, false, drop(role));
    EXPECT_TRUE(roleDropped.ok) << roleDropped.error.toStdString();
    EXPECT_EQ(accountCount("gr_role"), "0");
    // The account's database entries go with it.
    const WriteOutcome dropped = runWritePlan(*m_c, true, false, drop(entry("%", {}, "gr_ann")));
    EXPECT_TRUE(dropped.ok) << dropped.error.toStdString();
    EXPECT_EQ(accountCount("gr_ann"), "0");
    EXPECT_EQ(m_sandbox->scalar("select count(*) from mysql.db where user = 'gr_ann'"), "0");
}

TEST_F(GrantReaderModernTest, RefusedStatementStopsThePlanAndAnUnmatchedUpdateSaysSo)
{
    // The first statement must fail because its table does not exist; the second would leave a
    // visible account if the plan went on.
    const WriteOutcome refused = applyWritePlan(
        *m_c, WritePlan { { "update mysql.gr_missing set x = 1", "create user 'gr_gone'@'%'" } });
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.noRowMatched);
    EXPECT_TRUE(refused.error.contains("gr_missing")) << refused.error.toStdString();
    EXPECT_EQ(accountCount("gr_gone"), "0"); // nothing after the refused statement was sent

    const EntryIdentity missing = entry("%", "gr_none", "gr_ann");
    WritePlan update { { updateStatement(GrantTable::Db, { "Select_priv" }, missing) } };
    // The server accepts an update that matches no row without an error. This flag has the plan
    // report it, as no grant for gr_none exists.
    update.updatesEntry = true;
    const WriteOutcome unmatched = applyWritePlan(*m_c, update);
    EXPECT_FALSE(unmatched.ok);
    EXPECT_TRUE(unmatched.noRowMatched);

    // A write of mysql.db on this server is followed by the grant reload when asked for.
    const WriteOutcome reloaded
        = runWritePlan(*m_c, true, true, [](const auto &) { return WritePlan { { "select 1" } }; });
    EXPECT_TRUE(reloaded.ok) << reloaded.error.toStdString();
    EXPECT_TRUE(reloadGrantTables(*m_c).ok);
}

// --- the classic layout: a writable mysql.user with a Password column, and mysql.host --------

class GrantReaderClassicTest : public veldry::test::OnClassicGrantTables<GrantReaderTest>
{
protected:
    void SetUp() override
    {
        OnClassicGrantTables::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // With both tables empty, the tests can compare whole grids and read mysql.user without a
        // where clause.
        ASSERT_TRUE(m_sandbox->exec({ "delete from mysql.user", "delete from mysql.host" }));
    }
    WriteOutcome write(const QString &statement)
    {
        // Goes straight to applyWritePlan, so the layout is not probed and the statement must
        // already suit the classic tables.
        return applyWritePlan(*m_c, WritePlan { { statement } });
    }
};

TEST_F(GrantReaderClassicTest, NewEntriesAreReadBackWithTheHostInLowerCase)
{
    // The editor's new user entry: the probe finds the classic layout, the plan its table row.
    const WriteOutcome added = runWritePlan(*m_c, true, false, [](const auto &layout) {
        return newUserPlan("Gr.Example", "cl_gr", "pw", layout);
    });
    ASSERT_TRUE(added.ok) << added.error.toStdString();
    ASSERT_TRUE(added.layout);
    EXPECT_TRUE(added.layout->writableUserTable);
    EXPECT_TRUE(added.layout->hostTable);
    ASSERT_TRUE(write(insertHostStatement("Gr.Example", "cl\\_db")).ok);

    const EntryList users = readEntries(*m_c, GrantTable::User);
    ASSERT_EQ(users.state, ReadState::Ok);
    EXPECT_EQ(rowsOf(users), QStringList { "gr.example|cl_gr" });
    EXPECT_EQ(users.roles, QList<bool> { false }); // no is_role column: no roles
    const EntryList hosts = readEntries(*m_c, GrantTable::Host);
    ASSERT_EQ(hosts.state, ReadState::Ok);
    EXPECT_EQ(rowsOf(hosts), QStringList { "gr.example|cl\\_db" });

    const EntryDetail detail = readDetail(*m_c, GrantTable::User, entry("gr.example", {}, "cl_gr"));
    ASSERT_EQ(detail.rows.size(), 1u);
    // The identity carries the stored hash, not the password as typed. A later save needs this
    // value to find the row.
    EXPECT_EQ(detail.rows.front().identity.value(2), m_sandbox->scalar("select password('pw')"));
    for (bool granted : detail.rows.front().granted)
        EXPECT_FALSE(granted);
}

TEST_F(GrantReaderClassicTest, SaveAddressesTheRowByItsStoredPassword)
{
    ASSERT_TRUE(write(insertUserStatement("%", "cl_gr", "pw")).ok);
    // On this layout the row is matched by host, user and stored password, so the identity needs
    // the hash the server computed for 'pw'.
    const EntryIdentity id = entry("%", {}, "cl_gr", m_sandbox->scalar("select password('pw')"));
    // Each call returns a builder with the same identity and privileges, so the second save
    // differs from the first only in what the table holds by then.
    const auto save = [&id] {
        return [id](const std::optional<AccountTables> &layout) {
            return savePlan(GrantTable::User, { "Select_priv", "File_priv" }, id, layout);
        };
    };
    const WriteOutcome saved = runWritePlan(*m_c, true, false, save());
    EXPECT_TRUE(saved.ok) << saved.error.toStdString();
    EXPECT_EQ(
        m_sandbox->scalar("select concat(Select_priv, Insert_priv, File_priv) from mysql.user"),
        "YNY");

    // Another client changed the password meanwhile: the fields address no row any more.
    ASSERT_TRUE(m_sandbox->exec({ "update mysql.user set Password = password('other')" }));
    const WriteOutcome stale = runWritePlan(*m_c, true, false, save());
    EXPECT_FALSE(stale.ok);
    EXPECT_TRUE(stale.noRowMatched);
}

} // namespace
