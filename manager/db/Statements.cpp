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

} // namespace veldry::manager::db
