/*
 * Builds the grids that describe a table's columns, as rows of text laid out by the
 * DefinitionColumn and FilterColumn indexes. A grid starts in emptyGrid and grows through
 * appendRow, which keeps the texts, the null flags and the row count in step. fieldDefinitionsFrom
 * walks the "show columns" rows and picks one of two row builders, depending on whether
 * fieldsByName finds a field description. fieldsMissingFrom uses the same case-folded lookup to
 * report the names without one.
 */
#include "FieldGrid.h"

#include <QHash>
#include <QRegularExpression>

namespace veldry::manager::db {

// Sizes the text and null lists alike, because appendRow and clearRows rely on both having one
// entry per column; the grid's field descriptions are not set.
ResultGrid emptyGrid(int columns)
{
    ResultGrid grid;
    grid.columns.resize(size_t(columns));
    grid.nulls.resize(size_t(columns));
    return grid;
}

void appendRow(ResultGrid &grid, const QStringList &values)
{
    for (int c = 0; c < grid.columnCount(); ++c) {
        // Values past the last column are dropped: with two columns and three values, the third is
        // ignored.
        grid.columns[size_t(c)].append(c < values.size() ? values[c] : QString());
        grid.nulls[size_t(c)].push_back(false);
    }
    ++grid.rows;
}

void clearRows(ResultGrid &grid)
{
    for (auto &column : grid.columns)
        column.clear();
    for (auto &nulls : grid.nulls)
        nulls.clear();
    grid.rows = 0;
}

namespace {

// Leaves type, default and the invisible mark empty; fieldDefinitionsFrom fills them from the
// matching "show columns" row, if there is one.
QStringList definitionOfField(const mysql::Field &f)
{
    QStringList row(DefinitionColumnCount);
    row[DefPrimaryKey] = (f.flags & mysql::FieldFlag::PrimaryKey) ? QStringLiteral("1") : QString();
    row[DefName] = QString::fromUtf8(f.name);
    row[DefLength] = QString::number(f.length);
    row[DefNull] = (f.flags & mysql::FieldFlag::NotNull) ? QStringLiteral("NOT NULL")
                                                         : QStringLiteral("NULL");
    // Any one of the three bits is enough, so a primary key column gets both "1" and "KEY".
    row[DefKey] = (f.flags
                   & (mysql::FieldFlag::PrimaryKey | mysql::FieldFlag::UniqueKey
                      | mysql::FieldFlag::MultipleKey))
        ? QStringLiteral("KEY")
        : QString();
    row[DefAutoIncrement] = (f.flags & mysql::FieldFlag::AutoIncrement)
        ? QStringLiteral("AUTO INCREMENT")
        : QString();
    return row;
}

// Field, Type, Null, Key, Default, Extra.
QStringList definitionOfShownRow(const ResultGrid &shown, int r)
{
    // A column the result does not have reads as empty text, so a missing Null column gives "NULL"
    // and a missing Key column gives no key.
    const auto cell = [&shown, r](int c) {
        return c < shown.columnCount() ? shown.value(c, r) : QString();
    };
    QStringList row(DefinitionColumnCount);
    row[DefPrimaryKey] = cell(3) == QLatin1String("PRI") ? QStringLiteral("1") : QString();
    row[DefName] = cell(0);
    row[DefNull] = cell(2) == QLatin1String("NO") ? QStringLiteral("NOT NULL") : QStringLiteral("NULL");
    row[DefKey] = cell(3).isEmpty() ? QString() : QStringLiteral("KEY");
    row[DefAutoIncrement] = cell(5).contains(QLatin1String("auto_increment"), Qt::CaseInsensitive)
        ? QStringLiteral("AUTO INCREMENT")
        : QString();
    return row;
}

bool saysInvisible(const QString &extra)
{
    // The word boundaries find the mark among other attributes, as in "auto_increment, INVISIBLE",
    // but not inside a longer word such as "invisible_x".
    static const QRegularExpression invisible(QStringLiteral("\\binvisible\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
    return invisible.match(extra).hasMatch();
}

// Column names compare without case on the server.
QHash<QString, size_t> fieldsByName(const std::vector<mysql::Field> &fields)
{
    QHash<QString, size_t> byName;
    // Walks backwards because insert replaces an earlier entry: of two fields with the same folded
    // name, the first one in the list wins.
    for (size_t i = fields.size(); i-- > 0;)
        byName.insert(QString::fromUtf8(fields[i].name).toCaseFolded(), i);
    return byName;
}

} // namespace

ResultGrid fieldDefinitionsFrom(const std::vector<mysql::Field> &fields,
                                const ResultGrid &showColumns)
{
    // "show columns from" lists every column, invisible ones too, which a "select *" leaves out:
    // its rows are the definitions, and the fields are matched to them by name. By position a
    // field's flags would land on the column before it.
    ResultGrid grid = emptyGrid(DefinitionColumnCount);
    const QHash<QString, size_t> fieldOfName = fieldsByName(fields);
    // Marks the fields already given to a row, so that none is shown twice and the leftovers can
    // be appended at the end.
    std::vector<bool> used(fields.size(), false);
    for (int r = 0; r < showColumns.rowCount(); ++r) {
        const auto it = fieldOfName.constFind(showColumns.value(0, r).toCaseFolded());
        QStringList row;
        // For rows a, h, b and fields a, b, row h finds no field and is built from its own text,
        // while b still gets field 1 rather than its flags landing on h.
        if (it != fieldOfName.cend() && !used[*it]) {
            used[*it] = true;
            row = definitionOfField(fields[*it]);
        } else {
            row = definitionOfShownRow(showColumns, r);
        }
        if (showColumns.columnCount() > 1)
            row[DefType] = showColumns.value(1, r);
        if (showColumns.columnCount() > 4)
            row[DefDefault] = showColumns.value(4, r);
        if (showColumns.columnCount() > 5 && saysInvisible(showColumns.value(5, r)))
            row[DefInvisible] = QStringLiteral("INVISIBLE");
        appendRow(grid, row);
    }
    // Leftover fields follow in their own order, after the rows of "show columns".
    for (size_t i = 0; i < fields.size(); ++i) {
        if (!used[i])
            appendRow(grid, definitionOfField(fields[i]));
    }
    return grid;
}

QStringList fieldsMissingFrom(const std::vector<mysql::Field> &fields,
                              const ResultGrid &showColumns)
{
    const QHash<QString, size_t> fieldOfName = fieldsByName(fields);
    QStringList missing;
    for (int r = 0; r < showColumns.rowCount(); ++r) {
        // The comparison is folded, but the name is returned in the spelling "show columns" gave
        // it.
        if (!fieldOfName.contains(showColumns.value(0, r).toCaseFolded()))
            missing.append(showColumns.value(0, r));
    }
    return missing;
}

ResultGrid filterGridFrom(const ResultGrid &showColumns)
{
    ResultGrid grid = emptyGrid(FilterColumnCount);
    // Filter row i describes row i of showColumns; cells not set here, the value among them, stay
    // empty.
    for (int i = 0; i < showColumns.rowCount(); ++i) {
        QStringList row(FilterColumnCount);
        row[FilterShow] = QStringLiteral("1");
        row[FilterName] = showColumns.columnCount() > 0 ? showColumns.value(0, i) : QString();
        row[FilterOperator] = QStringLiteral("0");
        appendRow(grid, row);
    }
    return grid;
}

} // namespace veldry::manager::db
