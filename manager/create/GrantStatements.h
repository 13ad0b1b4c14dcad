#pragma once

#include <QString>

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

// The level split at its first point; each part but "*" quoted, the point kept.
QString privilegeLevel(const QString &level);

// "grant ... on level to 'user'@'host' [identified by 'password' ][with grant option]"
QString grantStatement(const AccountGrant &grant, const QString &host);

// "CREATE USER IF NOT EXISTS 'user'@'host'[ IDENTIFIED BY 'password']": where the server no longer
// makes the account when it is granted to, it has to exist before the grant.
QString createAccountStatement(const AccountGrant &grant, const QString &host);
// "DROP USER 'user'@'host'": takes back an account made for a grant the server then refused.
QString dropAccountStatement(const AccountGrant &grant, const QString &host);

} // namespace veldry::manager::create
