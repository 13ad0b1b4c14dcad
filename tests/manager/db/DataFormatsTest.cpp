/*
 * Checks how cell values are turned into CSV, JSON and SQL text and how CSV is read back into
 * records. The functions for single values come first, then the writers that append whole rows to
 * a byte array, then the reader, and last a round trip through CSV writer and reader. A cell is a
 * view of bytes with a separate null flag, and much of the checking is about keeping NULL, the
 * empty text and a text that looks like the NULL marker apart. The reader tests share one helper
 * that sets the block size, so the same input can be cut at different places.
 */
#include "db/DataFormats.h"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace veldry::manager::db;

namespace {

// The length is taken up to the first zero byte, so values that contain one are built from a view
// with an explicit length instead. The cell only refers to the bytes; the string literals passed
// here live as long as the program.
CellValue text(const char *bytes)
{
    return { QByteArrayView(bytes), false };
}
// Has no bytes, just like text(""), and differs from it only by the flag.
const CellValue Null { QByteArrayView(), true };

// Collects records until next() returns false, which happens at the end of the input as well as on
// an error. Only error() and errorLine() tell the two apart, so they are read after the loop.
// Records completed before an error are still returned.
std::vector<CsvRecord> readAll(const QByteArray &input,
                               const CsvReadOptions &options,
                               qint64 blockSize,
                               QString *error = nullptr,
                               qint64 *errorLine = nullptr)
{
    QBuffer buffer;
    // QBuffer ignores setData() once it is open, so the data goes in first.
    buffer.setData(input);
    buffer.open(QIODevice::ReadOnly);
    CsvReader reader(&buffer, options, blockSize);
    std::vector<CsvRecord> records;
    CsvRecord record;
    // One record object is reused for all calls; push_back stores a copy before the next call
    // overwrites it.
    while (reader.next(record))
        records.push_back(record);
    if (error)
        *error = reader.error();
    if (errorLine)
        *errorLine = reader.errorLine();
    return records;
}

using Fields = std::vector<std::optional<QByteArray>>;

} // namespace

TEST(DataFormats, Utf8AndNumbers)
{
    EXPECT_TRUE(isValidUtf8("plain"));
    EXPECT_TRUE(isValidUtf8("gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80"));
    // 0x89 has the bit pattern of a continuation byte and cannot start a character.
    EXPECT_FALSE(isValidUtf8("\x89PNG"));
    EXPECT_FALSE(isValidUtf8("\xC3")); // cut short
    EXPECT_FALSE(isValidUtf8("\xC0\xAF")); // overlong '/'
    EXPECT_FALSE(isValidUtf8("\xED\xA0\x80")); // a surrogate
    EXPECT_EQ(hexText("\x89PN"), "0x89504E");
    // The test goes by the form of the text, not by its range: the last number does not fit a
    // signed 64-bit integer and still passes. The refused forms below include 007, 1. and .5,
    // which JSON does not accept as numbers either.
    for (const char *number : { "0", "-12", "3.25", "1e10", "-0.5E-3", "12345678901234567890" })
        EXPECT_TRUE(isPlainNumber(number)) << number;
    for (const char *notNumber :
         { "", "-", "007", "1.", ".5", "1e", "1,5", "1 OR 1=1", "0x1F", "inf" })
        EXPECT_FALSE(isPlainNumber(notNumber)) << notNumber;
    EXPECT_TRUE(isNumericType(3));
    EXPECT_TRUE(isNumericType(246));
    EXPECT_FALSE(isNumericType(253)); // VAR_STRING
    EXPECT_FALSE(isNumericType(16)); // BIT is bytes
}

