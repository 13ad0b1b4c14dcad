#pragma once

#include "mysql/MysqlTypes.h"

#include <QStringList>
#include <vector>

namespace veldry::mysql {
class StoredResult;
}

namespace veldry::manager {

// A keyed list: row k of the list is the value for key "k". Dense, so a vector.
using KeyedList = QStringList;

// A result grid: an ordered array of columns over the same rows, with the fields that produced
// them. SQL NULL is the empty text (and noted in `nulls` for callers that must tell them apart).
struct ResultGrid
{
    std::vector<mysql::Field> fields;
    std::vector<QStringList> columns;
    std::vector<std::vector<bool>> nulls; // per column, per row
    int rows = 0;

    int rowCount() const { return rows; }
    int columnCount() const { return int(columns.size()); }
    const QString &value(int column, int row) const { return columns[size_t(column)][row]; }
    bool isNull(int column, int row) const { return nulls[size_t(column)][size_t(row)]; }
};

// The column of `grid` whose field is named `name` (compared without case, as the server compares
// column names); -1 when none is.
int columnOf(const ResultGrid &grid, QStringView name);

// Walks a stored result: the first column of every row ("NULL" for SQL NULL).
KeyedList keyedListFrom(mysql::StoredResult &result);
// Walks a stored result: every column of every row (SQL NULL as the empty text).
ResultGrid resultGridFrom(mysql::StoredResult &result);

} // namespace veldry::manager
