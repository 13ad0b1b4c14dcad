/*
 * Builds a page from a server result or from given texts, and reads, edits and reorders its cells.
 * One index, row * columns + column, addresses the offsets, the null flags and the hash of changed
 * cells alike. Reading a value looks in the hash first and then in the packed block, which
 * setValue() leaves as it is. Rows from m_packedRows up to m_rows exist only as a count and
 * perhaps some hash entries, so readers must stop before using an offset for them. Whatever moves
 * or drops rows has to keep all these parts in step.
 */
#include "RowPage.h"

#include "mysql/StoredResult.h"

#include <cstring>

namespace veldry::manager::grid {

RowPage RowPage::fromResult(mysql::StoredResult &result)
{
    RowPage page;
    page.m_fields = result.fields();
    page.m_columns = result.fieldCount();
    const int n = page.m_columns;
    const auto rows = result.rowCount();
    const size_t cells = size_t(rows * quint64(n));
    page.m_offsets.resize(qsizetype(cells) + 1);
    qsizetype *offsets = page.m_offsets.data();
    page.m_nulls.resize(cells);

    // One pass over the rows. The library knows each field's longest value, so the block is
    // sized for the most the page can hold and the rows are not walked a second time to measure
    // them; the memory of it that stays unused is never touched. A page with a few very long
    // values would ask for far too much: beyond the cap the block grows as it fills.
    constexpr quint64 ReserveCap = 32 * 1024 * 1024;
    quint64 widest = 0;
    for (const auto &field : page.m_fields)
        widest += field.maxLength;
    // Dividing the cap keeps widest * rows from overflowing, and the test for zero rows guards the
    // division. With 1000 rows the limit is 33554 bytes a row: a widest row of 200 reserves 200000
    // bytes, one of 40000 gets the cap.
    const quint64 bound = rows != 0 && widest > ReserveCap / rows ? ReserveCap : widest * rows;
    page.m_bytes.resize(qsizetype(bound));
    qsizetype used = 0;
    mysql::StoredResult::Row row;
    size_t cell = 0;
    result.seek(0);
    // The offsets and null flags were sized from rowCount(), so a row beyond that count must not
    // be stored. If fetching ends early, m_rows holds the number of rows really read.
    while (cell + size_t(n) <= cells && result.fetch(row)) {
        for (int c = 0; c < n; ++c, ++cell) {
            if (row.isNull(c)) {
                page.m_nulls[cell] = true;
            } else if (const QByteArrayView v = row.value(c); !v.isEmpty()) {
                // Doubling keeps the number of reallocations low; the second operand covers a
                // value that even the doubled block could not take.
                if (used + v.size() > page.m_bytes.size())
                    page.m_bytes.resize(std::max(2 * page.m_bytes.size(), used + v.size()));
                std::memcpy(page.m_bytes.data() + used, v.data(), size_t(v.size()));
                used += v.size();
            }
            // Written for NULL and empty cells too: both have length zero, and only m_nulls tells
            // them apart.
            offsets[cell + 1] = used;
        }
        ++page.m_rows;
    }
    page.m_bytes.truncate(used);
    page.m_packedRows = page.m_rows;
    return page;
}

RowPage RowPage::fromRows(const QStringList &titles,
                          const QList<QStringList> &rows,
                          const QList<int> &keyColumns)
{
    RowPage page;
    page.m_columns = int(titles.size());
    for (int c = 0; c < page.m_columns; ++c) {
        mysql::Field f;
        f.name = titles[c].toUtf8();
        if (keyColumns.contains(c))
            f.flags |= mysql::FieldFlag::PrimaryKey;
        page.m_fields.push_back(f);
    }
    // A row shorter than `titles` is filled up with empty texts and surplus values are ignored.
    // m_offsets already starts with 0, so each cell only appends its end.
    for (const QStringList &values : rows) {
        for (int c = 0; c < page.m_columns; ++c) {
            const QByteArray bytes = values.value(c).toUtf8();
            page.m_bytes.append(bytes);
            auto &field = page.m_fields[size_t(c)];
            field.maxLength = std::max<unsigned long>(field.maxLength, bytes.size());
            page.m_nulls.push_back(false);
            page.m_offsets.push_back(page.m_bytes.size());
        }
        ++page.m_rows;
    }
    page.m_packedRows = page.m_rows;
    return page;
}

QString RowPage::value(int column, int row) const
{
    if (column < 0 || column >= m_columns || row < 0 || row >= m_rows)
        return QString();
    const qsizetype i = cellIndex(column, row);
    if (!m_changed.isEmpty()) {
        const auto it = m_changed.constFind(i);
        if (it != m_changed.constEnd())
            return *it;
    }
    // A row added in the window has no offsets; its unchanged cells read as empty.
    if (row >= m_packedRows)
        return QString();
    const qsizetype begin = m_offsets[i];
    return QString::fromUtf8(m_bytes.constData() + begin, m_offsets[i + 1] - begin);
}

QByteArray RowPage::bytes(int column, int row) const
{
    if (column < 0 || column >= m_columns || row < 0 || row >= m_rows)
        return QByteArray();
    const qsizetype i = cellIndex(column, row);
    if (!m_changed.isEmpty()) {
        const auto it = m_changed.constFind(i);
        if (it != m_changed.constEnd())
            return it->toUtf8();
    }
    if (row >= m_packedRows)
        return QByteArray();
    const qsizetype begin = m_offsets[i];
    return QByteArray(m_bytes.constData() + begin, m_offsets[i + 1] - begin);
}

bool RowPage::isText(int column, int row) const
{
    // The limit is m_packedRows, not m_rows: cells of added rows can only hold text.
    if (column < 0 || column >= m_columns || row < 0 || row >= m_packedRows)
        return true;
    const qsizetype i = cellIndex(column, row);
    if (m_changed.contains(i))
        return true;
    const qsizetype begin = m_offsets[i];
    return QByteArrayView(m_bytes.constData() + begin, m_offsets[i + 1] - begin).isValidUtf8();
}

bool RowPage::isNull(int column, int row) const
{
    if (column < 0 || column >= m_columns || row < 0 || row >= m_packedRows)
        return false;
    const qsizetype i = cellIndex(column, row);
    // A changed cell is no longer NULL, even when it was changed to the empty text. The flag
    // itself stays set.
    return m_nulls[size_t(i)] && !m_changed.contains(i);
}

void RowPage::setValue(int column, int row, const QString &text)
{
    if (column < 0 || column >= m_columns || row < 0 || row >= m_rows)
        return;
    m_changed.insert(cellIndex(column, row), text);
}

void RowPage::appendEmptyRow()
{
    // Only the count grows, so packed storage is not touched. A page without columns gets no rows.
    if (m_columns > 0)
        ++m_rows;
}

void RowPage::removeLastRow()
{
    if (m_rows == 0)
        return;
    --m_rows;
    // The changed cells must go as well: a row appended later takes the same indexes and would
    // show the old texts.
    for (int c = 0; c < m_columns; ++c)
        m_changed.remove(cellIndex(c, m_rows));
    // The row removed was a packed one, so the block shrinks too. With 3 columns and 5 packed
    // rows, 4 rows or 12 cells remain: the bytes end at m_offsets[12], and 13 offsets are kept.
    if (m_packedRows > m_rows) {
        m_packedRows = m_rows;
        const size_t cells = size_t(cellIndex(0, m_rows));
        m_bytes.truncate(m_offsets[cells]);
        m_offsets.resize(qsizetype(cells) + 1);
        m_nulls.resize(cells);
    }
}

void RowPage::reorder(const std::vector<int> &order)
{
    if (order.size() != size_t(m_packedRows))
        return;
    // With the right size, no index out of range and none named twice, `order` names each packed
    // row once. Otherwise the page is left unchanged.
    std::vector<bool> named(order.size());
    for (const int from : order) {
        if (from < 0 || from >= m_packedRows || named[size_t(from)])
            return;
        named[size_t(from)] = true;
    }
    QByteArray bytes;
    bytes.reserve(m_bytes.size());
    QList<qsizetype> offsets;
    offsets.reserve(m_offsets.size());
    offsets.append(0);
    std::vector<bool> nulls;
    nulls.reserve(m_nulls.size());
    QHash<qsizetype, QString> changed;
    // The new parts are built beside the old ones, since a source row may lie before or after its
    // new place. With 3 columns and the order {2, 0, 1}, a change in row 2, column 1 moves from
    // index 7 to index 1.
    for (int to = 0; to < m_packedRows; ++to) {
        const int from = order[size_t(to)];
        for (int c = 0; c < m_columns; ++c) {
            const qsizetype i = cellIndex(c, from);
            bytes.append(m_bytes.constData() + m_offsets[i], m_offsets[i + 1] - m_offsets[i]);
            offsets.append(bytes.size());
            nulls.push_back(m_nulls[size_t(i)]);
            if (const auto it = m_changed.constFind(i); it != m_changed.constEnd())
                changed.insert(cellIndex(c, to), *it);
        }
    }
    // Changed cells of the added rows keep their index, because the number of packed rows before
    // them is the same.
    for (auto it = m_changed.constBegin(); it != m_changed.constEnd(); ++it) {
        if (it.key() >= cellIndex(0, m_packedRows))
            changed.insert(it.key(), it.value());
    }
    m_bytes = std::move(bytes);
    m_offsets = std::move(offsets);
    m_nulls = std::move(nulls);
    m_changed = std::move(changed);
}

void RowPage::clearRows()
{
    m_rows = 0;
    m_packedRows = 0;
    m_bytes.clear();
    // The leading 0 has to stay: it is where the first cell begins, even on a page with no cells.
    m_offsets = QList<qsizetype> { 0 };
    m_nulls.clear();
    m_changed.clear();
}

} // namespace veldry::manager::grid