TEST(DataFormats, CsvFields)
{
    // The cases hold references to these option objects, so they are named variables that outlive
    // the array.
    const CsvOptions standard;
    CsvOptions emptyNull;
    emptyNull.nullText = "";
    CsvOptions semicolon;
    semicolon.separator = ';';
    // A field is quoted when it holds the separator, a quote, a line break or a leading space, or
    // when it equals the NULL marker. With an empty marker, NULL is written as nothing and the
    // empty text as two quotes. Bytes that are not UTF-8 become hex text, as in the six bytes of
    // the PNG case.
    struct Case
    {
        CellValue value;
        const CsvOptions &options;
        QByteArray expected;
    } cases[] = {
        { text("plain"), standard, "plain" },
        { text("a,b"), standard, "\"a,b\"" },
        { text("a,b"), semicolon, "a,b" },
        { text("a;b"), semicolon, "\"a;b\"" },
        { text("say \"hi\""), standard, "\"say \"\"hi\"\"\"" },
        { text("two\nlines"), standard, "\"two\nlines\"" },
        { text("cr\rhere"), standard, "\"cr\rhere\"" },
        { text(" padded"), standard, "\" padded\"" },
        { text(""), standard, "" },
        { Null, standard, "\\N" },
        { text("\\N"), standard, "\"\\N\"" }, // the text, not NULL
        { text(""), emptyNull, "\"\"" },
        { Null, emptyNull, "" },
        { { QByteArrayView("\x89PNG\r\n", 6), false }, standard, "0x89504E470D0A" },
        { text("gr\xC3\xBC\xC3\x9F"), standard, "gr\xC3\xBC\xC3\x9F" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(csvField(c.value, c.options), c.expected) << c.expected.constData();
}

TEST(DataFormats, JsonAndSqlValues)
{
    // A numeric column alone does not allow a bare value; the text must also be a plain number. So
    // 42 stays bare, while 0007 and the text with a drop statement are quoted even under
    // ColumnKind::Number. Control characters differ by format: JSON escapes the tab and byte 1,
    // the SQL literal keeps both as they are and escapes only the line feed. Bytes that are not
    // UTF-8 become a hex string in JSON and an X'' literal in SQL.
    struct Case
    {
        CellValue value;
        ColumnKind kind;
        QByteArray json;
        QByteArray sql;
    } cases[] = {
        { Null, ColumnKind::Text, "null", "NULL" },
        { Null, ColumnKind::Number, "null", "NULL" },
        { text("42"), ColumnKind::Number, "42", "42" },
        { text("-1.50"), ColumnKind::Number, "-1.50", "-1.50" },
        { text("42"), ColumnKind::Text, "\"42\"", "'42'" },
        { text("0007"), ColumnKind::Number, "\"0007\"", "'0007'" }, // zero-filled
        { text(""), ColumnKind::Text, "\"\"", "''" },
        { text("it's \"q\" \\ \n\t"), ColumnKind::Text, "\"it's \\\"q\\\" \\\\ \\n\\t\"",
          "'it\\'s \\\"q\\\" \\\\ \\n\t'" },
        { text("\x01"), ColumnKind::Text, "\"\\u0001\"", "'\x01'" },
        { text("1); drop table t; --"), ColumnKind::Number, "\"1); drop table t; --\"",
          "'1); drop table t; --'" },
        { { QByteArrayView("\xFF\x00\x01", 3), false },
          ColumnKind::Text,
          "\"0xFF0001\"",
          "X'FF0001'" },
        { text("\xE2\x82\xAC"), ColumnKind::Text, "\"\xE2\x82\xAC\"", "'\xE2\x82\xAC'" },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(jsonValue(c.value, c.kind), c.json) << c.json.constData();
        EXPECT_EQ(sqlLiteral(c.value, c.kind), c.sql) << c.sql.constData();
    }
}

TEST(DataFormats, RowWriters)
{
    // The backquote in the second name matters only to SQL, where it is doubled inside the
    // identifier. CSV and JSON write it unchanged.
    const std::vector<ColumnInfo> columns { { "id", ColumnKind::Number },
                                            { "na`me", ColumnKind::Text } };
    const std::vector<std::vector<CellValue>> rows { { text("1"), text("a,\"b\"") },
                                                     { text("2"), Null } };
    QByteArray csv;
    CsvWriter csvWriter(columns);
    csvWriter.writeHeader(csv);
    for (const auto &row : rows)
        csvWriter.writeRow(csv, row);
    // The header and each row end in CR LF. The value a,"b" is quoted for its comma, and each of
    // its own quotes is doubled.
    EXPECT_EQ(csv, "id,na`me\r\n1,\"a,\"\"b\"\"\"\r\n2,\\N\r\n");

    QByteArray json;
    JsonWriter jsonWriter(columns);
    jsonWriter.writeBegin(json);
    for (const auto &row : rows)
        jsonWriter.writeRow(json, row);
    jsonWriter.writeEnd(json);
    // The comma stands between two rows and not after the last one, which would make the array
    // invalid JSON.
    EXPECT_EQ(json, "[\n{\"id\":1,\"na`me\":\"a,\\\"b\\\"\"},\n{\"id\":2,\"na`me\":null}\n]\n");

    QByteArray empty;
    JsonWriter none(columns);
    // With no rows the brackets stand side by side, so the line break after the opening bracket
    // appears only when a row follows.
    none.writeBegin(empty);
    none.writeEnd(empty);
    EXPECT_EQ(empty, "[]\n");

    QByteArray sql;
    // Database and table are passed separately and quoted one by one, so the dot between them
    // stays outside the backquotes and t`x becomes `t``x`.
    SqlInsertWriter sqlWriter(columns, "t`x", "shop");
    for (const auto &row : rows)
        sqlWriter.writeRow(sql, row);
    EXPECT_EQ(sql,
              "INSERT INTO `shop`.`t``x` (`id`, `na``me`) VALUES (1, 'a,\\\"b\\\"');\n"
              "INSERT INTO `shop`.`t``x` (`id`, `na``me`) VALUES (2, NULL);\n");
}

// Every case read with the whole input in one block and one byte at a time, so a record, a
// doubled quote or a CR LF cut by a block boundary reads the same.
TEST(DataFormats, CsvReaderRecordsAndLines)
{
    CsvReadOptions standard;
    CsvReadOptions tabs;
    tabs.separator = '\t';
    tabs.quote = '\'';
    CsvReadOptions latin1;
    latin1.encoding = TextEncoding::Latin1;
    CsvReadOptions nullWord;
    nullWord.nullText = "NULL";
    CsvReadOptions emptyNull;
    emptyNull.nullText = "";
    struct Case
    {
        const char *name;
        QByteArray input;
        const CsvReadOptions &options;
        std::vector<Fields> records;
        std::vector<qint64> lines;
    } cases[] = {
        { "plain", "a,b\n1,2\n", standard, { { "a", "b" }, { "1", "2" } }, { 1, 2 } },
        { "no final line break", "a,b", standard, { { "a", "b" } }, { 1 } },
        { "CR LF and lone CR",
          "a\r\nb\rc\r\n",
          standard,
          { { "a" }, { "b" }, { "c" } },
          { 1, 2, 3 } },
        { "quoted separator and quote",
          "\"x,y\",\"say \"\"hi\"\"\"\n",
          standard,
          { { "x,y", "say \"hi\"" } },
          { 1 } },
        { "line breaks in a field",
          "1,\"two\r\nlines\nhere\"\n2,x\n",
          standard,
          { { "1", "two\r\nlines\nhere" }, { "2", "x" } },
          { 1, 4 } },
        { "empty fields", ",,\n", standard, { { "", "", "" } }, { 1 } },
        { "blank lines skipped", "a\n\n\nb\n", standard, { { "a" }, { "b" } }, { 1, 4 } },
        { "NULL marker",
          "\\N,\"\\N\",,\"\"\n",
          standard,
          { { std::nullopt, "\\N", "", "" } },
          { 1 } },
        { "NULL word",
          "NULL,\"NULL\",null\n",
          nullWord,
          { { std::nullopt, "NULL", "null" } },
          { 1 } },
        { "empty is NULL", ",\"\",x\n", emptyNull, { { std::nullopt, "", "x" } }, { 1 } },
        { "tab and single quote", "'a\tb'\t'it''s'\n", tabs, { { "a\tb", "it's" } }, { 1 } },
        { "quote inside an unquoted field", "ab\"c,d\n", standard, { { "ab\"c", "d" } }, { 1 } },
        { "UTF-8 with BOM",
          "\xEF\xBB\xBFgr\xC3\xBC\xC3\x9F,\xE2\x82\xAC\n",
          standard,
          { { "gr\xC3\xBC\xC3\x9F", "\xE2\x82\xAC" } },
          { 1 } },
        { "Latin-1",
          "gr\xFC\xDF,\"\xE9t\xE9\"\n",
          latin1,
          { { "gr\xC3\xBC\xC3\x9F", "\xC3\xA9t\xC3\xA9" } },
          { 1 } },
    };
    for (const Case &c : cases) {
        // The first size is larger than any input here, so everything arrives in one block; the
        // second puts a boundary after every byte.
        for (const qint64 block : { qint64(1 << 16), qint64(1) }) {
            QString error;
            const auto records = readAll(c.input, c.options, block, &error);
            EXPECT_TRUE(error.isEmpty()) << c.name << ": " << error.toStdString();
            // Has to stop the test on a mismatch, because the loop below uses the same index for
            // the expected records and lines.
            ASSERT_EQ(records.size(), c.records.size()) << c.name << " block " << block;
            for (size_t i = 0; i < records.size(); ++i) {
                EXPECT_EQ(records[i].fields, c.records[i]) << c.name << " record " << i;
                EXPECT_EQ(records[i].line, c.lines[i]) << c.name << " record " << i;
            }
        }
    }
}

TEST(DataFormats, CsvReaderErrorsNameTheLine)
{
    struct Case
    {
        const char *name;
        QByteArray input;
        size_t recordsBefore;
        qint64 line;
    } cases[] = {
        { "quote never closed", "a\nb\n\"open\nstill\n", 2, 3 },
        { "text after the closing quote", "a\n\"x\"y,z\n", 1, 2 },
        { "not UTF-8", "ok\nok\n\xE9t\xE9\n", 2, 3 },
    };
    for (const Case &c : cases) {
        for (const qint64 block : { qint64(1 << 16), qint64(1) }) {
            QString error;
            qint64 line = 0;
            const auto records = readAll(c.input, CsvReadOptions(), block, &error, &line);
            EXPECT_EQ(records.size(), c.recordsBefore) << c.name;
            EXPECT_EQ(line, c.line) << c.name;
            // The message must name the same line as errorLine(), so the two cannot drift apart.
            EXPECT_TRUE(error.contains(QStringLiteral("Line %1").arg(c.line)))
                << c.name << ": " << error.toStdString();
        }
    }
}

TEST(DataFormats, WrittenCsvReadsBackTheSameValues)
{
    const std::vector<ColumnInfo> columns { { "a", ColumnKind::Text }, { "b", ColumnKind::Text } };
    // The values are those a careless writer or reader would change: a separator, quotes with a CR
    // LF inside the field, NULL beside an empty text, the marker as a real text and a leading
    // space.
    const std::vector<std::vector<CellValue>> rows { { text("x,y"), text("\"q\"\r\nz") },
                                                     { Null, text("") },
                                                     { text("\\N"), text(" lead") } };
    // Runs once with the usual marker and once with an empty one, where NULL and the empty text
    // differ only by the quotes in the file.
    for (const QByteArray &nullText : { QByteArray("\\N"), QByteArray() }) {
        CsvOptions options;
        options.nullText = nullText;
        CsvWriter writer(columns, options);
        QByteArray csv;
        for (const auto &row : rows)
            writer.writeRow(csv, row);
        CsvReadOptions readOptions;
        // The reader needs the marker the writer used; otherwise a NULL written as \N would come
        // back as a text of two characters.
        readOptions.nullText = nullText;
        // Blocks of three bytes cut through fields, doubled quotes and line ends. No header was
        // written, so the record count must equal the row count.
        const auto records = readAll(csv, readOptions, 3);
        ASSERT_EQ(records.size(), rows.size());
        for (size_t r = 0; r < rows.size(); ++r) {
            for (size_t c = 0; c < columns.size(); ++c) {
                const CellValue &cell = rows[r][c];
                const auto &read = records[r].fields[c];
                // Presence is compared first, so a NULL read as an empty text fails here, and the
                // bytes are compared only when there is a value to read.
                EXPECT_EQ(read.has_value(), !cell.null) << r << "," << c;
                if (read) {
                    EXPECT_EQ(*read, cell.bytes.toByteArray()) << r << "," << c;
                }
            }
        }
    }
}
