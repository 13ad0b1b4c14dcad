#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace veldry::manager::privileges {

// The statements of the privilege editor, built from fixed fragments with every value passed
// through MySQLAdmin::dbEscapeString. Plain functions, any thread.

enum class GrantTable { Db, Host, User };

struct Privilege
{
    QString column; // "Select_priv"
    QString checkBox; // the name after the table's prefix: "Select" for dbPrivSelect
    QString grantName; // its name in GRANT and REVOKE: "SELECT", "GRANT OPTION"
};

// The table's privileges in the order in which a save writes them (Alter first, References tenth,
// then File, Process, Reload and Shutdown for accounts).
const std::vector<Privilege> &savedPrivileges(GrantTable table);
// The same privileges in the column order of the detail statement.
const std::vector<Privilege> &detailPrivileges(GrantTable table);

// "db", "host", "user".
QString listKind(GrantTable table);
// Prefix of the table's control names: "db", "host", "user".
QString controlPrefix(GrantTable table);

// The identity of one entry; which parts count depends on the table (db: host, db, user; host:
// host, db; user: host, user and, to address the row of a save, the stored password).
struct EntryIdentity
{
    QString host;
    QString db;
    QString user;
    QString password;
    bool role = false; // a MariaDB role (user table, host '')
};

QString listStatement(GrantTable table);
// The user grid's statement on a server whose mysql.user has the is_role column: host, user,
// is_role.
QString userListWithRolesStatement();
// Columns: the identity (db: host, db, user; host: host, db; user: host, user, password), then the
// privileges in detailPrivileges() order.
QString detailStatement(GrantTable table, const EntryIdentity &entry);
int detailIdentityColumns(GrantTable table);

// A value of a privilege column means "granted" when it begins with a capital Y.
bool isGranted(QByteArrayView value);

// "update mysql.<table> set Alter_priv='Y' , Create_priv='N' ... where ...": `switchedOn` lists
// the columns whose check box is on; every other privilege is written 'N'.
QString
updateStatement(GrantTable table, const QStringList &switchedOn, const EntryIdentity &entry);
QString insertDbStatement(const QString &host, const QString &db, const QString &user);
QString insertUserStatement(const QString &host, const QString &user, const QString &password);
QString insertHostStatement(const QString &host, const QString &db);
// Addressed by the key columns of the table's grid (db: host, db, user; host: host, db; user:
// host, user).
QString deleteStatement(GrantTable table, const EntryIdentity &entry);

// Account statements, for servers whose mysql.user cannot be written.
QString accountName(const QString &user, const QString &host); // 'user'@'host'
// "GRANT SELECT, INSERT ON *.* TO 'user'@'host"; empty when `privileges` is empty.
QString grantStatement(const QStringList &grantNames, const QString &user, const QString &host);
// "REVOKE ... ON *.* FROM 'user'@'host'"; empty when `privileges` is empty.
QString revokeStatement(const QStringList &grantNames, const QString &user, const QString &host);
QString createUserStatement(const QString &user, const QString &host, const QString &password);
QString dropUserStatement(const QString &user, const QString &host);
// "SHOW GRANTS FOR 'user'@'host'": whether the account is there, asked as a GRANT to that name
// would find it (the server folds the host to lower case and looks the account up as it always
// does). A server without NO_AUTO_CREATE_USER in its sql_mode makes an account that is gone
// again, without a password, when it is granted to, so a save asks this first on its connection.
QString accountGrantsStatement(const QString &user, const QString &host);
// The server's error number of accountGrantsStatement() for an account that does not exist.
constexpr unsigned NoSuchAccountError = 1141; // ER_NONEXISTING_GRANT
// The GRANT and REVOKE of an account save: the privileges of `switchedOn` granted, the others of
// the account table revoked; the empty ones left out.
QStringList
accountSaveStatements(const QStringList &switchedOn, const QString &user, const QString &host);

// The same for a MariaDB role. A role has host '' in mysql.user, and an account name with host ''
// means host '%' to the server, another account; a role is named alone, as an identifier. A name
// without a host still means the account name@'%' once no role has it, so roleExistsStatement()
// is asked on the same connection first.
QStringList roleSaveStatements(const QStringList &switchedOn, const QString &role);
QString dropRoleStatement(const QString &role);
// One count: 1 while the role exists.
QString roleExistsStatement(const QString &role);

// The number of rows an UPDATE matched, from the server's text about it ("Rows matched: 1
// Changed: 0 Warnings: 0"); nullopt when the text holds no number. Without the client flag
// CLIENT_FOUND_ROWS the affected-rows count is the number of rows changed, 0 for a save that
// changed nothing.
std::optional<quint64> rowsMatched(QByteArrayView info);

} // namespace veldry::manager::privileges
