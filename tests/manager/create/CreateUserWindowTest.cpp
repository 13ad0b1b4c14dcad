#include "CreateFixture.h"
#include "support/ClassicGrantTables.h"

#include "create/CreateUserController.h"
#include "db/AccountTables.h"

#include <QLineEdit>
#include <QScopeGuard>

using veldry::manager::create::CreateUserController;

namespace {

// Every account these cases make, dropped before and after each case.
const QStringList Accounts = {
    "'veldry_clerk'@'localhost'", "'veldry_boss'@'%'",          "'veldry_boss'@'localhost'",
    "''@'veldry-anon.invalid'",   "'veldry_quote'@'localhost'", "'veldry_reader'@'localhost'",
    "'veldry_half'@'localhost'",  "'veldry_victim'@'localhost'", "'veldry_victim'@'myhost.example'",
};
const QString Shop = QStringLiteral("veldry_user_shop");
// What "_" in Shop would also match, were the name taken as a pattern.
const QString ShopLookalike = QStringLiteral("veldryXuserXshop");
// Shop as SHOW GRANTS writes a database-wide level on it.
const QString ShopLevel = QStringLiteral("`veldry\\_user\\_shop`.*");

class CreateUser : public veldry::test::CreateWindows
{
protected:
    void SetUp() override
    {
        CreateWindows::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        dropAccounts();
        for (const QString &db : { Shop, ShopLookalike }) {
            root("drop database if exists " + db);
            root("create database " + db);
            root("create table " + db + ".goods (id int primary key, name varchar(20))");
        }
    }
    void TearDown() override
    {
        if (sandbox) {
            dropAccounts();
            sandbox->exec(
                { "drop database if exists " + Shop, "drop database if exists " + ShopLookalike });
        }
        CreateWindows::TearDown();
    }
    void dropAccounts()
    {
        for (const QString &account : Accounts)
            sandbox->exec({ "drop user if exists " + account });
    }

