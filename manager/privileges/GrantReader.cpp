/*
 * Reads entries and their privileges from the server's grant tables and carries out changes to
 * them on a connection the caller supplies. A change has two stages: a plan function picks the
 * statements from the probed table layout without contacting the server, then applyWritePlan()
 * runs them. runWritePlan() joins the stages, probing first if asked. When the layout is unknown,
 * the plans fall back to writing the tables directly. Failures are returned in the result's
 * fields.
 */
#include "GrantReader.h"

#include "mysql/Connection.h"

namespace veldry::manager::privileges {

namespace {

constexpr unsigned RefreshGrant = 1; // the client library's REFRESH_GRANT

// Runs a read: its whole result, or nullopt with `state` telling why.
std::optional<mysql::StoredResult>
storedRead(mysql::Connection &c, const QByteArray &sql, ReadState &state)
{
    if (!c.query(sql)) {
        state = ReadState::QueryFailed;
        return std::nullopt;
    }
    auto result = c.storeResult();
    // On success `state` is not touched, so it keeps the value the caller's result started with.
    if (!result)
        state = ReadState::NoResult;
    return result;
}

} // namespace

EntryList readEntries(mysql::Connection &c, GrantTable table)
{
    // The number of listed columns also locates the role flag: for the user table it is read from
    // index 2, just after the two shown.
    const int columnCount = table == GrantTable::Db ? 3 : 2;
    const bool isUser = table == GrantTable::User;
    EntryList o;
    if (table == GrantTable::Host) {
        // Asked on the same connection: without the table the grid stays empty and its buttons
        // off, rather than showing the server's complaint.
        o.layout = readAccountTables(c);
        if (o.layout && !o.layout->hostTable) {
            o.state = ReadState::NoHostTable;
            return o;
        }
    }
    // Roles are rows of mysql.user too; which rows they are is asked where the column that tells
    // is there.
    bool rolesKnown = false;
    if (isUser) {
        o.layout = readAccountTables(c);
        rolesKnown = o.layout && o.layout->roleColumn;
    }
    const QString sql = rolesKnown ? userListWithRolesStatement() : listStatement(table);
    auto result = storedRead(c, sql.toUtf8(), o.state);
    if (!result)
        return o;
    o.columns.resize(size_t(columnCount));
    mysql::StoredResult::Row row;
    while (result->fetch(row)) {
        // A row shorter than expected is padded with empty strings, so all columns keep the same
        // length and one row number fits them all.
        for (int i = 0; i < columnCount; ++i)
            o.columns[size_t(i)].append(i < row.columnCount() ? QString::fromUtf8(row.value(i))
                                                              : QString());
        // One flag is added for each user row, false when roles are unknown, so that roles lines
        // up with the columns.
        if (isUser)
            o.roles.append(rolesKnown && row.columnCount() > columnCount
                           && isGranted(row.value(columnCount)));
    }
    return o;
}

EntryDetail readDetail(mysql::Connection &c, GrantTable table, const EntryIdentity &entry)
{
    const int identityColumns = detailIdentityColumns(table);
    const int privilegeCount = int(detailPrivileges(table).size());
    EntryDetail o;
    auto result = storedRead(c, detailStatement(table, entry).toUtf8(), o.state);
    if (!result)
        return o;
    mysql::StoredResult::Row r;
    while (result->fetch(r)) {
        DetailRow d;
        for (int i = 0; i < identityColumns; ++i)
            d.identity << QString::fromUtf8(r.value(i));
        // Privileges follow the identity columns: with three of those, privilege 0 is read from
        // column 3. This depends on detailStatement() selecting in the order of
        // detailPrivileges(). A column the result lacks counts as not granted.
        for (int i = 0; i < privilegeCount; ++i) {
            const int column = identityColumns + i;
            d.granted.push_back(column < r.columnCount() && isGranted(r.value(column)));
        }
        o.rows.push_back(std::move(d));
    }
    return o;
}

WritePlan savePlan(GrantTable table,
                   const QStringList &switchedOn,
                   const EntryIdentity &fields,
                   const std::optional<AccountTables> &layout)
{
    // The table is updated directly unless the probe has shown that the user table cannot be
    // written.
    if (table != GrantTable::User || !layout || layout->writableUserTable) {
        WritePlan p { { updateStatement(table, switchedOn, fields) } };
        p.updatesEntry = true;
        return p;
    }
    if (!fields.role) {
        // updatesEntry stays false on this path, so a vanished account would not show up as zero
        // matched rows; the existence check asked for here takes that role.
        WritePlan p { accountSaveStatements(switchedOn, fields.user, fields.host) };
        p.accountMustExist = fields;
        return p;
    }
    WritePlan p { roleSaveStatements(switchedOn, fields.user) };
    p.roleMustExist = fields.user;
    return p;
}

WritePlan newUserPlan(const QString &host,
                      const QString &user,
                      const QString &password,
                      const std::optional<AccountTables> &layout)
{
    // Only a known layout with an unwritable user table leads to the account statement; an unknown
    // one gives the insert.
    if (layout && !layout->writableUserTable)
        return WritePlan { { createUserStatement(user, host, password) } };
    return WritePlan { { insertUserStatement(host, user, password) } };
}

WritePlan
deletePlan(GrantTable table, const EntryIdentity &entry, const std::optional<AccountTables> &layout)
{
    if (table != GrantTable::User || !layout || layout->writableUserTable)
        return WritePlan { { deleteStatement(table, entry) } };
    if (entry.role)
        return WritePlan { { dropRoleStatement(entry.user) } };
    return WritePlan { { dropUserStatement(entry.user, entry.host) } };
}

WriteOutcome applyWritePlan(mysql::Connection &c, const WritePlan &p)
{
    WriteOutcome o;
    // Reads the connection's current error text, so it has to be called before another query
    // replaces it.
    const auto failed = [&c, &o] {
        o.error = QString::fromUtf8(c.errorText());
        return o;
    };
    if (!p.roleMustExist.isEmpty()) {
        if (!c.query(roleExistsStatement(p.roleMustExist).toUtf8()))
            return failed();
        auto counted = c.storeResult();
        mysql::StoredResult::Row row;
        if (!counted)
            return failed();
        // A count of 0 is reported as roleGone without an error text, which keeps a vanished role
        // apart from a failed check.
        if (!counted->fetch(row) || row.value(0).toByteArray().toLongLong() < 1) {
            o.roleGone = true;
            return o;
        }
    }
    if (p.accountMustExist) {
        // The server may send the result's header before it finds the account missing: its
        // answer is complete only with the rows read.
        if (c.query(
                accountGrantsStatement(p.accountMustExist->user, p.accountMustExist->host).toUtf8())
            && c.fieldCount() > 0)
            c.storeResult();
        // This error is the expected answer for an account that is gone and is reported like an
        // update that matched nothing; other errors end the plan with their text.
        if (c.errorNumber() == NoSuchAccountError) {
            o.noRowMatched = true;
            return o;
        }
        if (c.errorNumber() != 0)
            return failed();
    }
    // The statements run in order and the first error ends the plan; nothing here undoes the ones
    // already made.
    for (const QString &statement : p.statements) {
        c.query(statement.toUtf8());
        if (c.errorNumber() != 0)
            return failed();
        // A pending result has to be read before the connection can take the next statement.
        if (c.fieldCount() > 0)
            c.storeResult();
        // Without CLIENT_FOUND_ROWS the affected rows are the changed ones, 0 for a save that
        // changed nothing; the server's text tells the matched ones.
        if (p.updatesEntry && rowsMatched(c.info()).value_or(1) == 0) {
            o.noRowMatched = true;
            return o;
        }
    }
    // Reached only when every statement went through; a failed reload still makes the outcome a
    // failure, although the statements were made.
    if (p.reloadGrants && !c.refresh(RefreshGrant))
        return failed();
    o.ok = true;
    return o;
}

WriteOutcome
runWritePlan(mysql::Connection &c, bool probe, bool reloadAfterTableWrite, const Planner &plan)
{
    std::optional<AccountTables> layout;
    // A failed probe leaves the classic statements, whose own error then tells.
    if (probe)
        layout = readAccountTables(c);
    WritePlan p = plan(layout);
    // A reload the plan already wants is kept. The caller's wish adds one only after a successful
    // probe that found the user table unwritable; without a probe it has no effect.
    p.reloadGrants
        = p.reloadGrants || (reloadAfterTableWrite && layout && !layout->writableUserTable);
    WriteOutcome o = applyWritePlan(c, p);
    // The layout is returned for failed writes too, so the caller can use what the probe found.
    o.layout = layout;
    return o;
}

ReloadOutcome reloadGrantTables(mysql::Connection &c)
{
    ReloadOutcome o;
    o.ok = c.refresh(RefreshGrant) && c.errorNumber() == 0;
    if (!o.ok)
        o.error = QString::fromUtf8(c.errorText());
    return o;
}

} // namespace veldry::manager::privileges
