/*
 * Builds column-wise grids of text from field descriptions and "show columns from" rows, and works
 * out column widths. Both builders start from emptyGrid and add rows through appendRow, which
 * keeps the value lists, the null flags and the row count in step; code that fills a grid in
 * another way has to do the same.
 */
#include "GridBuilding.h"

#include <QHash>

#include <algorithm>

namespace veldry::manager::navigator {

ResultGrid emptyGrid(int columns)
{
    ResultGrid grid;
    grid.columns.resize(size_t(columns));
    grid.nulls.resize(size_t(columns));
    return grid;
}

// Values beyond the last column are dropped, so the grid keeps its width whatever the list's
// length.
void appendRow(ResultGrid &grid, const QStringList &values)
{
    for (int c = 0; c < grid.columnCount(); ++c) {
        grid.columns[size_t(c)].append(c < values.size() ? values[c] : QString());
        grid.nulls[size_t(c)].push_back(false);
    }
    ++grid.rows;
}

// The row count is kept apart from the columns and has to be reset with them.
void clearRows(ResultGrid &grid)
{
    for (auto &column : grid.columns)
        column.clear();
    for (auto &nulls : grid.nulls)
        nulls.clear();
    grid.rows = 0;
}

// Rows follow the order of fields. Type and default stay empty at first and are filled in
// afterwards from the matching row of showColumns.
ResultGrid fieldDefinitionsFrom(const std::vector<mysql::Field> &fields,
                                const ResultGrid &showColumns)
{
    ResultGrid grid = emptyGrid(DefinitionColumnCount);
    for (const mysql::Field &f : fields) {
        QStringList row(DefinitionColumnCount);
        row[DefPrimaryKey]
            = (f.flags & mysql::FieldFlag::PrimaryKey) ? QStringLiteral("1") : QString();
        row[DefName] = QString::fromUtf8(f.name);
        row[DefLength] = QString::number(f.length);
        row[DefNull] = (f.flags & mysql::FieldFlag::NotNull) ? QStringLiteral("NOT NULL")
                                                             : QStringLiteral("NULL");
        row[DefKey] = (f.flags
                       & (mysql::FieldFlag::PrimaryKey | mysql::FieldFlag::UniqueKey
                          | mysql::FieldFlag::MultipleKey))
            ? QStringLiteral("KEY")
            : QString();
        row[DefAutoIncrement] = (f.flags & mysql::FieldFlag::AutoIncrement)
            ? QStringLiteral("AUTO INCREMENT")
            : QString();
        appendRow(grid, row);
    }
    // "show columns from" also lists columns a "select *" leaves out (invisible ones), so its rows
    // are matched to the fields by name: by position a type or default would land on the field
    // after such a column. Names compare as the server compares column names, without case.
    QHash<QString, int> rowOfName;
    // Walking backwards lets the first row win if two names fold to the same text, since a later
    // insert replaces the earlier one.
    for (int i = showColumns.rowCount() - 1; i >= 0; --i)
        rowOfName.insert(showColumns.value(0, i).toCaseFolded(), i);
    for (int i = 0; i < grid.rowCount(); ++i) {
        const auto it = rowOfName.constFind(grid.value(DefName, i).toCaseFolded());
        // A field without a matching row keeps its empty type and default.
        if (it == rowOfName.cend())
            continue;
        if (showColumns.columnCount() > 1)
            grid.columns[DefType][i] = showColumns.value(1, *it);
        if (showColumns.columnCount() > 4)
            grid.columns[DefDefault][i] = showColumns.value(4, *it);
    }
    return grid;
}

// The operator is stored as index 0, so a fresh filter selects all fields and has no condition.
ResultGrid filterGridFrom(const ResultGrid &showColumns)
{
    ResultGrid grid = emptyGrid(FilterColumnCount);
    for (int i = 0; i < showColumns.rowCount(); ++i) {
        QStringList row(FilterColumnCount);
        row[FilterShow] = QStringLiteral("1");
        row[FilterName] = showColumns.columnCount() > 0 ? showColumns.value(0, i) : QString();
        row[FilterOperator] = QStringLiteral("0");
        appendRow(grid, row);
    }
    return grid;
}

// A title of 5 characters over values of up to 12 gives 12 * 8 = 96. The cap of 100000 characters
// limits the result to 800000 and keeps the multiplication within int.
int columnWidthInPoints(const QString &title, unsigned long maxValueLength)
{
    const auto titleLength = qsizetype(title.size());
    const auto longest
        = titleLength > qsizetype(maxValueLength) ? titleLength : qsizetype(maxValueLength);
    // Sections of a header view cannot grow beyond about a million pixels.
    return int(std::min<qsizetype>(longest, 100000)) * 8;
}

// With a computed width of 80, a viewport of 500 and 300 taken by the others, the column gets 200.
// When the others already exceed the viewport the difference is negative and the computed width
// stands.
int lastColumnWidth(int computedWidth, int viewportWidth, int otherColumnsWidth)
{
    return std::max(computedWidth, viewportWidth - otherColumnsWidth);
}

} // namespace veldry::manager::navigator
