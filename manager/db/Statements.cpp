/*
 * Builds SQL text and sends none of it; callers run the returned string themselves. Statements
 * without a name come back as fixed literals. A name goes through dbQuoteIdentifier where SQL
 * expects an identifier, and through dbEscapeString where it is compared as a string value.
 */
#include "Statements.h"

#include "MySQLAdmin.h"

namespace veldry::manager::db {

QString showDatabasesStatement()
{
    return QStringLiteral("show databases");
}

QString showTablesStatement()
{
    return QStringLiteral("show tables");
}

QString createDatabaseStatement(const QString &name)
{
    return QStringLiteral("create database ") + MySQLAdmin::dbQuoteIdentifier(name);
}

QString backupTablesStatement(const QString &database)
{
    // An empty name selects by exclusion, and the mysql database is not in that list, so its
    // tables are returned too.
    QString statement = QStringLiteral("select table_name from information_schema.tables where ");
    if (database.isEmpty())
        statement += QStringLiteral(
            "table_schema not in ('information_schema', 'performance_schema', 'sys')");
    else
        statement += QStringLiteral("table_schema = '") + MySQLAdmin::dbEscapeString(database)
            + u'\'';
    return statement;
}

QString startTransactionStatement()
{
    return QStringLiteral("start transaction");
}

QString commitStatement()
{
    return QStringLiteral("commit");
}

QString rollbackStatement()
{
    return QStringLiteral("rollback");
}

QString showWarningsStatement()
{
    return QStringLiteral("show warnings");
}

QString transactionalTableStatement(const QString &database, const QString &table)
{
    // A view has a null engine, so the join drops it; count(*) without grouping still gives its
    // one row, holding 0.
    return QStringLiteral("select count(*) from information_schema.tables t join "
                          "information_schema.engines e on e.engine = t.engine where "
                          "e.transactions = 'YES' and t.table_schema = '")
        + MySQLAdmin::dbEscapeString(database) + QStringLiteral("' and t.table_name = '")
        + MySQLAdmin::dbEscapeString(table) + u'\'';
}

} // namespace veldry::manager::db
