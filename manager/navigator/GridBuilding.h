#pragma once

#include "mysql/MysqlTypes.h"
#include "shell/ResultGrid.h"

#include <QStringList>
#include <vector>

namespace veldry::manager::navigator {

// Building the navigator's grids from what the server returned. Pure functions; any thread.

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
    DefinitionColumnCount
};

// The field-definitions grid: the flags and lengths of the field descriptions of a result over
// the table, completed with the Type and Default columns (second and fifth) of "show columns
// from". "KEY" stands for any key membership: primary, unique or part of a multiple-field key.
ResultGrid fieldDefinitionsFrom(const std::vector<mysql::Field> &fields,
                                const ResultGrid &showColumns);

// Columns of the filter grid (eight columns, four of them used).
enum FilterColumn { FilterShow = 0, FilterName, FilterOperator, FilterValue, FilterColumnCount = 8 };
// The initial filter grid of a table from its "show columns from" rows: every field shown,
// operator "ALL" ("0"), no value.
ResultGrid filterGridFrom(const ResultGrid &showColumns);

// Column widths of the result grid, in points: 8 per character of the larger of the header
// title's length and the longest value of the page (the header only when strictly longer).
int columnWidthInPoints(const QString &title, unsigned long maxValueLength);
// Width of the last column once the table has fitted it to the remaining width: the fitted width,
// unless the computed one is larger.
int lastColumnWidth(int computedWidth, int viewportWidth, int otherColumnsWidth);

} // namespace veldry::manager::navigator
