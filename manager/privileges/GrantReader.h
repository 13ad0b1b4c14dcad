#pragma once

#include "PrivilegeStatements.h"
#include "db/AccountTables.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace veldry::mysql {
class Connection;
}

namespace veldry::manager::privileges {

// What the privilege editor reads and writes on one connection: the entries of a grid, the
// detail of one entry, a write plan and the grant reload. Plain functions on a connection the
// caller holds (the editor's worker thread, or a test's own), no widgets.

enum class ReadState { Ok, QueryFailed, NoResult, NoHostTable };

// The rows of one grid, column by column (db: host, database, user; host: host, database;
// user: host, user).
struct EntryList
{
    ReadState state = ReadState::Ok;
    std::vector<QStringList> columns;
    QList<bool> roles; // user grid: whether each row is a MariaDB role
    std::optional<AccountTables> layout; // what the probe said (host and user grids)
};
// Reads the grid's rows. The host grid first asks whether the server has a host table (without
// one: NoHostTable, nothing read); the user grid asks whether mysql.user tells roles and reads
// which rows are roles where it does.
EntryList readEntries(mysql::Connection &c, GrantTable table);

// One row of a detail read.
struct DetailRow
{
    QStringList identity; // as detailStatement() names it
    std::vector<bool> granted; // detailPrivileges() order
};
struct EntryDetail
{
    ReadState state = ReadState::Ok;
    std::vector<DetailRow> rows; // none: the entry is gone
};
EntryDetail readDetail(mysql::Connection &c, GrantTable table, const EntryIdentity &entry);

struct WritePlan
{
    WritePlan(QStringList statements = {})
        : statements(std::move(statements))
    { }
    QStringList statements;
    // The statements are one UPDATE of the entry: one that matched no row wrote nothing.
    bool updatesEntry = false;
    // A role's statements are sent only while it exists: its name alone would otherwise
    // address the account of that name at host '%'.
    QString roleMustExist;
    // An account's statements likewise: a GRANT to an account that another client dropped
    // meanwhile makes it again, without a password, where sql_mode lacks NO_AUTO_CREATE_USER.
    std::optional<EntryIdentity> accountMustExist;
    // After the statements, the server reloads its grant tables (a write of mysql.db on a server
    // whose accounts live elsewhere takes effect only then).
    bool reloadGrants = false;
};

struct WriteOutcome
{
    bool ok = false;
    QString error;
    // The plan's UPDATE matched no row, or its account is not there (nothing was sent).
    bool noRowMatched = false;
    bool roleGone = false; // the plan's role is not there (nothing was sent)
    std::optional<AccountTables> layout;
};

// The plans of the editor's writes for the account layout a probe found (nullopt: not asked, or
// the probe failed; the table statements then). On a server whose mysql.user cannot be written,
// user entries get account statements: an account's save is sent only while the account exists,
// a role's (host '') only while the role exists. Db and host entries are always the tables' rows.
WritePlan savePlan(GrantTable table,
                   const QStringList &switchedOn,
                   const EntryIdentity &fields,
                   const std::optional<AccountTables> &layout);
WritePlan newUserPlan(const QString &host,
                      const QString &user,
                      const QString &password,
                      const std::optional<AccountTables> &layout);
WritePlan deletePlan(GrantTable table,
                     const EntryIdentity &entry,
                     const std::optional<AccountTables> &layout);

// Checks the plan's role or account, then sends its statements one after another until one
// fails, then the grant reload when the plan asks for it.
WriteOutcome applyWritePlan(mysql::Connection &c, const WritePlan &plan);

// The plan of a write, for the server's account layout (nullopt: not asked, or the probe failed).
using Planner = std::function<WritePlan(const std::optional<AccountTables> &)>;
// Asks for the account layout when `probe` is set, then applies the plan `plan` gives for it.
// With `reloadAfterTableWrite`, a server whose mysql.user cannot be written reloads its grants
// after the statements. The outcome carries the layout the probe found.
WriteOutcome
runWritePlan(mysql::Connection &c, bool probe, bool reloadAfterTableWrite, const Planner &plan);

struct ReloadOutcome
{
    bool ok = false;
    QString error;
};
// The server reloads its grant tables.
ReloadOutcome reloadGrantTables(mysql::Connection &c);

} // namespace veldry::manager::privileges
