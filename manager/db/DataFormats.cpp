/*
 * Writes result rows as CSV, JSON or SQL INSERT statements and reads CSV back in blocks. Each
 * writer appends to the caller's buffer and passes its cells through one function, csvField,
 * jsonValue or sqlLiteral, which settles quoting, NULL and bytes that are not UTF-8. JSON output
 * needs writeBegin, then the rows, then writeEnd. The reader works from one buffer that fill()
 * replaces, so a record may span many blocks; next() gathers bytes into a field and finishField
 * decides between NULL and text. An error is remembered and ends the reading.
 */
#include "DataFormats.h"

#include "MySQLAdmin.h"
#include "mysql/Connection.h"

#include <QIODevice>

namespace veldry::manager::db {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The value as it is written where text goes: UTF-8 as it is, other bytes as hex.
QByteArray textOf(QByteArrayView bytes)
{
    return isValidUtf8(bytes) ? bytes.toByteArray() : hexText(bytes);
}

QByteArray quotedName(const QByteArray &utf8Name)
{
    return MySQLAdmin::dbQuoteIdentifier(QString::fromUtf8(utf8Name)).toUtf8();
}

} // namespace

bool isNumericType(int typeCode)
{
    switch (typeCode) {
    case 0: // DECIMAL
    case 1: // TINY
    case 2: // SHORT
    case 3: // LONG
    case 4: // FLOAT
    case 5: // DOUBLE
    case 8: // LONGLONG
    case 9: // INT24
    case 13: // YEAR
    case 246: // NEWDECIMAL
        return true;
    default:
        return false;
    }
}

bool isValidUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        // `more` counts the bytes after the first, `code` collects the payload bits and `least` is
        // the lowest code point that needs this length. E2 82 AC gives 0x20AC, above the 0x800 of
        // three bytes.
        int more = 0;
        char32_t code = 0;
        char32_t least = 0;
        if ((c & 0xE0) == 0xC0) {
            more = 1;
            code = c & 0x1F;
            least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2;
            code = c & 0x0F;
            least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3;
            code = c & 0x07;
            least = 0x10000;
        } else {
            return false;
        }
        // A sequence cut off at the end must fail before p[i] reads past it.
        if (end - p <= more)
            return false;
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (p[i] & 0x3F);
        }
        // Refuses overlong forms (C0 80 would be 0), values beyond Unicode and the surrogates,
        // which UTF-8 may not carry.
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        p += more + 1;
    }
    return true;
}

QByteArray hexText(QByteArrayView bytes)
{
    return "0x" + bytes.toByteArray().toHex().toUpper();
}

// Follows the number syntax of JSON, so a passing text can go unquoted into JSON and SQL alike.
// "-0.5" and "1e3" pass; "007", ".5", "1.", "+1" and an empty text do not.
bool isPlainNumber(QByteArrayView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto digits = [&] {
        const qsizetype from = i;
        while (i < n && text[i] >= '0' && text[i] <= '9')
            ++i;
        return i - from;
    };
    if (i < n && text[i] == '-')
        ++i;
    const qsizetype intStart = i;
    const qsizetype intDigits = digits();
    if (intDigits == 0 || (intDigits > 1 && text[intStart] == '0'))
        return false;
    if (i < n && text[i] == '.') {
        ++i;
        if (digits() == 0)
            return false;
    }
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (digits() == 0)
            return false;
    }
    return i == n;
}

QByteArray csvField(CellValue value, const CsvOptions &options)
{
    if (value.null)
        return options.nullText;
    const QByteArray text = textOf(value.bytes);
    // A text equal to the NULL marker is quoted, since finishField reads only the unquoted marker
    // as NULL. With an empty marker, an empty text is written as two quotes.
    bool quote = text == options.nullText;
    if (!quote && !text.isEmpty())
        quote = isBlank(text.front()) || isBlank(text.back());
    for (qsizetype i = 0; !quote && i < text.size(); ++i) {
        const char c = text[i];
        quote = c == options.separator || c == options.quote || c == '\r' || c == '\n';
    }
    if (!quote)
        return text;
    QByteArray out;
    out.reserve(text.size() + 2);
    out += options.quote;
    // With the double quote as quote character, say "hi" becomes "say ""hi""".
    for (const char c : text) {
        if (c == options.quote)
            out += options.quote;
        out += c;
    }
    out += options.quote;
    return out;
}

