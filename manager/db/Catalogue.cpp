/*
 * Reads a table's column details over an open connection and joins them to the grid of field
 * definitions. Each statement's result becomes a ResultGrid, whose cells are addressed by column
 * first, then row. readFieldDefinitions builds its grid from the field flags and "show columns",
 * then looks up each row by name in what readTableCatalogue returned. Failure to read the fields
 * ends the read, whereas a missing catalogue only switches to the poorer answers of "show
 * columns".
 */
#include "Catalogue.h"

#include "FieldGrid.h"
#include "MySQLAdmin.h"
#include "ResultGrid.h"
#include "TableFields.h"
#include "mysql/Connection.h"
#include "mysql/StoredResult.h"

namespace veldry::manager::db {

namespace {

// nullopt stands for a refused statement as well as for one without a result set; callers cannot
// tell the two apart.
std::optional<ResultGrid> readGrid(mysql::Connection &c, const QString &statement)
{
    if (!c.query(statement.toUtf8()))
        return std::nullopt;
    auto result = c.storeResult();
    if (!result)
        return std::nullopt;
    return resultGridFrom(*result);
}

// "table_schema = '<db>' and table_name = '<table>'" under the given column names.
QString tableCondition(const QString &schemaColumn, const QString &database, const QString &table)
{
    // Only the two names are escaped; schemaColumn goes in as it is and has to be a fixed column
    // name. For "shop" and "item" this gives table_schema = 'shop' and table_name = 'item'.
    return schemaColumn + QStringLiteral(" = '") + MySQLAdmin::dbEscapeString(database)
        + QStringLiteral("' and table_name = '") + MySQLAdmin::dbEscapeString(table) + u'\'';
}

} // namespace

// The pointer leads into `columns`, so it is valid only while this catalogue lives and the vector
// is unchanged. Names are compared with their case.
const CatalogueColumn *TableCatalogue::column(const QString &name) const
{
    for (const CatalogueColumn &c : columns) {
        if (c.name == name)
            return &c;
    }
    return nullptr;
}

std::optional<TableCatalogue>
readTableCatalogue(mysql::Connection &c, const QString &database, const QString &table)
{
    // "show columns" writes a text default and an expression alike; the catalogue tells them
    // apart (on MariaDB it quotes the texts).
    const auto described = readGrid(
        c, QStringLiteral("select version() as server_version, column_name as name, "
                          "column_default as column_default, extra as extra, "
                          "column_type as column_type, column_comment as column_comment, "
                          "character_set_name as character_set, collation_name as collation "
                          "from information_schema.columns where ")
            + tableCondition(QStringLiteral("table_schema"), database, table)
            + QStringLiteral(" order by ordinal_position"));
    if (!described)
        return std::nullopt;
    const ResultGrid &d = *described;
    // The statement gives each column an alias, so these lookups do not depend on how a server
    // capitalises the headers of information_schema. One missing column fails the whole read.
    const int version = columnOf(d, u"server_version");
    const int name = columnOf(d, u"name");
    const int columnDefault = columnOf(d, u"column_default");
    const int extra = columnOf(d, u"extra");
    const int type = columnOf(d, u"column_type");
    const int comment = columnOf(d, u"column_comment");
    const int characterSet = columnOf(d, u"character_set");
    const int collation = columnOf(d, u"collation");
    if (std::min({ version, name, columnDefault, extra, type, comment, characterSet, collation })
        < 0)
        return std::nullopt;
    // Keeps SQL NULL apart from empty text: a NULL default means no default, while an empty one is
    // the default ''.
    const auto optionalValue = [&d](int column, int row) {
        return d.isNull(column, row) ? std::nullopt : std::optional<QString>(d.value(column, row));
    };
    TableCatalogue catalogue;
    for (int r = 0; r < d.rowCount(); ++r) {
        if (catalogue.serverVersion.isEmpty())
            catalogue.serverVersion = d.value(version, r);
        // The values follow the member order of CatalogueColumn. The last one, checkClause, is
        // filled in below.
        catalogue.columns.push_back({ d.value(name, r), optionalValue(columnDefault, r),
                                      d.value(extra, r), d.value(type, r), d.value(comment, r),
                                      optionalValue(characterSet, r), optionalValue(collation, r),
                                      QString() });
    }
    // MariaDB keeps a column's own CHECK with the column (a change that leaves it out drops it);
    // servers without these columns have no such constraints to lose.
    const auto checks = readGrid(
        c, QStringLiteral("select constraint_name as constraint_name, check_clause as "
                          "check_clause from information_schema.check_constraints where ")
            + tableCondition(QStringLiteral("constraint_schema"), database, table)
            + QStringLiteral(" and level = 'Column'"));
    if (checks) {
        const int constraint = columnOf(*checks, u"constraint_name");
        const int clause = columnOf(*checks, u"check_clause");
        for (int r = 0; constraint >= 0 && clause >= 0 && r < checks->rowCount(); ++r) {
            // A column-level constraint is named after its column.
            for (CatalogueColumn &column : catalogue.columns) {
                if (column.name == checks->value(constraint, r))
                    column.checkClause = checks->value(clause, r);
            }
        }
    }
    return catalogue;
}

std::optional<FieldDefinitions>
readFieldDefinitions(mysql::Connection &c, const QString &database, const QString &table)
{
    auto read = readTableFields(c, database, table);
    if (!read)
        return std::nullopt;
    const ResultGrid &shown = read->showColumns;
    FieldDefinitions d { fieldDefinitionsFrom(read->fields, shown), {} };
    const auto catalogue = readTableCatalogue(c, database, table);
    const int rows = d.grid.rowCount();
    // One entry per grid row, so an entry that neither branch below fills still exists and names
    // nothing to keep.
    d.catalogue.resize(size_t(rows));
    for (int i = 0; i < rows; ++i) {
        const QString &name = d.grid.value(DefName, i);
        FieldCatalogue &field = d.catalogue[size_t(i)];
        // Null when the catalogue could not be read or lacks this name; either way the row falls
        // to the "show columns" branch. The pointer stays good through the loop because
        // `catalogue` outlives it.
        const CatalogueColumn *described = catalogue ? catalogue->column(name) : nullptr;
        if (described) {
            field.kept.checkClause = described->checkClause;
            field.defaultValue = columnDefaultFrom(
                described->columnDefault, described->extra, described->type,
                serverQuotesLiteralDefaults(catalogue->serverVersion));
            field.keptOptions = keptColumnOptions(described->extra, described->comment);
            if (described->characterSet)
                field.kept.characterSet = *described->characterSet;
            if (described->collation)
                field.kept.collation = *described->collation;
            field.kept.invisible = isInvisibleExtra(described->extra);
            field.kept.generated = isGeneratedExtra(described->extra);
        } else if (i < shown.rowCount() && shown.columnCount() > 5) {
            // Without the catalogue: what "show columns" says, read as older servers write it.
            field.defaultValue = columnDefaultFrom(
                shown.isNull(4, i) ? std::nullopt : std::optional<QString>(shown.value(4, i)),
                shown.value(5, i), shown.value(1, i), false);
            // Columns 1, 4 and 5 of "show columns" are Type, Default and Extra, hence the test for
            // more than five columns. The comment is not among them, so none is passed, and
            // character set, collation and CHECK clause stay empty.
            field.keptOptions = keptColumnOptions(shown.value(5, i), QString());
            field.kept.generated = isGeneratedExtra(shown.value(5, i));
            field.kept.invisible = isInvisibleExtra(shown.value(5, i));
        }
    }
    return d;
}

} // namespace veldry::manager::db
