/*
 * Builds the SQL text for granting to, creating, finding and dropping an account, and the wording
 * that reports a kept password. Nothing is sent from here; the caller chooses which statements to
 * run and in what order. The grant, create and drop statements all take the account from
 * account(), so they name the same user and host.
 */
#include "GrantStatements.h"

#include "db/MySQLAdmin.h"

namespace veldry::manager::create {

namespace {

QString literal(const QString &value)
{
    return u'\'' + MySQLAdmin::dbEscapeString(value) + u'\'';
}

QString levelPart(const QString &part)
{
    // A lone star must stay bare to act as the wildcard; quoted, it would be an ordinary name.
    return part == QLatin1String("*") ? part : MySQLAdmin::dbQuoteIdentifier(part);
}

// GRANT reads the database of a database-wide level ("db.*") as a LIKE pattern, in which "_" and
// "%" match other characters and a backslash escapes the next one; a named database has to match
// only itself. Where a table is named the server takes the database as it is.
QString databaseOnly(const QString &name)
{
    QString escaped;
    escaped.reserve(name.size());
    // "shop_1" becomes "shop\_1" before quoting; without the backslash a grant on it would also
    // cover a database named "shopA1".
    for (const QChar ch : name) {
        if (ch == u'\\' || ch == u'_' || ch == u'%')
            escaped += u'\\';
        escaped += ch;
    }
    return MySQLAdmin::dbQuoteIdentifier(escaped);
}

QString account(const AccountGrant &grant, const QString &host)
{
    return literal(grant.user) + u'@' + literal(host);
}

} // namespace

QString privilegeWords(const QString &privilegeItem)
{
    if (privilegeItem == QLatin1String("Administrator"))
        return QStringLiteral("grant all privileges on ");
    if (privilegeItem == QLatin1String("User"))
        return QStringLiteral("grant select, insert, update, delete on ");
    // Any item other than the two above gets read access only.
    return QStringLiteral("grant select on ");
}

bool grantsGrantOption(const QString &privilegeItem)
{
    return privilegeItem == QLatin1String("Administrator");
}

QString privilegeLevel(const QString &level)
{
    // Only the first point separates: "shop.orders" is quoted as two names, and "a.b.c" as "a" and
    // "b.c". "*.*" skips the pattern branch below and keeps both stars bare.
    const qsizetype point = level.indexOf(u'.');
    if (point < 0)
        return levelPart(level);
    const QString database = level.left(point);
    const QString rest = level.mid(point + 1);
    if (rest == QLatin1String("*") && database != QLatin1String("*"))
        return databaseOnly(database) + QStringLiteral(".*");
    return levelPart(database) + u'.' + levelPart(rest);
}

QString grantStatement(const AccountGrant &grant, const QString &host)
{
    QString sql = privilegeWords(grant.privilegeItem) + privilegeLevel(grant.level)
        + QStringLiteral(" to ") + account(grant, host) + u' ';
    // Clearing the password in a copy of the grant is how CreateUserController gets the statement
    // without this clause.
    if (!grant.password.isEmpty())
        sql += QStringLiteral("identified by ") + literal(grant.password) + u' ';
    if (grantsGrantOption(grant.privilegeItem))
        sql += QStringLiteral("with grant option");
    return sql;
}

QString createAccountStatement(const AccountGrant &grant, const QString &host)
{
    QString sql = QStringLiteral("CREATE USER ") + account(grant, host);
    if (!grant.password.isEmpty())
        sql += QStringLiteral(" IDENTIFIED BY ") + literal(grant.password);
    return sql;
}

QString accountExistsStatement(const AccountGrant &grant, const QString &host)
{
    // The host is lowered to match the form the server stores: "Web1" is looked up as "web1".
    return QStringLiteral("select count(*) from mysql.user where user=") + literal(grant.user)
        + QStringLiteral(" and host=lower(") + literal(host) + u')';
}

QString accountName(const AccountGrant &grant, const QString &host)
{
    // For display only: nothing is escaped here, so statements must use account() instead.
    return u'\'' + grant.user + QStringLiteral("'@'") + host + u'\'';
}

QString keptPasswordText(const QStringList &accounts)
{
    // The caller passes one or two accounts and skips the call when there are none.
    if (accounts.size() == 1)
        return QStringLiteral("The account %1 existed already; its password was left unchanged.")
            .arg(accounts.front());
    return QStringLiteral("The accounts %1 existed already; their passwords were left unchanged.")
        .arg(accounts.join(QStringLiteral(" and ")));
}

QString dropAccountStatement(const AccountGrant &grant, const QString &host)
{
    return QStringLiteral("DROP USER ") + account(grant, host);
}

} // namespace veldry::manager::create
