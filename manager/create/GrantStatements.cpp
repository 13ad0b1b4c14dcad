#include "GrantStatements.h"

#include "shell/MySQLAdmin.h"

namespace veldry::manager::create {

namespace {

QString literal(const QString &value)
{
    return u'\'' + MySQLAdmin::dbEscapeString(value) + u'\'';
}

QString levelPart(const QString &part)
{
    return part == QLatin1String("*") ? part : MySQLAdmin::dbQuoteIdentifier(part);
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
    return QStringLiteral("grant select on ");
}

bool grantsGrantOption(const QString &privilegeItem)
{
    return privilegeItem == QLatin1String("Administrator");
}

QString privilegeLevel(const QString &level)
{
    const qsizetype point = level.indexOf(u'.');
    if (point < 0)
        return levelPart(level);
    return levelPart(level.left(point)) + u'.' + levelPart(level.mid(point + 1));
}

QString grantStatement(const AccountGrant &grant, const QString &host)
{
    QString sql = privilegeWords(grant.privilegeItem) + privilegeLevel(grant.level)
        + QStringLiteral(" to ") + account(grant, host) + u' ';
    if (!grant.password.isEmpty())
        sql += QStringLiteral("identified by ") + literal(grant.password) + u' ';
    if (grantsGrantOption(grant.privilegeItem))
        sql += QStringLiteral("with grant option");
    return sql;
}

QString createAccountStatement(const AccountGrant &grant, const QString &host)
{
    QString sql = QStringLiteral("CREATE USER IF NOT EXISTS ") + account(grant, host);
    if (!grant.password.isEmpty())
        sql += QStringLiteral(" IDENTIFIED BY ") + literal(grant.password);
    return sql;
}

QString dropAccountStatement(const AccountGrant &grant, const QString &host)
{
    return QStringLiteral("DROP USER ") + account(grant, host);
}

} // namespace veldry::manager::create
