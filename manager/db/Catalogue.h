#pragma once

#include "ColumnCatalogue.h"
#include "ResultGrid.h"

#include <QString>
#include <optional>
#include <vector>

namespace veldry::mysql {
class Connection;
}

namespace veldry::manager::db {

// One column of a table as information_schema describes it (texts as the server wrote them).
struct CatalogueColumn
{
    QString name;
    std::optional<QString> columnDefault; // nullopt: SQL NULL
    QString extra;
    QString type;
    QString comment;
    std::optional<QString> characterSet;
    std::optional<QString> collation;
    QString checkClause; // of a CHECK constraint kept with the column (MariaDB); empty without
};

struct TableCatalogue
{
    QString serverVersion; // version()
    std::vector<CatalogueColumn> columns; // in the table's order

    // The column named `name` as the field definitions name it; nullptr when there is none.
    const CatalogueColumn *column(const QString &name) const;
};

// Reads the catalogue of `database`.`table` on `c`: the rows of information_schema.COLUMNS, read
// by column name, and the column-level CHECK constraints. A server without a table of check
// constraints has no such constraints to lose: its columns have no clause. nullopt when the
// columns cannot be read. Blocks; the connection's thread.
std::optional<TableCatalogue>
readTableCatalogue(mysql::Connection &c, const QString &database, const QString &table);

// What the catalogue adds to a field's definition: its default as a value or an expression (the
// field-definitions grid only shows the default's text), and the attributes a change of the
// column would otherwise drop.
struct FieldCatalogue
{
    ColumnDefault defaultValue;
    QString keptOptions;
    KeptAttributes kept;
};
struct FieldDefinitions
{
    ResultGrid grid; // the field-definitions grid (FieldGrid.h)
    std::vector<FieldCatalogue> catalogue; // by row of `grid`
};

// The field definitions of `database`.`table` on `c`, which the caller opened with `database` as
// default database: the field flags of a one-row read, completed by "show columns" and the
// catalogue. Without the catalogue a field's default and kept options are what "show columns"
// says, read as older servers write it. nullopt when the fields cannot be read. Blocks; the
// connection's thread.
std::optional<FieldDefinitions>
readFieldDefinitions(mysql::Connection &c, const QString &database, const QString &table);

} // namespace veldry::manager::db
