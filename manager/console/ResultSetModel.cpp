/*
 * Serves a stored result to its readers through a list of row numbers: resultRow() turns a view
 * row into a row of the result, and fetchRow() loads it into a one-row cache that data() and
 * rowCells() share. sort() replaces only the list, built from keys it reads in one pass. The cache
 * changes inside const methods and has no lock, so all reading belongs on one thread.
 */
#include "ResultSetModel.h"

#include "grid/CellText.h"

#include <algorithm>
#include <climits>
#include <numeric>

namespace veldry::manager::console {

ResultSetModel::ResultSetModel(std::shared_ptr<mysql::StoredResult> result, QObject *parent)
    : QAbstractTableModel(parent)
    , m_result(std::move(result))
{
    m_result->indexRows();
    // A view counts rows in int; a result past that shows its first INT_MAX rows.
    m_rows = int(std::min<quint64>(m_result->rowCount(), INT_MAX));
    for (const mysql::Field &field : m_result->fields())
        m_numeric.push_back(db::isNumericType(field.type));
    // Sized once here; rowCells() refills the same cells for each row instead of allocating.
    m_cells.resize(m_numeric.size());
}

int ResultSetModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : m_rows;
}

int ResultSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_numeric.size());
}

bool ResultSetModel::fetchRow(int row) const
{
    if (row == m_rowShown)
        return true;
    // Forgotten before the read, so a failed rowAt() cannot leave m_row passing for the row last
    // shown.
    m_rowShown = -1;
    if (row < 0 || row >= m_rows || !m_result->rowAt(resultRow(row), m_row))
        return false;
    m_rowShown = row;
    return true;
}

const std::vector<db::CellValue> &ResultSetModel::rowCells(int row) const
{
    if (!fetchRow(row)) {
        // A row that cannot be read comes back as all NULL, with the column count unchanged.
        std::fill(m_cells.begin(), m_cells.end(), db::CellValue { {}, true });
        return m_cells;
    }
    for (int c = 0; c < int(m_cells.size()); ++c)
        m_cells[size_t(c)] = db::CellValue { m_row.value(c), m_row.isNull(c) };
    return m_cells;
}

namespace {

QString shownText(QByteArrayView bytes)
{
    if (bytes.size() > ResultSetModel::ShownBytes && db::isValidUtf8(bytes)) {
        // Cut at a character's start, so the text shown stays valid.
        qsizetype end = ResultSetModel::ShownBytes;
        // Bytes of the form 10xxxxxx continue a character. If a three-byte one starts at 4095,
        // `end` steps back from 4096 to 4095 and the whole character is dropped. Reading
        // bytes[end] is in range because the text is longer than ShownBytes.
        while (end > 0 && (uchar(bytes[end]) & 0xc0) == 0x80)
            --end;
        return QString::fromUtf8(bytes.first(end)) + u'…';
    }
    return grid::displayText(bytes);
}

} // namespace

QVariant ResultSetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !fetchRow(index.row()))
        return {};
    const int column = index.column();
    const bool null = m_row.isNull(column);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return null ? grid::nullText() : shownText(m_row.value(column));
    case Qt::EditRole:
        return null ? QString() : QString::fromUtf8(m_row.value(column));
    case Qt::ToolTipRole:
        if (null)
            return {};
        if (!db::isValidUtf8(m_row.value(column)))
            return grid::bytesToolTip(m_row.value(column));
        // A UTF-8 character takes at most four bytes, so this cut still holds ToolTipChars
        // characters of a long value without converting the rest.
        return grid::textToolTip(QString::fromUtf8(m_row.value(column).first(
            std::min<qsizetype>(m_row.value(column).size(), grid::ToolTipChars * 4))));
    case Qt::ForegroundRole:
        return null ? grid::nullForeground() : QVariant();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignVCenter
                                   | (m_numeric[size_t(column)] ? Qt::AlignRight : Qt::AlignLeft));
    case BytesRole:
        return null ? QByteArray() : m_row.value(column).toByteArray();
    case NullRole:
        return null;
    default:
        return {};
    }
}