    struct Form
    {
        QString server = QStringLiteral("Sandbox");
        QString name;
        QString password;
        QString level;
        QString privileges = QStringLiteral("User");
        QString local = QStringLiteral("Enabled");
        QString remote;
    };
    // Fills the window as a user would and presses Create User; returns the status text.
    QString create(CreateUserController &w, const Form &f)
    {
        if (!f.server.isEmpty())
            pick(w, "dbServerSelection", f.server);
        control<QLineEdit>(w, "createUserName")->setText(f.name);
        control<QLineEdit>(w, "createUserPassword")->setText(f.password);
        control<QLineEdit>(w, "createUserDB")->setText(f.level);
        pick(w, "accessPrivilegeSelection", f.privileges);
        pick(w, "accessLocalSelection", f.local);
        control<QLineEdit>(w, "accessRemote")->setText(f.remote);
        click(w, "createUserDoCreateButton");
        return status(w);
    }
    QString grants(const QString &account)
    {
        auto c = sandbox->connectRoot();
        if (!c->query(("show grants for " + account).toUtf8()) || c->errorNumber() != 0)
            return "<none: " + QString::fromUtf8(c->errorText()) + ">";
        auto r = c->storeResult();
        if (!r)
            return "<none: no result " + QString::number(c->errorNumber()) + ">";
        QStringList lines;
        veldry::mysql::StoredResult::Row row;
        while (r && r->fetch(row))
            lines.append(QString::fromUtf8(row.value(0)));
        return lines.join('\n');
    }
    // Logs in over TCP (the server sees 127.0.0.1 as localhost) and runs one statement.
    QString runAs(const QString &user, const QString &password, const QString &statement)
    {
        veldry::mysql::Connection c;
        veldry::mysql::ConnectParams p = sandbox->rootParams();
        p.user = user.toUtf8();
        p.password = password.toUtf8();
        if (!c.connect(p))
            return "login refused: " + QString::fromUtf8(c.errorText());
        if (!c.query(statement.toUtf8()))
            return "refused: " + QString::fromUtf8(c.errorText());
        if (c.fieldCount() > 0)
            c.storeResult();
        return "ok";
    }
};

TEST_F(CreateUser, ClerkGetsRowRightsOnOneDatabase)
{
    auto &w = open<CreateUserController>();
    EXPECT_EQ(items(control<QComboBox>(w, "dbServerSelection")),
              QStringList({ "Choose Database Server...", "Sandbox", "Wrong password" }));
    EXPECT_EQ(items(control<QComboBox>(w, "accessLocalSelection")),
              QStringList({ "Enabled", "Disables" }));
    EXPECT_EQ(control<QLineEdit>(w, "createUserPassword")->echoMode(), QLineEdit::Password);

    // This server keeps its accounts in a view, and refuses to make one by granting to it
    // without a password: the window makes the account first.
    auto probe = sandbox->connectRoot();
    const auto layout = veldry::manager::readAccountTables(*probe);
    ASSERT_TRUE(layout);
    ASSERT_FALSE(layout->writableUserTable);

    Form f;
    f.name = "veldry_clerk";
    f.level = Shop + ".*";
    EXPECT_EQ(create(w, f), "Status: Idle.");
    const QString granted = grants("'veldry_clerk'@'localhost'");
    EXPECT_TRUE(granted.contains("GRANT SELECT, INSERT, UPDATE, DELETE ON " + ShopLevel
                                 + " TO `veldry_clerk`@`localhost`"))
        << granted.toStdString();
    EXPECT_FALSE(granted.contains("WITH GRANT OPTION"));
    EXPECT_FALSE(granted.contains("PASSWORD")) << granted.toStdString();
    EXPECT_EQ(runAs("veldry_clerk", "", "select * from " + Shop + ".goods"), "ok");

    // The level names one database: another one that "_" would match stays out of reach.
    EXPECT_TRUE(runAs("veldry_clerk", "", "select * from " + ShopLookalike + ".goods")
                    .startsWith("refused: SELECT command denied"));
    EXPECT_TRUE(runAs("veldry_clerk", "", "drop table " + Shop + ".goods")
                    .startsWith("refused: DROP command denied"));
    EXPECT_TRUE(grants("'veldry_clerk'@'%'").startsWith("<none"));
}

TEST_F(CreateUser, ExistingAccountKeepsItsPassword)
{
    // An application's account, granted to again with a password typed.
    root("create user 'veldry_clerk'@'localhost' identified by 'app-pw'");
    auto &w = open<CreateUserController>();
    Form f;
    f.name = "veldry_clerk";
    f.password = "new-pw";
    f.level = Shop + ".*";
    EXPECT_EQ(create(w, f),
              "Status: Idle. The account 'veldry_clerk'@'localhost' existed already; its password "
              "was left unchanged.");
    EXPECT_EQ(runAs("veldry_clerk", "app-pw", "insert into " + Shop + ".goods values (1, 'x')"),
              "ok");
    EXPECT_TRUE(runAs("veldry_clerk", "new-pw", "select 1").startsWith("login refused"));

    // Remote and local: the new one takes the password, the old one keeps its own.
    f.remote = "%";
    f.name = "veldry_boss";
    root("create user 'veldry_boss'@'%' identified by 'boss-old'");
    f.password = "boss-new";
    EXPECT_EQ(create(w, f),
              "Status: Idle. The account 'veldry_boss'@'%' existed already; its password was left "
              "unchanged.");
    EXPECT_TRUE(grants("'veldry_boss'@'localhost'").contains("IDENTIFIED BY PASSWORD"));
    EXPECT_EQ(runAs("veldry_boss", "boss-new", "select * from " + Shop + ".goods"), "ok");
    // Granted again, both are there now.
    f.password = "boss-newer";
    EXPECT_EQ(create(w, f),
              "Status: Idle. The accounts 'veldry_boss'@'%' and 'veldry_boss'@'localhost' existed "
              "already; their passwords were left unchanged.");
    EXPECT_EQ(runAs("veldry_boss", "boss-new", "select 1"), "ok");
    // The fields keep what was typed.
    EXPECT_EQ(control<QLineEdit>(w, "createUserName")->text(), "veldry_boss");
}

TEST_F(CreateUser, AdministratorForAnyHostAndLocalhost)
{
    auto &w = open<CreateUserController>();
    Form f;
    f.name = "veldry_boss";
    f.password = "boss-pw";
    f.level = "*.*";
    f.privileges = "Administrator";
    f.remote = "%";
    EXPECT_EQ(create(w, f), "Status: Idle.");
    for (const QString account : { "'veldry_boss'@'%'", "'veldry_boss'@'localhost'" }) {
        const QString granted = grants(account);
        EXPECT_TRUE(granted.contains("GRANT ALL PRIVILEGES ON *.* TO `veldry_boss`@"))
            << granted.toStdString();
        EXPECT_TRUE(granted.contains("WITH GRANT OPTION")) << granted.toStdString();
    }
}

// The remote host names the local account too: made once, with its password, and not reported as
// one that was there already.
TEST_F(CreateUser, RemoteLocalhostWithLocalAccessIsTheOneNewAccount)
{
    auto &w = open<CreateUserController>();
    Form f;
    f.name = "veldry_clerk";
    f.password = "clerk-pw";
    f.level = Shop + ".*";
    f.remote = "LocalHost";
    EXPECT_EQ(create(w, f), "Status: Idle.");
    EXPECT_TRUE(grants("'veldry_clerk'@'localhost'").contains("GRANT SELECT, INSERT"));
}

TEST_F(CreateUser, RemoteFailureStaysVisibleAfterTheLocalGrant)
{
    auto &w = open<CreateUserController>();
    Form f;
    f.name = "veldry_half";
    f.password = "half-pw";
    f.level = Shop + ".*";
    f.remote = QString(300, 'h'); // longer than a host name may be
    const QString text = create(w, f);
    EXPECT_TRUE(text.startsWith("ERROR: ")) << text.toStdString();
    EXPECT_TRUE(text.contains("too long for host name")) << text.toStdString();
    EXPECT_TRUE(text.endsWith(". Local grant: Status: Idle.")) << text.toStdString();
    EXPECT_TRUE(grants("'veldry_half'@'localhost'").contains("GRANT SELECT, INSERT"));
}

TEST_F(CreateUser, AnonymousAccountReadOnlyOnEverything)
{
    auto &w = open<CreateUserController>();
    Form f;
    f.password = "anon-pw";
    f.level = "*.*";
    f.privileges = "Read Only";
    f.local = "Disables";
    // A host nobody connects from: an anonymous localhost account would stand in for every
    // other account's local logins.
    f.remote = "veldry-anon.invalid";
    EXPECT_EQ(create(w, f), "Status: Idle.");
    const QString granted = grants("''@'veldry-anon.invalid'");
    EXPECT_TRUE(granted.contains("GRANT SELECT ON *.* TO ``@`veldry-anon.invalid`"))
        << granted.toStdString();
    EXPECT_FALSE(granted.contains("WITH GRANT OPTION"));
}

TEST_F(CreateUser, PasswordWithQuotesLogsIn)
{
    auto &w = open<CreateUserController>();
    Form f;
    f.name = "veldry_quote";
    f.password = "it's \"q\" \\ x";
    f.level = Shop + ".goods";
    f.privileges = "Read Only";
    EXPECT_EQ(create(w, f), "Status: Idle.");
    EXPECT_EQ(runAs("veldry_quote", f.password, "select * from " + Shop + ".goods"), "ok");
    EXPECT_TRUE(runAs("veldry_quote", "it's", "select 1").startsWith("login refused"));
    EXPECT_TRUE(runAs("veldry_quote", f.password, "insert into " + Shop + ".goods values (2, 'y')")
                    .startsWith("refused: INSERT command denied"));
}

TEST_F(CreateUser, LevelsWithoutAPointNeedADefaultDatabase)
{
    auto &w = open<CreateUserController>();
    Form f;
    f.name = "veldry_reader";
    f.password = "reader-pw";
    f.privileges = "Read Only";
    for (const QString &level : { Shop, QString("*") }) {
        f.level = level;
        EXPECT_EQ(create(w, f), "ERROR: No database selected.") << level.toStdString();
        // The account made for the refused grant is taken back.
        EXPECT_TRUE(grants("'veldry_reader'@'localhost'").startsWith("<none"));
    }
    // One that was there before stays, with its password.
    root("create user 'veldry_reader'@'localhost' identified by 'old-pw'");
    f.level = Shop;
    EXPECT_EQ(create(w, f), "ERROR: No database selected.");
    EXPECT_EQ(runAs("veldry_reader", "old-pw", "select 1"), "ok");
}

// With the server's notes off, IF NOT EXISTS says nothing about an account that is there: a
// refused grant must still leave that account alone.
TEST_F(CreateUser, ARefusedGrantNeverDropsAnAccountThatWasThere)
{
    root("create user 'veldry_reader'@'localhost' identified by 'old-pw'");
    root("set global sql_notes = 0");
    const auto restore = qScopeGuard([this] { root("set global sql_notes = 1"); });
    auto &w = open<CreateUserController>();
    Form f;
    f.name = "veldry_reader";
    f.privileges = "Read Only";
    f.level = Shop + ".no_such_table";
    EXPECT_TRUE(create(w, f).startsWith("ERROR: Table")) << status(w).toStdString();
    EXPECT_EQ(runAs("veldry_reader", "old-pw", "select 1"), "ok");
}

// The server folds the host of an account name to lower case: a host typed in capitals names the
// account that is there, which a refused grant must not drop and a password must not reach.
TEST_F(CreateUser, HostInCapitalsNamesTheAccountThatIsThere)
{
    root("create user 'veldry_victim'@'myhost.example' identified by 'victim-pw'");
    root("grant select on " + Shop + ".goods to 'veldry_victim'@'myhost.example'");
    const auto untouched = [this] {
        return sandbox->scalar("select count(*) from mysql.user where User = 'veldry_victim' and "
                               "Host = 'myhost.example' and Password = password('victim-pw')");
    };
    auto &w = open<CreateUserController>();
    Form f;
    f.name = "veldry_victim";
    f.password = "hacked";
    f.level = Shop + ".no_such_table";
    f.local = "Disables";
    f.remote = "MyHost.Example";
    EXPECT_TRUE(create(w, f).startsWith("ERROR: Table")) << status(w).toStdString();
    EXPECT_EQ(untouched(), "1");
    EXPECT_TRUE(grants("'veldry_victim'@'myhost.example'")
                    .contains("GRANT SELECT ON `" + Shop + "`.`goods` TO `veldry_victim`@"))
        << grants("'veldry_victim'@'myhost.example'").toStdString();

    f.level = Shop + ".*";
    EXPECT_EQ(create(w, f),
              "Status: Idle. The account 'veldry_victim'@'MyHost.Example' existed already; its "
              "password was left unchanged.");
    EXPECT_EQ(untouched(), "1");
    EXPECT_EQ(sandbox->scalar("select count(*) from mysql.user where User = 'veldry_victim'"), "1");
}

TEST_F(CreateUser, Refusals)
{
    auto &w = open<CreateUserController>();
    Form f;
    f.name = "veldry_reader";
    f.password = "reader-pw";
    f.server.clear();
    f.level = "*.*";
    EXPECT_EQ(create(w, f), "No database selected. Aborting.");
    f.server = "Sandbox";
    f.level.clear();
    EXPECT_EQ(create(w, f), "No Database specified. Execution aborted.");
    f.level = "*.*";
    f.local = "Disables";
    EXPECT_EQ(create(w, f), "Specify local or remote access. Execution aborted.");
    f.local = "Enabled";
    f.server = "Wrong password";
    EXPECT_EQ(create(w, f), "Login failed. Check preferences.");
    EXPECT_TRUE(grants("'veldry_reader'@'localhost'").startsWith("<none"));
    EXPECT_FALSE(control<QWidget>(w, "statusProgress")->property("running").toBool());
}

} // namespace

