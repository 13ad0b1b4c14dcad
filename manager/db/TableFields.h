#pragma once

#include "mysql/MysqlTypes.h"
#include "ResultGrid.h"

#include <QString>
#include <optional>
#include <vector>

namespace veldry::mysql {
class Connection;
}

namespace veldry::manager::db {

// What the field definitions of a table are built from (fieldDefinitionsFrom): the field
// descriptions of every column and the rows of "show columns from".
struct TableFields
{
    std::vector<mysql::Field> fields;
    ResultGrid showColumns;
};

// Reads them on `c`, which the caller opened with `database` as default database: the field
// descriptions of "select * ... limit 1", then "show columns from", and, for the columns the
// first left out (invisible ones), the descriptions of a select naming them. Each result is
// released before the next statement. nullopt when the first two fail; without the third the
// left-out columns are described from "show columns" alone. Blocks; the connection's thread.
std::optional<TableFields>
readTableFields(mysql::Connection &c, const QString &database, const QString &table);

// The field-definitions grid (fieldDefinitionsFrom) of what readTableFields reads; nullopt when
// that fails. Blocks; the connection's thread.
std::optional<ResultGrid>
readFieldGrid(mysql::Connection &c, const QString &database, const QString &table);

} // namespace veldry::manager::db
