#include "TableQueries.h"

#include "MySQLAdmin.h"

namespace veldry::manager::db {

namespace {
QString qualified(const QString &database, const QString &table)
{
    return MySQLAdmin::dbQualifiedName(database, table);
}
} // namespace

QString pageQuery(const QString &database, const QString &table, int offset, int pageSize)
{
    return QStringLiteral("select * from ") + qualified(database, table)
           + QStringLiteral(" limit %1,%2").arg(offset).arg(pageSize);
}

QString countQuery(const QString &database, const QString &table)
{
    return QStringLiteral("select count(*) from ") + qualified(database, table);
}

QString describeQuery(const QString &database, const QString &table)
{
    return QStringLiteral("desc ") + qualified(database, table);
}

QString firstRowQuery(const QString &database, const QString &table)
{
    return QStringLiteral("select * from ") + qualified(database, table) + QStringLiteral(" limit 1");
}

QString namedFirstRowQuery(const QString &database, const QString &table, const QStringList &fields)
{
    QStringList names;
    for (const QString &field : fields)
        names.append(MySQLAdmin::dbQuoteIdentifier(field));
    return QStringLiteral("select ") + names.join(QStringLiteral(", ")) + QStringLiteral(" from ")
        + qualified(database, table) + QStringLiteral(" limit 1");
}

QString showColumnsQuery(const QString &database, const QString &table)
{
    return QStringLiteral("show columns from ") + qualified(database, table);
}

QString rangeText(int offset, int pageSize)
{
    return QStringLiteral("%1-%2").arg(offset).arg(qint64(offset) + pageSize);
}

} // namespace veldry::manager::db
