#pragma once

#include "mysql/StoredResult.h"

#include <QByteArray>

namespace veldry::manager::console {

// The plain-text table the console prints for a result set: a header line of column names, then
// one line per row, columns padded to a common width counted in bytes (numbers right-aligned, text
// left-aligned, cells capped at 30 bytes of padding), at most `rowLimit` rows and a notice when
// more were there. A value's zero bytes are written as "\0" and count as two bytes. Reads the rows
// from the first; formats at most `rowLimit` of them and fetches at most one more (a table whose
// shown rows hold zero bytes is written a second time, with them counted). Any thread; the result
// belongs to the caller.
class TextTableFormatter
{
public:
    // Padding stops at this many bytes; wider columns are written unpadded.
    static constexpr int CellCap = 30;

    // Appends the table's lines to `out`.
    static void appendTable(QByteArray &out, mysql::StoredResult &result, int rowLimit);
    static QByteArray table(mysql::StoredResult &result, int rowLimit);

    // True for the type codes 0 to 9 and 13 (decimal, the integer and floating types, null,
    // timestamp and year), which are right-aligned.
    static bool isNumericType(int typeCode);

    static QByteArray limitNotice() { return QByteArrayLiteral("Max display rows exceeded.\n"); }
};

} // namespace veldry::manager::console
