#pragma once

#include <QString>
#include <QStringList>

namespace veldry::manager::db {

// The statements that read a table's rows and fields. Names pass through dbQuoteIdentifier; nothing here
// touches a server. Any thread.

// "select * from `db`.`table` limit offset,size": one page of rows.
QString pageQuery(const QString &database, const QString &table, int offset, int pageSize);
// "select count(*) from `db`.`table`"
QString countQuery(const QString &database, const QString &table);
// "desc `db`.`table`": the field names in their first column.
QString describeQuery(const QString &database, const QString &table);
// "select * from `db`.`table` limit 1": read only for its field descriptions.
QString firstRowQuery(const QString &database, const QString &table);
// "select `a`, `b` from `db`.`table` limit 1": the field descriptions of columns a "select *"
// leaves out (invisible ones), which a select naming them includes.
QString namedFirstRowQuery(const QString &database, const QString &table, const QStringList &fields);
// "show columns from `db`.`table`"
QString showColumnsQuery(const QString &database, const QString &table);

// The range text of a page: "start-start+size", whether or not the page is full.
QString rangeText(int offset, int pageSize);

} // namespace veldry::manager::db
