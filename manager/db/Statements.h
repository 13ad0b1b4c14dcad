#pragma once

#include <QString>

// Statements the tools send as they stand or with one quoted name. Stateless, any thread.
namespace veldry::manager::db {

QString showDatabasesStatement();
QString showTablesStatement();
// "create database `name`", the name quoted.
QString createDatabaseStatement(const QString &name);

// The names of the tables of `database`, or of every database but the server's own
// (information_schema, performance_schema, sys) when it is empty.
QString backupTablesStatement(const QString &database);

QString startTransactionStatement();
QString commitStatement();
QString rollbackStatement();
QString showWarningsStatement();
// One row, one number: 1 when the engine of `database`.`table` has transactions (a base table of
// InnoDB, say), 0 otherwise (MyISAM, a view, a table that is not there).
QString transactionalTableStatement(const QString &database, const QString &table);

} // namespace veldry::manager::db