QByteArray jsonString(QByteArrayView text)
{
    static const char hex[] = "0123456789abcdef";
    QByteArray out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out += hex[(c >> 4) & 0xF];
                out += hex[c & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

QByteArray jsonValue(CellValue value, ColumnKind kind)
{
    if (value.null)
        return QByteArrayLiteral("null");
    if (kind == ColumnKind::Number && isPlainNumber(value.bytes))
        return value.bytes.toByteArray();
    return jsonString(textOf(value.bytes));
}

QByteArray sqlLiteral(CellValue value, ColumnKind kind)
{
    if (value.null)
        return QByteArrayLiteral("NULL");
    if (kind == ColumnKind::Number && isPlainNumber(value.bytes))
        return value.bytes.toByteArray();
    // Bytes that are not UTF-8 go as a hex literal, so the statement stays valid text and the
    // value arrives unchanged: FF 00 becomes X'FF00'.
    if (!isValidUtf8(value.bytes))
        return "X'" + value.bytes.toByteArray().toHex().toUpper() + '\'';
    return '\'' + mysql::Connection::escapeString(value.bytes) + '\'';
}

// --- writers -----------------------------------------------------------------------------------

CsvWriter::CsvWriter(std::vector<ColumnInfo> columns, CsvOptions options)
    : m_columns(std::move(columns))
    , m_options(std::move(options))
{ }

void CsvWriter::writeHeader(QByteArray &out) const
{
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (i)
            out += m_options.separator;
        out += csvField({ m_columns[i].name, false }, m_options);
    }
    out += "\r\n";
}

void CsvWriter::writeRow(QByteArray &out, const std::vector<CellValue> &cells) const
{
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i)
            out += m_options.separator;
        out += csvField(cells[i], m_options);
    }
    out += "\r\n";
}

JsonWriter::JsonWriter(std::vector<ColumnInfo> columns)
    : m_columns(std::move(columns))
{
    // Keys are escaped once, in column order, so writeRow can pair m_keys[i] with cell i.
    for (const ColumnInfo &column : m_columns)
        m_keys.push_back(jsonString(column.name) + ':');
}

void JsonWriter::writeBegin(QByteArray &out) const
{
    out += '[';
}

void JsonWriter::writeRow(QByteArray &out, const std::vector<CellValue> &cells)
{
    // The comma goes before each row but the first, so no row needs to know whether it is the
    // last.
    out += m_first ? "\n{" : ",\n{";
    m_first = false;
    for (size_t i = 0; i < cells.size() && i < m_columns.size(); ++i) {
        if (i)
            out += ',';
        out += m_keys[i];
        out += jsonValue(cells[i], m_columns[i].kind);
    }
    out += '}';
}

void JsonWriter::writeEnd(QByteArray &out) const
{
    out += m_first ? "]\n" : "\n]\n";
}

SqlInsertWriter::SqlInsertWriter(std::vector<ColumnInfo> columns,
                                 const QString &table,
                                 const QString &database)
    : m_columns(std::move(columns))
{
    // What is the same for each row is built once, up to the opening bracket of the values;
    // writeRow adds the values and closes it.
    m_prefix = "INSERT INTO ";
    if (!database.isEmpty())
        m_prefix += MySQLAdmin::dbQuoteIdentifier(database).toUtf8() + '.';
    m_prefix += MySQLAdmin::dbQuoteIdentifier(table).toUtf8() + " (";
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (i)
            m_prefix += ", ";
        m_prefix += quotedName(m_columns[i].name);
    }
    m_prefix += ") VALUES (";
}

void SqlInsertWriter::writeRow(QByteArray &out, const std::vector<CellValue> &cells) const
{
    out += m_prefix;
    for (size_t i = 0; i < cells.size() && i < m_columns.size(); ++i) {
        if (i)
            out += ", ";
        out += sqlLiteral(cells[i], m_columns[i].kind);
    }
    out += ");\n";
}

// --- reader ------------------------------------------------------------------------------------

CsvReader::CsvReader(QIODevice *device, CsvReadOptions options, qint64 blockSize)
    : m_device(device)
    , m_options(std::move(options))
    , m_blockSize(qMax<qint64>(1, blockSize))
{ }

// Replaces the buffer, so it may be called only when m_pos has reached its end; unread bytes would
// be lost. m_atEnd keeps later calls from reading the device again.
bool CsvReader::fill()
{
    if (m_atEnd)
        return false;
    m_buffer = m_device->read(m_blockSize);
    m_pos = 0;
    if (m_buffer.isEmpty()) {
        m_atEnd = true;
        return false;
    }
    return true;
}

// Returns false so that a caller can return the call itself. The stored text makes each later
// next() stop at once.
bool CsvReader::fail(qint64 line, const QString &text)
{
    m_errorLine = line;
    m_error = text;
    return false;
}

