#include "AccountTables.h"

#include "mysql/Connection.h"

namespace veldry::manager {

std::optional<AccountTables> readAccountTables(mysql::Connection &connection)
{
    // information_schema lists only what this account may see; an account that cannot see the
    // grant tables could not write them either, so "not there" is the honest answer for it.
    static const QByteArray statement = QByteArrayLiteral(
        "select"
        " (select count(*) from information_schema.TABLES t join information_schema.COLUMNS c"
        " on c.TABLE_SCHEMA = t.TABLE_SCHEMA and c.TABLE_NAME = t.TABLE_NAME"
        " where t.TABLE_SCHEMA = 'mysql' and t.TABLE_NAME = 'user'"
        " and t.TABLE_TYPE = 'BASE TABLE' and c.COLUMN_NAME = 'Password'),"
        " (select count(*) from information_schema.TABLES"
        " where TABLE_SCHEMA = 'mysql' and TABLE_NAME = 'host'),"
        " (select count(*) from information_schema.COLUMNS"
        " where TABLE_SCHEMA = 'mysql' and TABLE_NAME = 'user' and COLUMN_NAME = 'is_role')");
    if (!connection.query(statement))
        return std::nullopt;
    auto result = connection.storeResult();
    if (!result || result->fieldCount() < 3)
        return std::nullopt;
    mysql::StoredResult::Row row;
    if (!result->fetch(row))
        return std::nullopt;
    AccountTables tables;
    tables.writableUserTable = row.value(0).toByteArray().toLongLong() > 0;
    tables.hostTable = row.value(1).toByteArray().toLongLong() > 0;
    tables.roleColumn = row.value(2).toByteArray().toLongLong() > 0;
    return tables;
}

} // namespace veldry::manager
