/*
 * Makes text and names fit to stand in a statement: values are escaped as UTF-8 bytes, and names
 * are quoted part by part.
 */
#include "MySQLAdmin.h"

#include "mysql/Connection.h"

namespace veldry::manager {

QString MySQLAdmin::dbEscapeString(const QString &value)
{
    return QString::fromUtf8(mysql::Connection::escapeString(value.toUtf8()));
}

QString MySQLAdmin::dbQuoteIdentifier(const QString &name)
{
    QString quoted = name;
    // Doubled before the outer pair is added: a`b becomes `a``b`.
    quoted.replace(u'`', QStringLiteral("``"));
    return u'`' + quoted + u'`';
}

QString MySQLAdmin::dbQualifiedName(const QString &database, const QString &table)
{
    return dbQuoteIdentifier(database) + u'.' + dbQuoteIdentifier(table);
}

} // namespace veldry::manager
