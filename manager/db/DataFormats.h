#pragma once

// How one cell value, and rows of them, are written as CSV, JSON and SQL, and how CSV is read
// back: the grid's copy, the exports and the CSV import all use these, so a value reads the same
// wherever it goes. No widgets, no server; any thread. Values are the bytes the server sent (or
// will be sent): text is UTF-8, and bytes that are not valid UTF-8 are binary, written as "0x"
// and hexadecimal digits (X'...' in SQL), never as mangled text.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QIODevice;

namespace veldry::manager::db {

// One cell: its bytes, or SQL NULL.
struct CellValue
{
    QByteArrayView bytes;
    bool null = false;
};

// What a column holds, as far as writing its values goes. Number: the server's text of a number
// (integer, decimal, floating point, year), written unquoted where a format has numbers.
enum class ColumnKind { Text, Number };

// Whether a server type code (mysql::FieldType, enum_field_types) is a number type.
bool isNumericType(int typeCode);

bool isValidUtf8(QByteArrayView bytes);
// "0x" and two upper-case hexadecimal digits per byte ("0x" for no bytes).
QByteArray hexText(QByteArrayView bytes);
// Whether `text` is a number as JSON and SQL spell them (optional '-', digits, optional
// fraction, optional exponent), so writing it unquoted cannot change what surrounds it.
bool isPlainNumber(QByteArrayView text);

// --- single values -----------------------------------------------------------------------------

struct CsvOptions
{
    char separator = ',';
    char quote = '"';
    // What stands for NULL: written unquoted; a text value equal to it (or empty, when it is
    // empty) is written quoted, so the two stay apart.
    QByteArray nullText = QByteArrayLiteral("\\N");
};

// One CSV field (RFC 4180): quoted when it holds the separator, the quote, CR or LF, when it
// starts or ends with a blank, or when it could be read as the NULL text; quotes inside doubled.
// Bytes that are not UTF-8 become "0x" + hex.
QByteArray csvField(CellValue value, const CsvOptions &options = {});
// One JSON value: null, a number for a Number column whose text is a plain number, otherwise a
// string (escaped as RFC 8259 asks; bytes that are not UTF-8 as the string "0x...").
QByteArray jsonValue(CellValue value, ColumnKind kind);
// A JSON string of UTF-8 `text` (quotes, backslash and control characters escaped).
QByteArray jsonString(QByteArrayView text);
// One SQL literal: NULL, a plain number unquoted for a Number column, X'...' for bytes that are
// not UTF-8, otherwise a string in single quotes escaped by the client library.
QByteArray sqlLiteral(CellValue value, ColumnKind kind);

// --- whole rows --------------------------------------------------------------------------------
// The writers append to a buffer the caller empties into its file whenever it likes, so an export
// holds no more than one page of rows at a time.

struct ColumnInfo
{
    QByteArray name; // UTF-8
    ColumnKind kind = ColumnKind::Text;
};

class CsvWriter
{
public:
    explicit CsvWriter(std::vector<ColumnInfo> columns, CsvOptions options = {});
    // The header line: the column names as CSV fields.
    void writeHeader(QByteArray &out) const;
    // One record ending in CRLF; `cells` holds one value per column.
    void writeRow(QByteArray &out, const std::vector<CellValue> &cells) const;

private:
    std::vector<ColumnInfo> m_columns;
    CsvOptions m_options;
};

// A JSON array of objects, one per row, the column names as keys, written as the rows come.
class JsonWriter
{
public:
    explicit JsonWriter(std::vector<ColumnInfo> columns);
    void writeBegin(QByteArray &out) const;
    void writeRow(QByteArray &out, const std::vector<CellValue> &cells);
    void writeEnd(QByteArray &out) const;

private:
    std::vector<ColumnInfo> m_columns;
    std::vector<QByteArray> m_keys; // each name as a JSON string, followed by ':'
    bool m_first = true;
};

// "INSERT INTO `table` (`a`, `b`) VALUES (...);" lines, one per row.
class SqlInsertWriter
{
public:
    // `table` is the (unquoted) table name; a non-empty `database` qualifies it.
    SqlInsertWriter(std::vector<ColumnInfo> columns,
                    const QString &table,
                    const QString &database = QString());
    void writeRow(QByteArray &out, const std::vector<CellValue> &cells) const;

private:
    std::vector<ColumnInfo> m_columns;
    QByteArray m_prefix; // "INSERT INTO `t` (`a`, `b`) VALUES ("
};

// --- reading CSV -------------------------------------------------------------------------------

enum class TextEncoding { Utf8, Latin1 };

struct CsvReadOptions
{
    char separator = ',';
    char quote = '"';
    TextEncoding encoding = TextEncoding::Utf8;
    // An unquoted field equal to this is NULL (an empty text: an unquoted empty field is NULL).
    // A quoted field is never NULL.
    QByteArray nullText = QByteArrayLiteral("\\N");
};

// One record: its fields as UTF-8 (nullopt for NULL) and the file's line number (from 1) its
// first field stands on; a field with line breaks makes later records start further down.
struct CsvRecord
{
    std::vector<std::optional<QByteArray>> fields;
    qint64 line = 0;
};

// Reads records one at a time from a device (a file, a buffer), holding one read block and the
// record being read, whatever the size of the file. A UTF-8 byte order mark at the start is
// skipped. Single thread.
class CsvReader
{
public:
    // `blockSize`: bytes read from the device at a time.
    CsvReader(QIODevice *device, CsvReadOptions options, qint64 blockSize = 256 * 1024);
    // The next record; false at the end of the input or on an error (then error() is set, and
    // errorLine() names the line).
    bool next(CsvRecord &record);
    const QString &error() const { return m_error; }
    qint64 errorLine() const { return m_errorLine; }
    // Bytes consumed so far, for a progress bar.
    qint64 position() const { return m_consumed; }

private:
    bool fill();
    bool fail(qint64 line, const QString &text);
    bool finishField(CsvRecord &record, QByteArray &field, bool quoted, qint64 line);

    QIODevice *m_device;
    CsvReadOptions m_options;
    qint64 m_blockSize;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    qint64 m_consumed = 0;
    qint64 m_line = 1;
    bool m_atEnd = false;
    bool m_started = false;
    QString m_error;
    qint64 m_errorLine = 0;
};

} // namespace veldry::manager::db
