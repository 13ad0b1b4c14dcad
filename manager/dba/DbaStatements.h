#pragma once

#include "db/ColumnCatalogue.h"

#include <QString>
#include <optional>

namespace veldry::manager::dba {

// The column catalogue's types and readers, as the panel's statements use them.
using db::ColumnDefault;
using db::columnDefaultFrom;
using db::isGeneratedExtra;
using db::isInvisibleExtra;
using db::keptColumnOptions;
using db::KeptAttributes;
using db::serverHasRenameColumn;
using db::serverQuotesLiteralDefaults;

// The statements the DBA panel sends. Every name passes through dbQuoteIdentifier and every value
// through dbEscapeString; type and option texts are column-definition syntax and go as typed.
// Nothing here touches a server. Any thread.

// The server information views: "show processlist", "show status", "show variables".
QString processListStatement();
QString serverStatusStatement();
QString serverVariablesStatement();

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
    // The default is SQL ("current_timestamp()"), not a value to quote.
    bool defaultIsExpression = false;
    // Not shown by the sheets: taken from the column a change sheet opened for.
    KeptAttributes kept = {};
    bool operator==(const ColumnDefinition &) const = default;
};

// The options text with the words the field definitions show, "AUTO INCREMENT" (in any case),
// replaced by the keyword AUTO_INCREMENT, except inside quotes.
QString withAutoIncrementKeyword(const QString &options);

enum class ColumnPosition { End, AfterColumn, First };

QString addColumnStatement(const QString &database,
                           const QString &table,
                           const ColumnDefinition &column,
                           ColumnPosition position,
                           const QString &afterColumn = {});
// In both, "AUTO INCREMENT" in the options is sent as the keyword AUTO_INCREMENT. A change also
// states the kept attributes: the character set and collation after a text type that names none of
// its own, INVISIBLE unless the options say it, and the CHECK clause last. A generated column, or
// a CHECK under a new name, cannot be kept this way: see columnChangeRefusal.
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
    bool defaultIsExpression = false;
    QString keptOptions = {}; // column-definition syntax: see keptColumnOptions
    KeptAttributes kept = {};
};

// Why a change of column `currentName` to `column` cannot be sent without losing what `kept`
// describes (a generated column; a CHECK clause that names the column, under a new name); empty
// when it can.
QString
columnChangeRefusal(const QString &currentName, const QString &newName, const KeptAttributes &kept);
// Whether a column type keeps a character set and collation ("varchar(20)", "text", "enum(...)").
bool isTextType(const QString &type);
// A rename through "change column", rebuilding the definition from the field definitions and the
// kept attributes (for servers without "rename column"); check columnChangeRefusal first.
QString renameColumnByChangeStatement(const QString &database,
                                      const QString &table,
                                      const FieldDefinition &field,
                                      const QString &newName);
// "alter table `db`.`t` rename column `old` to `new`": keeps every attribute of the column.
QString renameColumnStatement(const QString &database,
                              const QString &table,
                              const QString &oldName,
                              const QString &newName);

// What a change or a rename of a column sends, decided before anything goes to the server.
struct ColumnChangePlan
{
    QString refusal; // why the column cannot be rebuilt this way (see columnChangeRefusal)
    QString change; // the "change column" statement; empty when refused
    QString rename; // "rename column", when only the name changes
    bool nameOnly = false;

    // What a server of `version` is sent: "rename column" where there is one and the server knows
    // it, else the change. Empty when nothing may go; *refusedByVersion then says so.
    QString statementFor(const QString &version, bool *refusedByVersion) const;
};
// A change sheet's column `currentName`, opened as `before` and confirmed as `after` (its kept
// attributes already taken from `before`).
ColumnChangePlan planColumnChange(const QString &database,
                                  const QString &table,
                                  const QString &currentName,
                                  const ColumnDefinition &before,
                                  const ColumnDefinition &after);
// A rename typed in the browser; without the field's definition the column cannot be rebuilt by
// a change, and only "rename column" can go.
ColumnChangePlan planColumnRename(const QString &database,
                                  const QString &table,
                                  const QString &oldName,
                                  const QString &newName,
                                  const std::optional<FieldDefinition> &field);

} // namespace veldry::manager::dba