bool CsvReader::finishField(CsvRecord &record, QByteArray &field, bool quoted, qint64 line)
{
    // The marker is compared with the raw bytes, before decoding, and only for an unquoted field:
    // with an empty marker, a,,"" gives a, NULL and an empty text.
    if (!quoted && field == m_options.nullText) {
        record.fields.emplace_back(std::nullopt);
    } else if (m_options.encoding == TextEncoding::Latin1) {
        record.fields.emplace_back(QString::fromLatin1(field).toUtf8());
    } else {
        if (!isValidUtf8(field))
            return fail(
                line,
                QStringLiteral("Line %1 is not UTF-8 text; choose the file's encoding.").arg(line));
        record.fields.emplace_back(std::move(field));
    }
    field = QByteArray();
    return true;
}

bool CsvReader::next(CsvRecord &record)
{
    record.fields.clear();
    if (!m_error.isEmpty())
        return false;
    if (!m_started) {
        m_started = true;
        // A UTF-8 byte order mark is skipped once, or it would become part of the first field and
        // keep an opening quote there from being seen.
        if (m_device->peek(3) == "\xEF\xBB\xBF") {
            m_device->skip(3);
            m_consumed = 3;
        }
    }
    const char separator = m_options.separator;
    const char quoteChar = m_options.quote;
    QByteArray field;
    bool quoted = false; // the field began with a quote
    // In "a""b" the second quote sets `closed`, the third goes back to `inQuotes` and adds one
    // quote, and the last leaves `closed` set for the separator.
    bool inQuotes = false;
    bool closed = false; // its closing quote (or a doubled one) was just read
    bool begun = false; // any byte of this record read
    record.line = m_line;
    for (;;) {
        // The end of the device ends the record too, so a last line without a line break is still
        // returned; with no byte read there is no record.
        if (m_pos >= m_buffer.size() && !fill()) {
            if (inQuotes)
                return fail(
                    record.line,
                    QStringLiteral("Line %1: a quoted field is not closed.").arg(record.line));
            if (!begun)
                return false;
            return finishField(record, field, quoted, m_line);
        }
        // Runs of plain bytes are copied at once.
        const char *data = m_buffer.constData();
        const qsizetype size = m_buffer.size();
        qsizetype run = m_pos;
        if (inQuotes) {
            while (run < size && data[run] != quoteChar && data[run] != '\n' && data[run] != '\r')
                ++run;
        } else if (!closed && !quoted && (!field.isEmpty() || data[run] != quoteChar)) {
            // Outside quotes a quote counts only at the start of a field.
            while (run < size && data[run] != separator && data[run] != '\n' && data[run] != '\r')
                ++run;
        }
        if (run > m_pos) {
            field.append(data + m_pos, run - m_pos);
            m_consumed += run - m_pos;
            m_pos = run;
            begun = true;
            continue;
        }
        const char c = data[m_pos++];
        ++m_consumed;
        begun = true;
        if (inQuotes) {
            if (c == quoteChar) {
                inQuotes = false;
                closed = true;
                continue;
            }
            if (c == '\n') {
                ++m_line;
            } else if (c == '\r') {
                // A CR LF counts as one line: the LF adds it, so the CR counts only when no LF
                // follows. The pair may be split between blocks, hence the refill; `c` is a copy
                // and survives it.
                if (m_pos >= m_buffer.size())
                    fill();
                if (m_pos >= m_buffer.size() || m_buffer[m_pos] != '\n')
                    ++m_line;
            }
            field += c;
            continue;
        }
        if (closed && c == quoteChar) { // a doubled quote inside a quoted field
            field += quoteChar;
            inQuotes = true;
            closed = false;
            continue;
        }
        if (c == separator) {
            if (!finishField(record, field, quoted, m_line))
                return false;
            quoted = closed = false;
            continue;
        }
        if (c == '\n' || c == '\r') {
            if (c == '\r') {
                if (m_pos >= m_buffer.size())
                    fill();
                // Takes the LF of a CR LF along, or the next call would count it as one more line.
                if (m_pos < m_buffer.size() && m_buffer[m_pos] == '\n') {
                    ++m_pos;
                    ++m_consumed;
                }
            }
            const qint64 line = m_line++;
            // A line of just "" is not blank: `quoted` is set, so it gives a record with one
            // field.
            if (record.fields.empty() && field.isEmpty() && !quoted) {
                // A blank line holds no record.
                record.line = m_line;
                begun = false;
                continue;
            }
            return finishField(record, field, quoted, line);
        }
        // Only a separator, a line break or another quote may follow the closing one; "a"b stops
        // here.
        if (closed)
            return fail(m_line,
                        QStringLiteral("Line %1: text follows a closing quote.").arg(m_line));
        if (c == quoteChar && field.isEmpty() && !quoted) {
            quoted = inQuotes = true;
            continue;
        }
        field += c;
    }
}

} // namespace veldry::manager::db
