/*
 * Collects a table's column metadata by running two or three statements in turn on one connection.
 * readTableFields gathers the raw pieces, and readFieldGrid turns them into the grid. A failed
 * required read ends the sequence at once, and its nullopt is passed up.
 */
#include "TableFields.h"

#include "FieldGrid.h"
#include "TableQueries.h"

#include "mysql/Connection.h"
#include "mysql/StoredResult.h"

namespace veldry::manager::db {

namespace {

// Only the column descriptions are kept, so a table without rows serves as well as a full one.
std::optional<std::vector<mysql::Field>> fieldsOf(mysql::Connection &c, const QString &statement)
{
    if (!c.query(statement.toUtf8()))
        return std::nullopt;
    auto result = c.storeResult();
    if (!result)
        return std::nullopt;
    return result->fields();
}

} // namespace

std::optional<TableFields>
readTableFields(mysql::Connection &c, const QString &database, const QString &table)
{
    TableFields read;
    auto fields = fieldsOf(c, firstRowQuery(database, table));
    if (!fields)
        return std::nullopt;
    read.fields = std::move(*fields);
    if (!c.query(showColumnsQuery(database, table).toUtf8()))
        return std::nullopt;
    auto shown = c.storeResult();
    if (!shown)
        return std::nullopt;
    read.showColumns = resultGridFrom(*shown);
    const QStringList missing = fieldsMissingFrom(read.fields, read.showColumns);
    if (!missing.isEmpty()) {
        // Optional step: a failure leaves the fields as they are. Found columns go at the end, so
        // with a hidden column h between a and b the fields run a, b, h, not in table order.
        if (auto named = fieldsOf(c, namedFirstRowQuery(database, table, missing))) {
            for (mysql::Field &f : *named)
                read.fields.push_back(std::move(f));
        }
    }
    return read;
}

std::optional<ResultGrid>
readFieldGrid(mysql::Connection &c, const QString &database, const QString &table)
{
    auto read = readTableFields(c, database, table);
    if (!read)
        return std::nullopt;
    return fieldDefinitionsFrom(read->fields, read->showColumns);
}

} // namespace veldry::manager::db
