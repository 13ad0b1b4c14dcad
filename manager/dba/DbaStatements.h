#pragma once

#include <QString>
#include <optional>

namespace veldry::manager::dba {

// The statements the DBA panel sends. Every name passes through dbQuoteIdentifier and every value
// through dbEscapeString; type and option texts are column-definition syntax and go as typed.
// Nothing here touches a server. Any thread.

enum class Maintenance { Analyze, Check, Repair, Optimize };

// "analyze table `db`.`table`" and its three siblings.
QString maintenanceStatement(Maintenance verb, const QString &database, const QString &table);
QString tableStatusStatement(const QString &database); // "show table status from `db`"
QString openTablesStatement(const QString &database); // "show open tables from `db`"
QString dropTableStatement(const QString &database, const QString &table);
// The server's own grant tables, which the panel will not drop: exact, case-sensitive names.
bool isProtectedTable(const QString &database, const QString &table);
// The new name is qualified with the same database: alone it would need a default database (and
// with one, the table would move into it).
QString
renameTableStatement(const QString &database, const QString &oldName, const QString &newName);

QString showCreateTableStatement(const QString &table); // with the database as default
QString showIndexStatement(const QString &table); // with the database as default
QString dropIndexStatement(const QString &index, const QString &table);
QString dropColumnStatement(const QString &database, const QString &table, const QString &column);

// "kill <id>"; nullopt when the id is not a thread number.
std::optional<QString> killStatement(const QString &threadId);

// A column as the add-column and change-column sheets describe it.
struct ColumnDefinition
{
    QString name;
    QString type;
    bool notNull = false;
    QString defaultValue; // empty: no default clause
    QString options; // extra attributes as typed
};

enum class ColumnPosition { End, AfterColumn, First };

QString addColumnStatement(const QString &database,
                           const QString &table,
                           const ColumnDefinition &column,
                           ColumnPosition position,
                           const QString &afterColumn = {});
// The options text the field definitions show for an auto-increment column ("AUTO INCREMENT") is
// sent as the keyword.
QString changeColumnStatement(const QString &database,
                              const QString &table,
                              const QString &currentName,
                              const ColumnDefinition &column);

// One row of the field definitions, as far as a rename needs it.
struct FieldDefinition
{
    QString name;
    QString type;
    QString null; // "NOT NULL" or "NULL"
    QString defaultValue;
    QString autoIncrement; // "AUTO INCREMENT" or empty
};

// A rename through "change column", rebuilding the definition from the field definitions (for
// servers without "rename column").
QString renameColumnByChangeStatement(const QString &database,
                                      const QString &table,
                                      const FieldDefinition &field,
                                      const QString &newName);
// "alter table `db`.`t` rename column `old` to `new`": keeps every attribute of the column.
QString renameColumnStatement(const QString &database,
                              const QString &table,
                              const QString &oldName,
                              const QString &newName);
// Whether a server of this version() text knows "rename column" (MariaDB 10.5.2, MySQL 8.0).
bool serverHasRenameColumn(const QString &versionText);

} // namespace veldry::manager::dba
