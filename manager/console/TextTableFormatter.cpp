#include "TextTableFormatter.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace veldry::manager::console {

namespace {

struct Column
{
    qsizetype width = 0; // W: widest of name and values, at least 4 when NULL may occur, plus 1
    bool numeric = false;
    bool zeroBytes = false; // some value holds a zero byte, written as the two characters "\0"
};

// A column name's text stops at its first zero byte, as a C string would.
QByteArrayView cText(QByteArrayView value)
{
    const void *zero = std::memchr(value.data(), 0, size_t(value.size()));
    return zero ? value.first(static_cast<const char *>(zero) - value.data()) : value;
}

qsizetype zeroCount(QByteArrayView value)
{
    return std::count(value.begin(), value.end(), '\0');
}

// Strings, blobs, BIT, JSON, ENUM, SET and geometry may hold zero bytes; numbers and dates never.
bool mayHoldZeroBytes(int typeCode)
{
    return typeCode >= mysql::FieldType::Varchar;
}

// Writes a value whose zero bytes are shown as "\0", so the whole value stays visible.
char *escapedBytes(char *p, QByteArrayView text)
{
    for (const char c : text) {
        if (c == '\0') {
            *p++ = '\\';
            *p++ = '0';
        } else {
            *p++ = c;
        }
    }
    return p;
}

// Appends `count` blanks at `p` and returns the position after them.
char *blanks(char *p, qsizetype count)
{
    if (count > 0) {
        std::memset(p, ' ', size_t(count));
        p += count;
    }
    return p;
}

char *bytes(char *p, QByteArrayView text)
{
    std::memcpy(p, text.data(), size_t(text.size()));
    return p + text.size();
}

// Per column, the length of its longest value as written, and whether a value shown has zero
// bytes.
struct ShownLengths
{
    std::vector<qsizetype> longest;
    std::vector<bool> zeroBytes;
};

// The library's longest values, widened where a row that will be shown has a value that is longer
// once its zero bytes are escaped (rows beyond the limit are never written, so their zero bytes
// widen nothing). Only columns whose type may hold zero bytes are looked through.
ShownLengths longestShownValues(mysql::StoredResult &result, int rowLimit)
{
    const auto &fields = result.fields();
    ShownLengths shown { std::vector<qsizetype>(fields.size()),
                         std::vector<bool>(fields.size(), false) };
    std::vector<qsizetype> &longest = shown.longest;
    std::vector<int> looked;
    for (size_t i = 0; i < fields.size(); ++i) {
        longest[i] = qsizetype(fields[i].maxLength);
        if (mayHoldZeroBytes(fields[i].type))
            looked.push_back(int(i));
    }
    if (looked.empty())
        return shown;
    result.seek(0);
    mysql::StoredResult::Row row;
    for (int n = 0; n < rowLimit && result.fetch(row); ++n) {
        for (const int i : looked) {
            const QByteArrayView value = row.value(i);
            if (value.isEmpty() || !std::memchr(value.data(), 0, size_t(value.size())))
                continue;
            longest[i] = std::max(longest[i], value.size() + zeroCount(value));
            shown.zeroBytes[i] = true;
        }
    }
    return shown;
}

// Writes the table. Without `shown`, widths come from the library alone and zero bytes are not
// looked for, which is right for nearly every result: the row lines are checked for one instead,
// and the first found stops the writing (false) so the caller can write the table again with them
// counted.
bool writeTable(QByteArray &out,
                mysql::StoredResult &result,
                int rowLimit,
                const ShownLengths *shown)
{
    static constexpr QByteArrayView Null("NULL");
    constexpr qsizetype CellCap = TextTableFormatter::CellCap;
    const auto &fields = result.fields();
    std::vector<Column> columns(fields.size());
    qsizetype lineBound = 2; // "|" and "\n"
    for (size_t i = 0; i < fields.size(); ++i) {
        const mysql::Field &f = fields[i];
        const qsizetype longest = shown ? shown->longest[i] : qsizetype(f.maxLength);
        qsizetype w = std::max<qsizetype>(cText(f.name).size(), longest);
        if (w < 4 && !(f.flags & mysql::FieldFlag::NotNull))
            w = 4;
        columns[i].width = w + 1;
        columns[i].numeric = TextTableFormatter::isNumericType(f.type);
        columns[i].zeroBytes = shown && shown->zeroBytes[i];
        lineBound += columns[i].width + 2;
    }

    // Header: every name padded to the smaller of W and the cap; longer names are written whole.
    {
        qsizetype size = 2;
        for (size_t i = 0; i < fields.size(); ++i)
            size += 2 + std::max(cText(fields[i].name).size(), qsizetype(CellCap));
        const qsizetype start = out.size();
        out.resize(start + size);
        char *p = out.data() + start;
        *p++ = '|';
        for (size_t i = 0; i < fields.size(); ++i) {
            const QByteArrayView name = cText(fields[i].name);
            const qsizetype pad = std::min(columns[i].width, qsizetype(CellCap));
            *p++ = ' ';
            p = bytes(p, name);
            p = blanks(p, pad - name.size());
            *p++ = '|';
        }
        *p++ = '\n';
        out.truncate(p - out.constData());
    }

    // Rows. A row line is never longer than the sum of the padded widths, except where a value is
    // longer than its column (a NULL in a column declared NOT NULL, or a column wider than the
    // cap), so the buffer grows by that bound plus the actual lengths where needed.
    mysql::StoredResult::Row row;
    qsizetype n = 0;
    bool more = false;
    while (result.fetch(row)) {
        if (n >= rowLimit) {
            more = true;
            break;
        }
        qsizetype need = lineBound;
        for (size_t i = 0; i < columns.size(); ++i) {
            const QByteArrayView value = row.value(int(i));
            need
                += row.isNull(int(i)) ? Null.size() : value.size() * (columns[i].zeroBytes ? 2 : 1);
        }
        qsizetype start = out.size();
        if (out.capacity() < start + need)
            out.reserve(std::max(start + need, out.capacity() + out.capacity() / 2));
        out.resize(start + need);
        char *p = out.data() + start;
        *p++ = '|';
        for (size_t i = 0; i < columns.size(); ++i) {
            const QByteArrayView text = row.isNull(int(i)) ? Null : row.value(int(i));
            const qsizetype w = columns[i].width;
            const qsizetype zeros
                = columns[i].zeroBytes && !row.isNull(int(i)) ? zeroCount(text) : 0;
            const auto write = [&](char *at) {
                return zeros ? escapedBytes(at, text) : bytes(at, text);
            };
            const qsizetype length = text.size() + zeros;
            if (w > CellCap) {
                p = write(p);
                *p++ = '|';
            } else if (columns[i].numeric) {
                p = blanks(p, w - length);
                p = write(p);
                *p++ = ' ';
                *p++ = '|';
            } else {
                *p++ = ' ';
                p = write(p);
                p = blanks(p, w - length);
                *p++ = '|';
            }
        }
        *p++ = '\n';
        if (!shown && std::memchr(out.constData() + start, 0, size_t(p - out.constData() - start)))
            return false;
        out.truncate(p - out.constData());
        ++n;
    }
    if (more)
        out += TextTableFormatter::limitNotice();
    return true;
}

} // namespace

bool TextTableFormatter::isNumericType(int typeCode)
{
    return (typeCode >= mysql::FieldType::Decimal && typeCode <= mysql::FieldType::Int24)
        || typeCode == mysql::FieldType::Year;
}

void TextTableFormatter::appendTable(QByteArray &out, mysql::StoredResult &result, int rowLimit)
{
    const qsizetype start = out.size();
    result.seek(0);
    if (writeTable(out, result, rowLimit, nullptr))
        return;
    out.truncate(start);
    const ShownLengths shown = longestShownValues(result, rowLimit);
    result.seek(0);
    writeTable(out, result, rowLimit, &shown);
}

QByteArray TextTableFormatter::table(mysql::StoredResult &result, int rowLimit)
{
    QByteArray out;
    appendTable(out, result, rowLimit);
    return out;
}

} // namespace veldry::manager::console
