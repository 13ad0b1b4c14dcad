#pragma once

#include <QString>

// Statements the tools send as they stand or with one quoted name. Stateless, any thread.
namespace veldry::manager::db {

QString showDatabasesStatement();
QString showTablesStatement();
// "create database `name`", the name quoted.
QString createDatabaseStatement(const QString &name);

QString startTransactionStatement();
QString commitStatement();
QString rollbackStatement();
QString showWarningsStatement();

} // namespace veldry::manager::db