namespace {

// The same window on grant tables of the classic layout (a writable mysql.user with a Password
// column).
using CreateUserOnClassicTables = veldry::test::OnClassicGrantTables<CreateUser>;

TEST_F(CreateUserOnClassicTables, GrantAloneAsTheServerMakesTheAccount)
{
    auto probe = sandbox->connectRoot();
    const auto layout = veldry::manager::readAccountTables(*probe);
    ASSERT_TRUE(layout);
    ASSERT_TRUE(layout->writableUserTable);

    auto &w = open<CreateUserController>();
    Form f;
    f.name = "veldry_clerk";
    f.level = Shop + ".*";
    // Only the grant is sent, and this server (NO_AUTO_CREATE_USER) makes no account from a
    // grant without a password.
    EXPECT_EQ(create(w, f), "ERROR: Can't find any matching row in the user table.");
    EXPECT_TRUE(grants("'veldry_clerk'@'localhost'").startsWith("<none"));
    f.password = "clerk-pw";
    EXPECT_EQ(create(w, f), "Status: Idle.");
    EXPECT_EQ(runAs("veldry_clerk", "clerk-pw", "select * from " + Shop + ".goods"), "ok");
    // Here too an account that is there keeps its password. (A classic server's grant writes the
    // account's row into this table; this one keeps its accounts elsewhere.)
    root("insert into mysql.user (Host, User) values ('localhost', 'veldry_clerk')");
    f.password = "other-pw";
    EXPECT_EQ(create(w, f),
              "Status: Idle. The account 'veldry_clerk'@'localhost' existed already; its password "
              "was left unchanged.");
    EXPECT_EQ(runAs("veldry_clerk", "clerk-pw", "select 1"), "ok");
}

// A classic server looks the account's row up with the host folded to lower case, and compares
// Host and User in binary: 'LOCALHOST' is the row of 'localhost'.
TEST_F(CreateUserOnClassicTables, HostInCapitalsKeepsThePasswordOfTheAccountThatIsThere)
{
    root("alter table mysql.user modify Host char(255) character set utf8mb3 collate utf8mb3_bin "
         "not null default '', modify User char(128) character set utf8mb3 collate utf8mb3_bin "
         "not null default ''");
    root("create user 'veldry_victim'@'localhost' identified by 'victim-pw'");
    root("insert into mysql.user (Host, User) values ('localhost', 'veldry_victim')");
    const auto cleanUp =
        qScopeGuard([this] { root("delete from mysql.user where User = 'veldry_victim'"); });
    auto &w = open<CreateUserController>();
    Form f;
    f.name = "veldry_victim";
    f.password = "hacked";
    f.level = Shop + ".*";
    f.local = "Disables";
    f.remote = "LOCALHOST";
    EXPECT_EQ(create(w, f),
              "Status: Idle. The account 'veldry_victim'@'LOCALHOST' existed already; its "
              "password was left unchanged.");
    EXPECT_EQ(runAs("veldry_victim", "victim-pw", "select * from " + Shop + ".goods"), "ok");
    EXPECT_TRUE(runAs("veldry_victim", "hacked", "select 1").startsWith("login refused"));
}

} // namespace
