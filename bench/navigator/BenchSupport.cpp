/*
 * Gives benchmark programs a server account, filled tables and preferences of their own. The
 * account read from the environment is passed to the other functions, and each execOrDie() call
 * opens its own connection, so session state does not carry over from one call to the next. Setup
 * failures mostly end the process instead of being returned: code 2 without a server, 1 for a
 * failed connection or statement. PrivateStore replaces preferences and credentials for the whole
 * process, so it has to exist before the windows that read them.
 */
#include "BenchSupport.h"

#include "keyring/CredentialStore.h"
#include "prefs/PreferencesStore.h"
#include "shell/ManagerContext.h"
#include "shell/PreferenceKeys.h"
#include "db/ServerList.h"

#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>

namespace veldry::bench {

SandboxAccount sandboxFromEnvironment()
{
    const auto account = SandboxAccount::fromEnvironment();
    if (!account) {
        std::fprintf(stderr, "no sandbox server: run through scripts/sandbox-server.sh\n");
        std::exit(2);
    }
    return *account;
}

void execOrDie(const SandboxAccount &account, const QStringList &statements,
               const QByteArray &database)
{
    mysql::Connection c;
    if (!c.connect(account.rootParams(database))) {
        std::fprintf(stderr, "cannot connect: %s\n", c.errorText().constData());
        std::exit(1);
    }
    // The statements run in order on one connection, so a later one can build on the session of an
    // earlier one.
    for (const QString &s : statements) {
        if (!c.query(s.toUtf8())) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(s), c.errorText().constData());
            std::exit(1);
        }
        // Statements such as "analyze table" return rows. These must be taken off the connection,
        // or the client library refuses the next query as out of sync.
        if (c.fieldCount() > 0)
            c.storeResult();
    }
}

PrivateStore::PrivateStore(const SandboxAccount &account)
{
    // The path is set before the shared store is reset, so that the preferences fetched below
    // start from the temporary folder.
    qputenv("XDG_CONFIG_HOME", m_dir.path().toUtf8());
    prefs::PreferencesStore::resetShared();
    manager::ManagerContext::setCredentials(std::make_unique<keyring::MemoryCredentialStore>());
    auto &store = manager::ManagerContext::preferences();
    manager::ServerList::registerDefaults(store);
    manager::ServerList servers;
    servers.add({account.host, QStringLiteral("root"), account.password, QStringLiteral("Sandbox"),
                 account.port});
    // Takes both stores because an entry is split: the password goes to the credentials, the rest
    // to the preferences.
    servers.save(store, manager::ManagerContext::credentials());
}

void PrivateStore::setPageSize(int rows)
{
    manager::ManagerContext::preferences().setText(QString::fromLatin1(manager::keys::ResultRows),
                                                   QString::number(rows));
}

// Only the row count decides whether an existing table is kept, so after a change to the columns
// the old table must be dropped for the new definition to take effect.
void createWideTable(const SandboxAccount &account, const QString &database, const QString &table,
                     int rows)
{
    const QString name = database + u'.' + table;
    {
        mysql::Connection c;
        // On a first run the count fails because there is no table yet, and control falls through
        // to the fill.
        if (c.connect(account.rootParams()) && c.query(("select count(*) from " + name).toUtf8())) {
            auto r = c.storeResult();
            mysql::StoredResult::Row row;
            if (r && r->fetch(row) && row.value(0).toByteArray().toInt() == rows)
                return;
        }
    }
    QElapsedTimer t;
    t.start();
    // The sequence engine gives the row numbers; one statement fills the table.
    execOrDie(account, {"create database if not exists " + database});
    // A second call, because this connection opens with the database as its default and it must
    // exist by then. QString::arg() does not treat %% as an escape, so the doubled signs are
    // turned into single ones after the name and row count are in. Row 5 gets qty 35, price 0.05,
    // colour blue, Oslo with Norway, and a NULL note.
    execOrDie(account,
              {"drop table if exists " + name,
               "create table " + name
                   + " (id int primary key, qty int, serial bigint, part smallint,"
                     " price decimal(10,2), ratio double, customer varchar(30), email varchar(40),"
                     " street varchar(60), code char(8), ordered date, shipped datetime,"
                     " slot time, colour enum('red','green','blue'), flag tinyint,"
                     " city varchar(20), country varchar(20), stock int, bin int,"
                     " note varchar(40)) engine=InnoDB",
               QStringLiteral(
                   "insert into %1 select seq, seq * 7 %% 1000, seq * 1234567, seq %% 30000,"
                   " seq / 100, seq * 0.5, concat('Customer ', seq),"
                   " concat('user', seq, '@example.org'), concat(seq %% 977, ' Harbour Lane'),"
                   " lpad(seq %% 99999999, 8, '0'), '2000-01-01' + interval (seq %% 9000) day,"
                   " '2001-01-01 08:00:00' + interval seq minute, sec_to_time(seq %% 86400),"
                   " 1 + seq %% 3, seq %% 2, elt(1 + seq %% 4, 'Lisbon', 'Oslo', 'Turin', 'Ghent'),"
                   " elt(1 + seq %% 4, 'Portugal', 'Norway', 'Italy', 'Belgium'), seq %% 500,"
                   " seq %% 64, if(seq %% 5 = 0, null, concat('note ', seq %% 1000))"
                   " from seq_1_to_%2")
                   .arg(name)
                   .arg(rows)
                   .replace(QStringLiteral("%%"), QStringLiteral("%"))},
              database.toUtf8());
    std::printf("filled %s with %d rows in %.1f s\n", qPrintable(name), rows, t.elapsed() / 1000.0);
}

} // namespace veldry::bench
