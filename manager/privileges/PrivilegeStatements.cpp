/*
 * Turns grant table entries, privilege lists and account names into the SQL text of the privilege
 * editor; nothing here runs a statement. One path edits the mysql.db, mysql.host and mysql.user
 * rows directly, the other speaks GRANT, REVOKE, CREATE USER and DROP for accounts and roles. Both
 * draw on the same static privilege lists, which tie a column name to its check box and its grant
 * name. The save and detail lists hold the same privileges in different orders, so results must be
 * read with the list that built the query.
 */
#include "PrivilegeStatements.h"

#include "db/MySQLAdmin.h"

namespace veldry::manager::privileges {

namespace {

// Escapes the content only; the surrounding single quotes are part of the fragments at each place
// of use, so a value placed without them would break the statement.
QString q(const QString &value)
{
    return MySQLAdmin::dbEscapeString(value);
}

// Derives two of the three names from one stem: "Select" gives the column Select_priv and the
// check box name Select. The grant name is passed separately because it can differ, as with Grant
// and GRANT OPTION.
Privilege priv(const char *name, const char *grantName)
{
    return Privilege { QString::fromLatin1(name) + QStringLiteral("_priv"),
                       QString::fromLatin1(name), QString::fromLatin1(grantName) };
}

// The ten privileges that the db and host tables share. A static local is built once, on first
// use, so the returned reference stays valid for the rest of the program.
const std::vector<Privilege> &saved10()
{
    static const std::vector<Privilege> list {
        priv("Alter", "ALTER"),        priv("Create", "CREATE"),
        priv("Delete", "DELETE"),      priv("Drop", "DROP"),
        priv("Grant", "GRANT OPTION"), priv("Index", "INDEX"),
        priv("Insert", "INSERT"),      priv("Select", "SELECT"),
        priv("Update", "UPDATE"),      priv("References", "REFERENCES")
    };
    return list;
}

const std::vector<Privilege> &saved14()
{
    // Extends a copy of the shared ten with the four server-wide privileges, which only the user
    // table gets here. Changing the shared list therefore changes this one as well.
    static const std::vector<Privilege> list = [] {
        std::vector<Privilege> l = saved10();
        l.push_back(priv("File", "FILE"));
        l.push_back(priv("Process", "PROCESS"));
        l.push_back(priv("Reload", "RELOAD"));
        l.push_back(priv("Shutdown", "SHUTDOWN"));
        return l;
    }();
    return list;
}

// Must hold the same privileges as saved10(), only in another order. One that stood in the save
// list alone would be written as 'N' without its present value ever being read.
const std::vector<Privilege> &detail10()
{
    static const std::vector<Privilege> list {
        priv("Select", "SELECT"),      priv("Insert", "INSERT"),         priv("Update", "UPDATE"),
        priv("Delete", "DELETE"),      priv("Create", "CREATE"),         priv("Drop", "DROP"),
        priv("Grant", "GRANT OPTION"), priv("References", "REFERENCES"), priv("Index", "INDEX"),
        priv("Alter", "ALTER")
    };
    return list;
}

const std::vector<Privilege> &detail14()
{
    static const std::vector<Privilege> list {
        priv("Select", "SELECT"), priv("Insert", "INSERT"),      priv("Update", "UPDATE"),
        priv("Delete", "DELETE"), priv("Create", "CREATE"),      priv("Drop", "DROP"),
        priv("Reload", "RELOAD"), priv("Shutdown", "SHUTDOWN"),  priv("Process", "PROCESS"),
        priv("File", "FILE"),     priv("Grant", "GRANT OPTION"), priv("References", "REFERENCES"),
        priv("Index", "INDEX"),   priv("Alter", "ALTER")
    };
    return list;
}

// User leaves the switch for the final return, so every path returns a value while the switch
// still names each table; the other switches over GrantTable follow the same pattern.
QString tableName(GrantTable table)
{
    switch (table) {
    case GrantTable::Db:
        return QStringLiteral("mysql.db");
    case GrantTable::Host:
        return QStringLiteral("mysql.host");
    case GrantTable::User:
        break;
    }
    return QStringLiteral("mysql.user");
}

// Joins the columns in list order, for example "Select_priv, Insert_priv, Update_priv", so the
// position of a privilege in the list is also its position among the privilege columns of the
// result.
QString columnList(const std::vector<Privilege> &privileges)
{
    QStringList columns;
    for (const Privilege &p : privileges)
        columns << p.column;
    return columns.join(QStringLiteral(", "));
}

} // namespace

const std::vector<Privilege> &savedPrivileges(GrantTable table)
{
    return table == GrantTable::User ? saved14() : saved10();
}

const std::vector<Privilege> &detailPrivileges(GrantTable table)
{
    return table == GrantTable::User ? detail14() : detail10();
}

QString listKind(GrantTable table)
{
    return controlPrefix(table);
}

QString controlPrefix(GrantTable table)
{
    switch (table) {
    case GrantTable::Db:
        return QStringLiteral("db");
    case GrantTable::Host:
        return QStringLiteral("host");
    case GrantTable::User:
        break;
    }
    return QStringLiteral("user");
}

QString listStatement(GrantTable table)
{
    switch (table) {
    case GrantTable::Db:
        return QStringLiteral("select host, db, user from mysql.db");
    case GrantTable::Host:
        return QStringLiteral("select host, db from mysql.host");
    case GrantTable::User:
        break;
    }
    return QStringLiteral("select host, user from mysql.user");
}

// Also the index of the first privilege column in a detail row: for the db table columns 0 to 2
// are host, db and user, and column 3 is Select_priv. It must change together with the select
// lists in detailStatement().
int detailIdentityColumns(GrantTable table)
{
    return table == GrantTable::Host ? 2 : 3;
}

QString detailStatement(GrantTable table, const EntryIdentity &entry)
{
    const QString privileges = columnList(detailPrivileges(table));
    switch (table) {
    case GrantTable::Db:
        return QStringLiteral("select host, db, user, ") + privileges
            + QStringLiteral(" from mysql.db where host='") + q(entry.host)
            + QStringLiteral("' and db='") + q(entry.db) + QStringLiteral("' and user='")
            + q(entry.user) + u'\'';
    case GrantTable::Host:
        return QStringLiteral("select host, db, ") + privileges
            + QStringLiteral(" from mysql.host where host='") + q(entry.host)
            + QStringLiteral("' and db='") + q(entry.db) + u'\'';
    case GrantTable::User:
        break;
    }
    // The password read here is the stored value, the one updateStatement() later compares with to
    // find the row again.
    return QStringLiteral("select host, user, password, ") + privileges
        + QStringLiteral(" from mysql.user where host='") + q(entry.host)
        + QStringLiteral("' and user='") + q(entry.user) + u'\'';
}

bool isGranted(QByteArrayView value)
{
    // The emptiness test comes first because front() needs at least one byte. The comparison is
    // exact: "Y" counts as granted, while "y", "N" and an empty value do not.
    return !value.isEmpty() && value.front() == 'Y';
}

QString updateStatement(GrantTable table, const QStringList &switchedOn, const EntryIdentity &entry)
{
    // Unchecked is 'N': the columns are enum('N','Y'), and a strict server refuses the whole
    // update for an empty string while a lenient one stores an invalid value.
    QString sql = QStringLiteral("update ") + tableName(table) + QStringLiteral(" set ");
    bool first = true;
    // Walks the whole save list rather than the switched-on columns, so each save writes all
    // privileges of the table. Names in switchedOn that are not in the list have no effect.
    for (const Privilege &p : savedPrivileges(table)) {
        if (!first)
            sql += QStringLiteral(", ");
        first = false;
        // The blank after each value also separates the last assignment from the "where" that
        // follows. With only Alter_priv on, the text begins "Alter_priv='Y' , Create_priv='N' ,
        // Delete_priv='N' ".
        sql += p.column
            + (switchedOn.contains(p.column) ? QStringLiteral("='Y' ") : QStringLiteral("='N' "));
    }
    switch (table) {
    case GrantTable::Db:
        return sql + QStringLiteral("where Host='") + q(entry.host) + QStringLiteral("' and Db='")
            + q(entry.db) + QStringLiteral("' and User='") + q(entry.user) + u'\'';
    case GrantTable::Host:
        return sql + QStringLiteral("where Host='") + q(entry.host) + QStringLiteral("' and Db='")
            + q(entry.db) + u'\'';
    case GrantTable::User:
        break;
    }
    // The stored password is compared as it was read, without password(). If it has been changed
    // since, no row matches and the update writes nothing, which rowsMatched() can tell from a
    // save that merely changed no value.
    return sql + QStringLiteral("where Host='") + q(entry.host) + QStringLiteral("' and Password='")
        + q(entry.password) + QStringLiteral("' and User='") + q(entry.user) + u'\'';
}

namespace {

// Host names as the server's own statements store them: in lower case. The classic tables compare
// Host in binary while the server matches logins without regard to case, so "LOCALHOST" would be
// a second row for the logins of 'localhost', with a password and privileges of its own.
QString storedHost(const QString &host)
{
    // Folds the case before escaping, so the escape sequences themselves are not altered. Only the
    // inserts use this; updates and deletes must address a host exactly as its row stores it.
    return q(host.toLower());
}

} // namespace

QString insertDbStatement(const QString &host, const QString &db, const QString &user)
{
    // Names no privilege column, so a new row starts with the table's defaults and gets its
    // privileges from a later update.
    return QStringLiteral("insert into mysql.db (host, db, user) values ('") + storedHost(host)
        + QStringLiteral("', '") + q(db) + QStringLiteral("', '") + q(user) + QStringLiteral("')");
}

QString insertUserStatement(const QString &host, const QString &user, const QString &password)
{
    // The password goes in as clear text and the server's password() hashes it, unlike the where
    // clause of updateStatement(), which takes the hash already stored.
    return QStringLiteral("insert into mysql.user (host, user, password) values ('")
        + storedHost(host) + QStringLiteral("', '") + q(user) + QStringLiteral("', password('")
        + q(password) + QStringLiteral("'))");
}

QString insertHostStatement(const QString &host, const QString &db)
{
    return QStringLiteral("insert into mysql.host (host, db) values ('") + storedHost(host)
        + QStringLiteral("', '") + q(db) + QStringLiteral("')");
}

QString deleteStatement(GrantTable table, const EntryIdentity &entry)
{
    switch (table) {
    case GrantTable::Db:
        return QStringLiteral("Delete from mysql.db where host='") + q(entry.host)
            + QStringLiteral("' and db='") + q(entry.db) + QStringLiteral("' and user='")
            + q(entry.user) + u'\'';
    case GrantTable::Host:
        return QStringLiteral("Delete from mysql.host where host='") + q(entry.host)
            + QStringLiteral("' and db='") + q(entry.db) + u'\'';
    case GrantTable::User:
        break;
    }
    // Unlike the update, this does not compare the password, so the row is deleted even when its
    // password has changed since it was read.
    return QStringLiteral("Delete from mysql.user where host='") + q(entry.host)
        + QStringLiteral("' and user='") + q(entry.user) + u'\'';
}

QString userListWithRolesStatement()
{
    // Host and user keep the positions they have in listStatement(), with is_role added as the
    // third column.
    return QStringLiteral("select host, user, is_role from mysql.user");
}

QString accountName(const QString &user, const QString &host)
{
    // User and host are quoted separately, giving 'joe'@'%' for joe and %. Quoting them as one
    // string would make the @ part of the user name.
    return u'\'' + q(user) + QStringLiteral("'@'") + q(host) + u'\'';
}

namespace {

// The grantee must arrive already quoted, which lets accounts and roles share this code. An empty
// list gives an empty string, since GRANT without a privilege is not valid SQL.
QString grantTo(const QStringList &grantNames, const QString &grantee)
{
    if (grantNames.isEmpty())
        return {};
    return QStringLiteral("GRANT ") + grantNames.join(QStringLiteral(", "))
        + QStringLiteral(" ON *.* TO ") + grantee;
}

QString revokeFrom(const QStringList &grantNames, const QString &grantee)
{
    if (grantNames.isEmpty())
        return {};
    return QStringLiteral("REVOKE ") + grantNames.join(QStringLiteral(", "))
        + QStringLiteral(" ON *.* FROM ") + grantee;
}

QStringList saveStatements(const QStringList &switchedOn, const QString &grantee)
{
    QStringList granted, revoked;
    // Tests by column name but collects grant names. With only Select_priv on, the result is
    // "GRANT SELECT ON *.* TO ..." followed by one REVOKE of the other thirteen; with all on or
    // all off, a single statement remains.
    for (const Privilege &p : savedPrivileges(GrantTable::User))
        (switchedOn.contains(p.column) ? granted : revoked) << p.grantName;
    QStringList statements;
    if (const QString grant = grantTo(granted, grantee); !grant.isEmpty())
        statements << grant;
    if (const QString revoke = revokeFrom(revoked, grantee); !revoke.isEmpty())
        statements << revoke;
    return statements;
}

} // namespace

QString grantStatement(const QStringList &grantNames, const QString &user, const QString &host)
{
    return grantTo(grantNames, accountName(user, host));
}

QString revokeStatement(const QStringList &grantNames, const QString &user, const QString &host)
{
    return revokeFrom(grantNames, accountName(user, host));
}

QString createUserStatement(const QString &user, const QString &host, const QString &password)
{
    return QStringLiteral("CREATE USER ") + accountName(user, host)
        + QStringLiteral(" IDENTIFIED BY '") + q(password) + u'\'';
}

QString dropUserStatement(const QString &user, const QString &host)
{
    return QStringLiteral("DROP USER ") + accountName(user, host);
}

QString accountGrantsStatement(const QString &user, const QString &host)
{
    return QStringLiteral("SHOW GRANTS FOR ") + accountName(user, host);
}

QStringList
accountSaveStatements(const QStringList &switchedOn, const QString &user, const QString &host)
{
    return saveStatements(switchedOn, accountName(user, host));
}

QStringList roleSaveStatements(const QStringList &switchedOn, const QString &role)
{
    // A role is quoted as an identifier, not as 'name'@'host', because adding a host would address
    // an account instead.
    return saveStatements(switchedOn, MySQLAdmin::dbQuoteIdentifier(role));
}

QString dropRoleStatement(const QString &role)
{
    return QStringLiteral("DROP ROLE ") + MySQLAdmin::dbQuoteIdentifier(role);
}

QString roleExistsStatement(const QString &role)
{
    // Here the role name is compared as a column value, so it is escaped as a string and not
    // quoted as an identifier as in the other role statements.
    return QStringLiteral("select count(*) from mysql.user where host='' and user='") + q(role)
        + QStringLiteral("' and is_role='Y'");
}

std::optional<quint64> rowsMatched(QByteArrayView info)
{
    // The words follow the server's message language, the numbers their order: the first number
    // is the count of matched rows.
    qsizetype i = 0;
    // The bounds test must stand before the access, so that a text without digits, or an empty
    // one, ends at size() and gives nullopt below.
    while (i < info.size() && (info[i] < '0' || info[i] > '9'))
        ++i;
    if (i == info.size())
        return std::nullopt;
    quint64 n = 0;
    // Stops at the first character that is not a digit: "Rows matched: 12  Changed: 3" goes
    // through 1 to 12 and ends at the blank, so the later counts are not read.
    for (; i < info.size() && info[i] >= '0' && info[i] <= '9'; ++i)
        n = n * 10 + quint64(info[i] - '0');
    return n;
}

} // namespace veldry::manager::privileges
