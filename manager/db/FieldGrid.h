#pragma once

#include "mysql/MysqlTypes.h"
#include "ResultGrid.h"

#include <QStringList>
#include <vector>

namespace veldry::manager::db {

// Building the field-definitions and filter grids from what the server returned (the navigator
// and the DBA panel show them). Pure functions; any thread.

// A grid of `columns` empty columns and no rows.
ResultGrid emptyGrid(int columns);
// Appends one row (missing values are empty texts, none of them NULL).
void appendRow(ResultGrid &grid, const QStringList &values);
// Drops every row but keeps the columns and their fields.
void clearRows(ResultGrid &grid);

// Columns of the field-definitions grid.
enum DefinitionColumn {
    DefPrimaryKey = 0, // "1" or ""
    DefName,
    DefType,           // as "show columns from" states it
    DefLength,
    DefNull,           // "NOT NULL" or "NULL"
    DefKey,            // "KEY" or ""
    DefDefault,        // "" when there is none
    DefAutoIncrement,  // "AUTO INCREMENT" or ""
    // After the eight: "INVISIBLE" for a column a "select *" leaves out, else "".
    DefInvisible,
    DefinitionColumnCount
};

// The field-definitions grid: one row per row of "show columns from" (every column of the table,
// invisible ones included, in the table's order), its flags and length from the field
// description of the same name, its Type and Default from the second and fifth columns of "show
// columns from", and "INVISIBLE" where its Extra column says so. A row without a field
// description takes its flags from "show columns" (Key, Null, Extra) and has no length; a field
// without a row of its own (the table changed between the two reads) follows, with no type or
// default. "KEY" stands for any key membership: primary, unique or part of a multiple-field key.
ResultGrid fieldDefinitionsFrom(const std::vector<mysql::Field> &fields,
                                const ResultGrid &showColumns);
// The names of "show columns from" without a field description among `fields` (compared as the
// server compares column names, without case): the columns a "select *" left out.
QStringList fieldsMissingFrom(const std::vector<mysql::Field> &fields,
                              const ResultGrid &showColumns);

// Columns of the filter grid (eight columns, four of them used).
enum FilterColumn { FilterShow = 0, FilterName, FilterOperator, FilterValue, FilterColumnCount = 8 };
// The initial filter grid of a table from its "show columns from" rows: every field shown,
// operator "ALL" ("0"), no value.
ResultGrid filterGridFrom(const ResultGrid &showColumns);

} // namespace veldry::manager::db