QVariant ResultSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == grid::EditableGridModel::NumericColumnRole)
        return section >= 0 && section < columnCount() && m_numeric[size_t(section)];
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    // Numbers follow the position in the view, counted from 1, so they stay put when a sort moves
    // the rows.
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section < 0 || section >= columnCount())
        return {};
    return QString::fromUtf8(m_result->fields()[size_t(section)].name);
}

std::vector<db::ColumnInfo> ResultSetModel::columns() const
{
    std::vector<db::ColumnInfo> columns;
    for (int c = 0; c < columnCount(); ++c) {
        columns.push_back({ m_result->fields()[size_t(c)].name,
                            m_numeric[size_t(c)] ? db::ColumnKind::Number : db::ColumnKind::Text });
    }
    return columns;
}

void ResultSetModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= columnCount())
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    // Kept until the end: the persistent indexes still hold view rows of this order.
    std::vector<quint32> old = m_order;

    // The sort key of every row, read once: a comparison then touches no result row.
    std::vector<qint8> nulls(static_cast<size_t>(m_rows));
    // These views outlive each turn of `row`, so they rely on value() pointing into the held
    // result's bytes.
    std::vector<QByteArrayView> texts;
    std::vector<double> numbers;
    const bool numeric = m_numeric[size_t(column)];
    (numeric ? numbers.resize(size_t(m_rows)) : texts.resize(size_t(m_rows)));
    mysql::StoredResult::Row row;
    for (int r = 0; r < m_rows; ++r) {
        if (!m_result->rowAt(quint64(r), row) || row.isNull(column)) {
            nulls[size_t(r)] = 1;
            continue;
        }
        if (numeric)
            numbers[size_t(r)] = row.value(column).toByteArray().toDouble();
        else
            texts[size_t(r)] = row.value(column);
    }
    // View row numbers are about to mean other rows; a cached row kept under its old number would
    // show the wrong cells.
    m_rowShown = -1;

    std::vector<quint32> sorted(static_cast<size_t>(m_rows));
    // Starts from the server's order, not the last sort, so ties fall back to it: keys 5, 7, 5
    // give rows 0, 2, 1 ascending and 1, 0, 2 descending.
    std::iota(sorted.begin(), sorted.end(), 0u);
    const auto less = [&](quint32 a, quint32 b) {
        if (nulls[a] != nulls[b])
            return nulls[a] > nulls[b]; // NULL first
        // Two NULLs are equal; the sort needs `false` both ways round for them.
        if (nulls[a])
            return false;
        return numeric ? numbers[a] < numbers[b] : texts[a].compare(texts[b]) < 0;
    };
    // Stable both ways, so equal keys keep the server's order and a second click only reverses.
    if (order == Qt::AscendingOrder)
        std::stable_sort(sorted.begin(), sorted.end(), less);
    else
        std::stable_sort(sorted.begin(), sorted.end(),
                         [&](quint32 a, quint32 b) { return less(b, a); });
    m_order = std::move(sorted);

    // Persistent indexes (the selection, the current cell) follow their rows.
    std::vector<quint32> viewRowOf(static_cast<size_t>(m_rows));
    // The inverse of m_order: an order of 2, 0, 1 gives view rows 1, 2, 0, so result row 0 is now
    // found at view row 1.
    for (int r = 0; r < m_rows; ++r)
        viewRowOf[m_order[size_t(r)]] = quint32(r);
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &index : before) {
        // Old view row to result row, then to new view row; an empty old order means the two
        // numbers were the same.
        const quint32 resultRowOfIndex = old.empty() ? quint32(index.row()) : old[size_t(index.row())];
        after.append(this->index(int(viewRowOf[resultRowOfIndex]), index.column()));
    }
    // Must come between the two layout signals, with `after` matching `before` entry by entry.
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace veldry::manager::console
