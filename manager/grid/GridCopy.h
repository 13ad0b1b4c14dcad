#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

class QAbstractItemModel;
class QItemSelectionModel;
class QMimeData;

namespace veldry::manager::grid {

// What Ctrl+C puts on the clipboard for the selected cells of a grid: a header line with the
// titles of the columns that hold a selected cell, then one line per row that holds one, as
// tab-separated text (for pasting into a spreadsheet or an editor) and as CSV (RFC 4180, for
// programs that ask for text/csv). A cell of such a row and column that is not selected is left
// empty. Values are written from their bytes: SQL NULL as NULL in the text (an unquoted empty
// field in the CSV, where an empty text is ""), bytes that are not UTF-8 whole as "0x" + hex. A
// text field holding a tab, a line break or a leading quote is quoted as in CSV. Rows and columns
// the view hides (a filter, hidden columns) are not copied. UI thread.
struct CopiedCells
{
    QString text; // tab-separated, lines ending in "\n"
    QByteArray csv; // lines ending in CRLF
    int rows = 0; // data rows, the header line not counted
};

CopiedCells copiedCells(const QAbstractItemModel &model,
                        const QItemSelectionModel &selection,
                        const std::function<bool(int row)> &rowShown,
                        const std::function<bool(int column)> &columnShown);

// Clipboard data of copied cells: text/plain and text/csv. The caller owns it.
QMimeData *mimeDataOf(const CopiedCells &cells);

} // namespace veldry::manager::grid
