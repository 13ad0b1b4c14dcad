/*
 * Builds the clipboard content of a grid selection as tab-separated text and CSV in one pass. The
 * selection's ranges are first reduced to marked rows and columns, hidden ones are dropped, and
 * the remaining rows and columns form the copied table. Each cell is read once and feeds both
 * formats, so they have the same shape.
 */
#include "GridCopy.h"

#include "EditableGridModel.h"

#include "db/DataFormats.h"

#include <QItemSelectionModel>
#include <QMimeData>
#include <vector>

namespace veldry::manager::grid {

namespace {

QString tsvField(const QString &text)
{
    // A quote further inside needs no quoting: 5" pipe stays as it is, while "a" becomes """a""".
    if (!text.contains(u'\t') && !text.contains(u'\n') && !text.contains(u'\r')
        && !text.startsWith(u'"'))
        return text;
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

struct Cell
{
    QByteArray bytes;
    bool null = false;
};

Cell cellOf(const QAbstractItemModel &model, const QModelIndex &index)
{
    // An invalid BytesRole marks a model that does not know the role.
    const QVariant bytes = model.data(index, EditableGridModel::BytesRole);
    if (bytes.isValid())
        return { bytes.toByteArray(), model.data(index, EditableGridModel::NullRole).toBool() };
    // A model of another kind: what it shows.
    return { model.data(index, Qt::DisplayRole).toString().toUtf8(), false };
}

QString textOf(const Cell &cell)
{
    if (cell.null)
        return QStringLiteral("NULL");
    // Written in full, unlike the cell's display text, which is cut at a byte limit.
    if (!db::isValidUtf8(cell.bytes))
        return QString::fromLatin1(db::hexText(cell.bytes));
    return QString::fromUtf8(cell.bytes);
}

} // namespace

CopiedCells copiedCells(const QAbstractItemModel &model,
                        const QItemSelectionModel &selection,
                        const std::function<bool(int row)> &rowShown,
                        const std::function<bool(int column)> &columnShown)
{
    CopiedCells out;
    const int rowCount = model.rowCount();
    const int columnCount = model.columnCount();
    const QItemSelection ranges = selection.selection();
    if (ranges.isEmpty() || rowCount == 0 || columnCount == 0)
        return out;
    // From the ranges, not from the selected indexes: Ctrl+A on a large grid is one range.
    std::vector<bool> rowMarked(static_cast<size_t>(rowCount));
    std::vector<bool> columnMarked(static_cast<size_t>(columnCount));
    for (const QItemSelectionRange &range : ranges) {
        if (range.model() != &model)
            continue;
        // Clamped to the model's current size, since the marks are indexed directly by row and
        // column.
        for (int r = std::max(0, range.top()); r <= std::min(rowCount - 1, range.bottom()); ++r)
            rowMarked[size_t(r)] = true;
        for (int c = std::max(0, range.left()); c <= std::min(columnCount - 1, range.right()); ++c)
            columnMarked[size_t(c)] = true;
    }
    std::vector<int> columns;
    for (int c = 0; c < columnCount; ++c) {
        if (columnMarked[size_t(c)] && columnShown(c))
            columns.push_back(c);
    }
    // Leaves before the header line is written, so the result is wholly empty.
    if (columns.empty())
        return out;
    std::vector<db::ColumnInfo> info;
    QString &text = out.text;
    for (size_t k = 0; k < columns.size(); ++k) {
        const QString title
            = model.headerData(columns[k], Qt::Horizontal, Qt::DisplayRole).toString();
        const bool numeric
            = model.headerData(columns[k], Qt::Horizontal, EditableGridModel::NumericColumnRole)
                  .toBool();
        info.push_back({ title.toUtf8(), numeric ? db::ColumnKind::Number : db::ColumnKind::Text });
        if (k > 0)
            text += u'\t';
        text += tsvField(title);
    }
    text += u'\n';
    db::CsvOptions csvOptions;
    csvOptions.nullText.clear(); // NULL: an empty field; an empty text: ""
    const db::CsvWriter csv(info, csvOptions);
    csv.writeHeader(out.csv);
    // One rectangle (a block, whole rows, Ctrl+A) holds every cell of its rows and columns.
    const bool oneBlock = ranges.size() == 1;
    // Both buffers are reused from row to row, so every column must be assigned each time; an
    // unselected cell left alone would repeat the value of the row above.
    std::vector<Cell> cells(columns.size());
    std::vector<db::CellValue> values(columns.size());
    for (int r = 0; r < rowCount; ++r) {
        if (!rowMarked[size_t(r)] || !rowShown(r))
            continue;
        for (size_t k = 0; k < columns.size(); ++k) {
            const QModelIndex index = model.index(r, columns[k]);
            // Several ranges can span cells nobody selected: with (0,0) and (2,3) selected, rows 0
            // and 2 and columns 0 and 3 are copied, and (0,3) and (2,0) come out empty. A single
            // range has no such gaps, which saves a selection lookup per cell.
            if (oneBlock || selection.isSelected(index))
                cells[k] = cellOf(model, index);
            else
                cells[k] = Cell { QByteArray(), false };
            values[k] = db::CellValue { cells[k].bytes, cells[k].null };
            if (k > 0)
                text += u'\t';
            text += tsvField(textOf(cells[k]));
        }
        text += u'\n';
        csv.writeRow(out.csv, values);
        ++out.rows;
    }
    // When the filter hides every marked row, the header is still there but rows is 0, which is
    // why GridView::copy() tests rows and not the text.
    return out;
}

QMimeData *mimeDataOf(const CopiedCells &cells)
{
    // Created without a parent; GridView::copy() hands it to the clipboard, which takes ownership.
    auto *data = new QMimeData;
    data->setText(cells.text);
    data->setData(QStringLiteral("text/csv"), cells.csv);
    return data;
}

} // namespace veldry::manager::grid
