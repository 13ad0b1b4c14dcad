#pragma once

#include <QString>
#include <QStringList>

namespace veldry::manager::create {

// The statements of the create-user window. Names go through dbQuoteIdentifier, the account, host
// and password through dbEscapeString inside single quotes. Nothing here touches a server. Any
// thread.

struct AccountGrant
{
    QString privilegeItem; // the title chosen in accessPrivilegeSelection
    QString level; // "db.table", "db.*", "*.*", "db" or "*", as typed
    QString user; // empty: the anonymous account
    QString password; // empty: no password part
};

// "Administrator" gets all privileges and the grant option, "User" reading and writing rows, any
// other item reading only.
QString privilegeWords(const QString &privilegeItem);
bool grantsGrantOption(const QString &privilegeItem);

// The level split at its first point; each part but "*" quoted, the point kept. The database of a
// database-wide level ("db.*") has its pattern characters "_", "%" and the backslash escaped, so
// that the grant covers exactly the named database.
QString privilegeLevel(const QString &level);

// "grant ... on level to 'user'@'host' [identified by 'password' ][with grant option]"
QString grantStatement(const AccountGrant &grant, const QString &host);

// "CREATE USER 'user'@'host'[ IDENTIFIED BY 'password']": where the server no longer makes the
// account when it is granted to, it has to exist before the grant. Without IF NOT EXISTS, so that
// the server itself tells, as it compares account names, whether the account was there already
// (the statement then fails with ER_CANNOT_USER and changes nothing).
QString createAccountStatement(const AccountGrant &grant, const QString &host);
// The server's error number of a CREATE USER for an account that exists.
constexpr unsigned AccountExistsError = 1396; // ER_CANNOT_USER
// "select count(*) from mysql.user where user='user' and host=lower('host')": whether the account
// is there, on servers where the grant itself makes it. The server folds the host of an account
// name to lower case before it looks the row up, and compares with the columns' collation, as
// this count does.
QString accountExistsStatement(const AccountGrant &grant, const QString &host);
// 'user'@'host', as the status line names an account.
QString accountName(const AccountGrant &grant, const QString &host);
// What the status line adds for accounts that were there already and kept their password.
QString keptPasswordText(const QStringList &accounts);
// "DROP USER 'user'@'host'": takes back an account made for a grant the server then refused.
QString dropAccountStatement(const AccountGrant &grant, const QString &host);

} // namespace veldry::manager::create
