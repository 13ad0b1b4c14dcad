/*
 * Copies a stored result into Qt containers by rewinding it and fetching row after row, decoding
 * text as UTF-8; column lookup then needs only the finished grid.
 */
#include "ResultGrid.h"

#include "mysql/StoredResult.h"

namespace veldry::manager {

KeyedList keyedListFrom(mysql::StoredResult &result)
{
    KeyedList list;
    list.reserve(qsizetype(result.rowCount()));
    mysql::StoredResult::Row row;
    result.seek(0);
    while (result.fetch(row)) {
        // A row without columns also adds an item, so list positions keep matching row numbers.
        if (row.columnCount() == 0 || row.isNull(0))
            list.append(QStringLiteral("NULL"));
        else
            list.append(QString::fromUtf8(row.value(0)));
    }
    return list;
}

ResultGrid resultGridFrom(mysql::StoredResult &result)
{
    ResultGrid grid;
    grid.fields = result.fields();
    const int n = result.fieldCount();
    const auto rows = qsizetype(result.rowCount());
    grid.columns.resize(size_t(n));
    grid.nulls.resize(size_t(n));
    for (int c = 0; c < n; ++c) {
        grid.columns[size_t(c)].reserve(rows);
        grid.nulls[size_t(c)].reserve(size_t(rows));
    }
    mysql::StoredResult::Row row;
    result.seek(0);
    while (result.fetch(row)) {
        for (int c = 0; c < n; ++c) {
            const bool null = row.isNull(c);
            grid.columns[size_t(c)].append(null ? QString() : QString::fromUtf8(row.value(c)));
            // Pushed for every cell, so one row index fits both the text and the flags.
            grid.nulls[size_t(c)].push_back(null);
        }
        // Counts rows actually fetched; the reported count only sizes the reservations.
        ++grid.rows;
    }
    return grid;
}

int columnOf(const ResultGrid &grid, QStringView name)
{
    // The first match wins: with fields "id", "name", "ID", looking up "Id" gives 0.
    for (size_t c = 0; c < grid.fields.size() && c < grid.columns.size(); ++c) {
        if (QString::fromUtf8(grid.fields[c].name).compare(name, Qt::CaseInsensitive) == 0)
            return int(c);
    }
    return -1;
}

} // namespace veldry::manager
