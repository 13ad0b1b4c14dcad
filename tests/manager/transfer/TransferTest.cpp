/*
 * Runs table exports and CSV imports against a sandbox database, and exports of rows already held
 * in memory. Files are checked byte by byte, by running them as SQL, or through Python's own csv
 * and json readers; tables are checked through serverRows(), which reads them in a separate
 * session and writes cells as the exports do. The fixture opens one session for the code under
 * test after the database is ready, and closes it before the database goes away.
 */
#include "transfer/CsvImport.h"
#include "transfer/DataExport.h"

#include "support/SandboxDatabaseTest.h"

#include "mysql/Connection.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardItemModel>
#include <QTemporaryDir>

using namespace veldry;
using namespace veldry::manager::transfer;

namespace {

// The SQL texts below spell this name out, so both have to change together.
constexpr auto Db = "transfer_t";

// Reads an exported file back with Python's own csv or json module and prints its rows as a JSON
// array of arrays of strings (null for NULL), numbers kept as the text they were written as.
const char *ReadBack = R"(
import csv, json, sys
kind, path = sys.argv[1], sys.argv[2]
if kind == 'csv':
    with open(path, newline='', encoding='utf-8') as f:
        rows = list(csv.reader(f))
    out = [[None if v == '\\N' else v for v in r] for r in rows[1:]]
    out.insert(0, rows[0])
else:
    with open(path, encoding='utf-8') as f:
        data = json.load(f, parse_float=str, parse_int=str)
    keys = list(data[0].keys()) if data else []
    out = [keys] + [[o[k] for k in keys] for o in data]
print(json.dumps(out))
)";

// The first element of the result is the row of column names, the rest are data rows. Output that
// is not JSON gives an empty array, which then fails the caller's comparison.
QJsonArray readBack(const QString &kind, const QString &path)
{
    QProcess python;
    python.start(QStringLiteral("python3"),
                 { QStringLiteral("-c"), QString::fromUtf8(ReadBack), kind, path });
    python.waitForFinished(60000);
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

// Writes when content is given and reads otherwise. The choice rests on null, not empty: passing
// "" creates an empty file, while the default argument reads. The file is closed when the function
// returns, so it can be opened again at once.
QByteArray fileBytes(const QString &path, const QByteArray &content = {})
{
    QFile file(path);
    if (!content.isNull()) {
        file.open(QIODevice::WriteOnly);
        file.write(content);
        return content;
    }
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Gives each test a database, a temporary folder for files and a root session for the code under
// test.
class TransferTest : public test::SandboxDatabaseTest
{
protected:
    TransferTest()
        : SandboxDatabaseTest(QString::fromLatin1(Db))
    { }

    void SetUp() override
    {
        SandboxDatabaseTest::SetUp();
        // A skip or fatal failure in the base class returns from its own SetUp() only, so it has
        // to be checked here before m_sandbox is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m_dir.isValid());
        // Opened without a default database, so statements sent through it must name transfer_t
        // themselves.
        m_connection = m_sandbox->connectRoot();
        ASSERT_TRUE(m_connection && m_connection->isConnected());
    }

    // An open session can hold locks on the tables, and dropping the database would wait for them.
    void TearDown() override
    {
        m_connection.reset(); // before the database is dropped
        SandboxDatabaseTest::TearDown();
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // The rows of a select as the exports write them: UTF-8 text as it is, other bytes in hex.
    QJsonArray serverRows(const QString &statement)
    {
        // A session of its own, so the check does not disturb m_connection and sees what was
        // committed, not what an import may have left pending.
        auto connection = m_sandbox->connectRoot(Db);
        EXPECT_TRUE(connection->query(statement.toUtf8()));
        auto result = connection->storeResult();
        QJsonArray rows;
        mysql::StoredResult::Row row;
        // After a failed query there is no result; the loop is skipped and an empty array
        // returned.
        while (result && result->fetch(row)) {
            QJsonArray cells;
            for (int c = 0; c < row.columnCount(); ++c) {
                // NULL is tested first because it must stay distinct from an empty value. Of the
                // rest, 'abc' is valid UTF-8 and stays text, while 0x89504E470D0A starts with a
                // byte that cannot begin a character and becomes "0x89504E470D0A".
                if (row.isNull(c))
                    cells.append(QJsonValue::Null);
                else if (manager::db::isValidUtf8(row.value(c)))
                    cells.append(QString::fromUtf8(row.value(c)));
                else
                    cells.append(QString::fromLatin1(manager::db::hexText(row.value(c))));
            }
            rows.append(cells);
        }
        return rows;
    }

    // Fields not set here keep their defaults; tests change separator, encoding, batch size and
    // the like on the returned value.
    ImportSettings importInto(const QString &table, const QString &file, const QStringList &mapping)
    {
        ImportSettings settings;
        settings.path = file;
        settings.database = QString::fromLatin1(Db);
        settings.table = table;
        settings.mapping = mapping;
        return settings;
    }

    // The folder and its files are removed with the fixture, after TearDown().
    QTemporaryDir m_dir;
    std::unique_ptr<mysql::Connection> m_connection;
};

// Each row holds something an export could garble: an empty note in row 1 against a NULL one in
// row 2, separators, quotes and binary data in row 2, both kinds of line break in row 3. In row 4
// the escapes reduce to the two characters \N as real text, which must not be confused with the
// NULL mark.
const QStringList SampleTable {
    "create table transfer_t.sample (id int primary key, name varchar(50) not null,"
    " note text null, price decimal(8,2) null, data varbinary(20) null) engine=InnoDB",
    "insert into transfer_t.sample values (1, 'plain', '', 1.50, 'abc'),"
    " (2, 'a,b \"q\" ;', null, null, 0x89504E470D0A),"
    " (3, 'two\\nlines\\r\\nhere', 'grüß €', -3.25, null),"
    " (4, '', '\\\\N', 0, '')"
};

} // namespace

TEST_F(TransferTest, ExportedCsvAndJsonReadBackAsTheTable)
{
    QStringList setup = SampleTable;
    // The same rows except for the last note, 'x' instead of \N. Python's csv reader drops the
    // quotes that tell the text \N from NULL, so ReadBack would turn it into null.
    setup[1]
        = QString::fromUtf8("insert into transfer_t.sample values (1, 'plain', '', 1.50, 'abc'),"
                            " (2, 'a,b \"q\" ;', null, null, 0x89504E470D0A),"
                            " (3, 'two\\nlines\\r\\nhere', 'grüß €', -3.25, null),"
                            " (4, '', 'x', 0, '')");
    ASSERT_TRUE(m_sandbox->exec(setup));
    QJsonArray expected = serverRows(QStringLiteral("select * from sample order by id"));
    // readBack() puts the column names first, so the expected rows need them too.
    expected.prepend(QJsonArray { "id", "name", "note", "price", "data" });

    for (const ExportFormat format : { ExportFormat::Csv, ExportFormat::Json }) {
        ExportTarget target;
        target.format = format;
        target.path = path(QStringLiteral("sample.") + formatExtension(format));
        quint64 lastDone = 0;
        int calls = 0;
        // A page of 3 rows: the export takes two pages.
        const ExportOutcome outcome = exportTable(*m_connection, Db, QStringLiteral("sample"),
                                                  target, 3, [&](quint64 done, quint64 total) {
                                                      ++calls;
                                                      // The count is cumulative: 4 rows in pages of 3 give
                                                      // calls with 3 and then 4, so the last value equals
                                                      // the total.
                                                      lastDone = done;
                                                      EXPECT_EQ(total, 4u);
                                                  });
        ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
        EXPECT_EQ(outcome.rows, 4u);
        EXPECT_EQ(calls, 2);
        EXPECT_EQ(lastDone, 4u);
        EXPECT_EQ(readBack(formatExtension(format), target.path), expected)
            << fileBytes(target.path).toStdString();
        // Only the chosen file is left in the folder.
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).size(),
                  format == ExportFormat::Csv ? 1 : 2);
    }
}

TEST_F(TransferTest, SqlExportRecreatesTheRowsAndNamesAreQuoted)
{
    ASSERT_TRUE(m_sandbox->exec(SampleTable));
    // A backtick inside a quoted name is written twice, so this creates the table we`ird.
    ASSERT_TRUE(m_sandbox->exec({ "create table transfer_t.`we``ird` like transfer_t.sample" }));
    ExportTarget target;
    target.format = ExportFormat::Sql;
    target.path = path(QStringLiteral("sample.sql"));
    // The table the INSERT statements write to, not the one that is read. The database is given
    // too, because the session that runs the script has no default one.
    target.table = QStringLiteral("we`ird");
    target.database = QString::fromLatin1(Db);
    const ExportOutcome outcome = exportTable(*m_connection, Db, QStringLiteral("sample"), target);
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    const QByteArray script = fileBytes(target.path);
    // Splitting at line ends works only if line breaks inside values are written as escapes. Row 3
    // contains real ones: written raw, they would cut its statement in two and the query would
    // fail.
    for (const QByteArray &statement : script.split('\n')) {
        if (!statement.isEmpty()) {
            ASSERT_TRUE(m_connection->query(statement)) << m_connection->errorText().toStdString();
        }
    }
    EXPECT_EQ(serverRows(QStringLiteral("select * from `we``ird` order by id")),
              serverRows(QStringLiteral("select * from sample order by id")));
}

// Pages of two rows through each way of paging: every row once, in the order of the key.
TEST_F(TransferTest, EveryRowOnceWhateverTheKey)
{
    // Each case gives the export a different key to continue from, or none at all; order is the
    // matching ORDER BY for the expected rows.
    struct Case
    {
        const char *name;
        QStringList setup;
        const char *order;
    } cases[] = {
        { "no key", { "create table transfer_t.t (a varchar(10), b int)" }, "a, b" },
        { "composite text key",
          { "create table transfer_t.t (a varchar(10), b int, primary key (a, b))" },
          "a, b" },
        { "unique not-null key",
          { "create table transfer_t.t (a varchar(10) not null, b int not null, unique key (a, "
            "b))" },
          "a, b" },
        { "binary key", { "create table transfer_t.t (a varbinary(10) primary key, b int)" }, "a" },
    };
    for (const Case &c : cases) {
        // The cases share one table name, so the table of the previous case has to go first.
        QStringList setup { "drop table if exists transfer_t.t" };
        setup += c.setup;
        // Seven rows in pages of two take four pages, so quotes, a backslash, an empty text or a
        // trailing space can be the value where the next page starts. 'x' and 'x ' may compare
        // equal as text, where b tells them apart; as binary keys they differ by a byte.
        setup << "insert into transfer_t.t values ('x''y', 1), ('x', 2), ('x\\\\', 3), ('', 4),"
                 " ('\xc3\xa9', 5), ('Z', 6), ('x ', 7)";
        ASSERT_TRUE(m_sandbox->exec(setup)) << c.name;
        ExportTarget target;
        target.format = ExportFormat::Json;
        target.path = path(QStringLiteral("t.json"));
        const ExportOutcome outcome
            = exportTable(*m_connection, Db, QStringLiteral("t"), target, 2);
        ASSERT_TRUE(outcome.ok) << c.name << ": " << outcome.error.toStdString();
        QJsonArray rows = readBack(QStringLiteral("json"), target.path);
        // Drops the row of column names, which serverRows() does not have.
        rows.removeFirst();
        QJsonArray expected
            = serverRows(QStringLiteral("select * from t order by ") + QLatin1String(c.order));
        if (QLatin1String(c.name) == QLatin1String("no key")) { // the server's order: compare sets
            // Sorts the rows by their JSON text. The result is still a list, so a row exported
            // twice or left out changes it.
            auto sorted = [](QJsonArray a) {
                QList<QByteArray> rows;
                for (const QJsonValue &v : a)
                    rows.append(QJsonDocument(v.toArray()).toJson());
                std::sort(rows.begin(), rows.end());
                return rows;
            };
            EXPECT_EQ(sorted(rows), sorted(expected)) << c.name;
        } else {
            EXPECT_EQ(rows, expected) << c.name;
        }
    }
}

// The export must show the table as it was at the start, whatever other sessions commit between
// its pages.
TEST_F(TransferTest, RowsChangedDuringAnExportNeitherRepeatNorVanish)
{
    ASSERT_TRUE(
        m_sandbox->exec({ "create table transfer_t.moving (id int primary key)",
                          "insert into transfer_t.moving values (1), (2), (3), (4), (5), (6)" }));
    // The change needs its own session, since m_connection is in the middle of the export.
    auto other = m_sandbox->connectRoot(Db);
    ExportTarget target;
    target.path = path(QStringLiteral("moving.csv"));
    // Without a header the file holds nothing but the ids.
    target.csvHeader = false;
    int pages = 0;
    const ExportOutcome outcome = exportTable(
        *m_connection, Db, QStringLiteral("moving"), target, 3, [&](quint64, quint64) {
            // After the first page, another session puts a
            // row in front and takes one out.
            if (++pages == 1) {
                // The first page held 1, 2, 3. Paging by position over the changed rows 0, 1, 2,
                // 3, 4, 6 would continue at the fourth, writing 3 again and never 5. Continuing
                // after key 3 would avoid the repeat but still lose 5.
                EXPECT_TRUE(other->query("insert into moving values (0)"));
                EXPECT_TRUE(other->query("delete from moving where id = 5"));
            }
        });
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    // Row 5 is present and row 0 absent: the state before the other session's changes.
    EXPECT_EQ(fileBytes(target.path), "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n");
}

TEST_F(TransferTest, StoppedOrFailedExportLeavesNoFileAndTheOldOneStands)
{
    ASSERT_TRUE(m_sandbox->exec(SampleTable));
    ExportTarget target;
    target.path = path(QStringLiteral("kept.csv"));
    // An existing file at the target, which a stopped export must leave unchanged.
    fileBytes(target.path, "old content\n");
    mysql::Connection *connection = m_connection.get();
    // With a page of one row, the callback interrupts the session while three of the four rows are
    // still to be read.
    const ExportOutcome stopped = exportTable(*connection, Db, QStringLiteral("sample"), target, 1,
                                              [connection](quint64, quint64) {
                                                  connection->interrupt(); // as Stop does
                                              });
    EXPECT_FALSE(stopped.ok);
    EXPECT_EQ(fileBytes(target.path), "old content\n");
    // The one name in the list shows that no partial or hidden file stayed beside the old one.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "kept.csv" });
    m_connection.reset(); // a stopped session is closed by its owner (DbOperation)

    // Needs a new session because the first one was interrupted.
    auto other = m_sandbox->connectRoot();
    target.path = path(QStringLiteral("never.csv"));
    const ExportOutcome missing = exportTable(*other, Db, QStringLiteral("no_such_table"), target);
    EXPECT_FALSE(missing.ok);
    // The server's own message has to reach the caller.
    EXPECT_TRUE(missing.error.contains(QStringLiteral("doesn't exist")))
        << missing.error.toStdString();
    EXPECT_FALSE(QFile::exists(target.path));
    // Here the table is fine and the file cannot be created, so the export fails on the other
    // side.
    target.path = path(QStringLiteral("no/such/folder/x.csv"));
    EXPECT_FALSE(exportTable(*other, Db, QStringLiteral("sample"), target).ok);
    // The failed export's session holds no lock on the table: it can be altered at once.
    auto third = m_sandbox->connectRoot(Db);
    // The session in other is still open, so a transaction left behind by its failed export would
    // block the ALTER. The short timeout turns such a wait into an error after two seconds instead
    // of a hanging test.
    EXPECT_TRUE(third->query("set session lock_wait_timeout = 2"));
    EXPECT_TRUE(third->query("alter table sample comment 'changed'"))
        << third->errorText().toStdString();
}

// Exports a result already fetched into memory, twice, so the second export has to start at the
// first row again.
TEST_F(TransferTest, HeldRowsOfAStoredResultAndAPage)
{
    ASSERT_TRUE(m_sandbox->exec(SampleTable));
    ASSERT_TRUE(m_connection->query("select id, note, data from transfer_t.sample order by id"));
    auto result = m_connection->storeResult();
    ASSERT_TRUE(result);
    ExportTarget target;
    target.path = path(QStringLiteral("held.csv"));
    ASSERT_TRUE(exportResult(*result, target).ok);
    // Shows how CSV keeps three cases apart: an empty text is nothing between the commas (row 1),
    // NULL is a bare \N (row 2), and the text \N is the same in quotes (row 4). Bytes that are not
    // UTF-8 appear in hex.
    EXPECT_EQ(fileBytes(target.path),
              "id,note,data\r\n1,,abc\r\n2,\\N,0x89504E470D0A\r\n"
              "3,gr\xC3\xBC\xC3\x9F \xE2\x82\xAC,\\N\r\n4,\"\\N\",\r\n");
    target.format = ExportFormat::Json;
    target.path = path(QStringLiteral("held.json"));
    ASSERT_TRUE(exportResult(*result, target).ok);
    const QJsonDocument json = QJsonDocument::fromJson(fileBytes(target.path));
    EXPECT_EQ(json.array().size(), 4);
    // toInt() gives 0 for a JSON string, so this also proves that the id was written as a number.
    EXPECT_EQ(json.array()[1].toObject()["id"].toInt(), 2);
    EXPECT_TRUE(json.array()[1].toObject()["note"].isNull());
    EXPECT_EQ(json.array()[1].toObject()["data"].toString(), "0x89504E470D0A");
}

// Sends difficult fields through both ways of inserting, bound rows and SQL statements, and
// expects the same table from each.
TEST_F(TransferTest, ImportKeepsQuotesSeparatorsLineBreaksAndNull)
{
    ASSERT_TRUE(m_sandbox->exec({ "create table transfer_t.people (id int primary key,"
                                  " name varchar(60), note text, code varbinary(10))" }));
    // Row 1 has the separator and doubled quotes in a field, row 2 both kinds of line break and a
    // bare \N for NULL. In row 3 the quoted \N is text. Row 4 has an unquoted and a quoted empty
    // field, both empty text. Row 5 would break out of a statement that did not escape its quote.
    const QByteArray csv = "ID;Name;skipped;note\r\n"
                           "1;\"a;b \"\"quoted\"\"\";x;plain\r\n"
                           "2;\"two\r\nlines\nin one\";x;\\N\r\n"
                           "3;gr\xC3\xBC\xC3\x9F \xE2\x82\xAC;x;\"\\N\"\r\n"
                           "4;;x;\"\"\r\n"
                           "5;\"'); drop table people; --\";x;`\r\n";
    const QString file = path(QStringLiteral("people.csv"));
    fileBytes(file, csv);
    ImportSettings settings = importInto(
        QStringLiteral("people"), file,
        defaultMapping(manager::db::CsvRecord { { "ID", "Name", "skipped", "note" }, 1 }, 4,
                       { "id", "name", "note", "code" }));
    // Names are matched without regard to case, so ID finds id. The field "skipped" has no such
    // column and gets an empty name, which leaves it out; the column code has no field and is not
    // filled.
    EXPECT_EQ(settings.mapping, (QStringList { "id", "name", "", "note" }));
    settings.csv.separator = ';';
    settings.batchBytes = 40; // several statements
    const QJsonArray expected {
        QJsonArray { "1", "a;b \"quoted\"", "plain" },
        QJsonArray { "2", "two\r\nlines\nin one", QJsonValue::Null },
        QJsonArray { "3", QString::fromUtf8("grüß €"), "\\N" },
        QJsonArray { "4", "", "" },
        QJsonArray { "5", "'); drop table people; --", "`" },
    };
    for (const bool bound : { true, false }) {
        // Both passes insert the same ids, so the second would fail on duplicate keys without
        // this.
        ASSERT_TRUE(m_sandbox->exec({ "truncate table transfer_t.people" }));
        settings.boundRows = bound;
        qint64 lastDone = 0;
        const ImportOutcome outcome
            = importCsv(*m_connection, settings, [&](qint64 done, qint64 total) {
                  lastDone = done;
                  // Progress is measured in bytes of the file, not in rows, and has to end at the
                  // full size.
                  EXPECT_EQ(total, csv.size());
              });
        ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
        EXPECT_EQ(outcome.rows, 5u);
        EXPECT_EQ(lastDone, csv.size());
        EXPECT_EQ(serverRows(QStringLiteral("select id, name, note from people order by id")),
                  expected)
            << (bound ? "bound rows" : "statements");
    }
}

TEST_F(TransferTest, ImportReadsLatin1AndAnEmptyNullText)
{
    ASSERT_TRUE(m_sandbox->exec({ "create table transfer_t.words (w varchar(20), n int)" }));
    const QString file = path(QStringLiteral("latin1.csv"));
    // In Latin-1 each accented letter is one byte, such as FC for ü. Read as UTF-8, these bytes
    // would be invalid.
    fileBytes(file, "gr\xFC\xDF,1\n\"\",\n\xE9t\xE9,3\n");
    ImportSettings settings = importInto(QStringLiteral("words"), file, { "w", "n" });
    // The first line is data, so the mapping applies by position alone.
    settings.header = false;
    settings.csv.encoding = manager::db::TextEncoding::Latin1;
    settings.csv.nullText = "";
    const ImportOutcome outcome = importCsv(*m_connection, settings);
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    const QJsonArray expected { QJsonArray { QString::fromUtf8("grüß"), "1" },
                                QJsonArray { "", QJsonValue::Null },
                                QJsonArray { QString::fromUtf8("été"), "3" } };
    EXPECT_EQ(serverRows(QStringLiteral("select w, n from words")), expected);
}

// Each bad file leaves the table as it was (rows imported before the bad line rolled back) and
// the error names the line.
TEST_F(TransferTest, BadLineLeavesTheTableAsItWasAndNamesTheLine)
{
    ASSERT_TRUE(
        m_sandbox->exec({ "create table transfer_t.items (id int primary key, qty int not null,"
                          " label varchar(5))",
                          "insert into transfer_t.items values (100, 1, 'old')" }));
    // The existing row must survive each failed import, and its key 100 causes the conflict in the
    // duplicate key case.
    const QJsonArray before = serverRows(QStringLiteral("select * from items"));
    struct Case
    {
        const char *name;
        QByteArray csv;
        qint64 line;
        // Part of the expected message, compared without regard to case.
        const char *says;
    } cases[] = {
        { "not a number", "id,qty,label\n1,1,a\n2,2,\"b\nb\"\n3,three,c\n4,4,d\n", 5,
          "Incorrect integer" },
        { "too long for the column", "id,qty,label\n1,1,a\n2,2,abcdefgh\n", 3, "too long" },
        { "NULL in a NOT NULL column", "id,qty,label\n1,1,a\n2,\\N,b\n", 3, "cannot be null" },
        { "duplicate key", "id,qty,label\n1,1,a\n2,2,b\n100,3,c\n", 4, "Duplicate" },
        { "missing field", "id,qty,label\n1,1,a\n2,2\n", 3, "2 fields" },
        { "quote never closed", "id,qty,label\n1,1,a\n2,2,\"b\n3,3,c\n", 3, "not closed" },
    };
    for (const Case &c : cases) {
        // Both ways of inserting, each with two batch sizes. 1 << 20 is 1048576 bytes, so a whole
        // file fits in one batch and the error must still be traced to its line. With 10 bytes,
        // good rows have already been sent when the bad one comes and must be rolled back.
        for (const auto &[batch, bound] :
             { std::pair { qsizetype(1 << 20), true }, std::pair { qsizetype(10), true },
               std::pair { qsizetype(1 << 20), false }, std::pair { qsizetype(10), false } }) {
            const QString file = path(QStringLiteral("bad.csv"));
            fileBytes(file, c.csv);
            ImportSettings settings
                = importInto(QStringLiteral("items"), file, { "id", "qty", "label" });
            settings.batchBytes = batch;
            settings.boundRows = bound;
            // A new session for each run, so one failed import cannot affect the next.
            auto connection = m_sandbox->connectRoot();
            const ImportOutcome outcome = importCsv(*connection, settings);
            EXPECT_FALSE(outcome.ok) << c.name;
            EXPECT_EQ(outcome.line, c.line) << c.name << " batch " << batch << " bound " << bound
                                            << ": " << outcome.error.toStdString();
            EXPECT_TRUE(outcome.error.startsWith(QStringLiteral("Line %1").arg(c.line)))
                << outcome.error.toStdString();
            EXPECT_TRUE(outcome.error.contains(QLatin1String(c.says), Qt::CaseInsensitive))
                << c.name << ": " << outcome.error.toStdString();
            EXPECT_EQ(serverRows(QStringLiteral("select * from items")), before) << c.name;
        }
    }
}

// MyISAM cannot roll back, so a bad line could not be undone. The import has to refuse before the
// first row: the file itself is valid, and the table must still be empty.
TEST_F(TransferTest, ImportRefusesATableWithoutTransactions)
{
    ASSERT_TRUE(m_sandbox->exec({ "create table transfer_t.plain (id int) engine=MyISAM" }));
    const QString file = path(QStringLiteral("one.csv"));
    fileBytes(file, "id\n1\n");
    const ImportOutcome outcome
        = importCsv(*m_connection, importInto(QStringLiteral("plain"), file, { "id" }));
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.error.contains(QStringLiteral("MyISAM"))) << outcome.error.toStdString();
    EXPECT_EQ(m_sandbox->scalar(QStringLiteral("select count(*) from transfer_t.plain")), "0");
}

// Held rows of a grid's model: exact bytes and NULL where the model answers the two roles, its
// texts otherwise; right-aligned columns are numbers.
TEST(HeldRowsExport, ModelRowsWithAndWithoutTheValueRoles)
{
    // No database is needed here, so the test stands outside the fixture and has its own folder.
    QTemporaryDir dir;
    QStandardItemModel model(3, 3);
    model.setHorizontalHeaderLabels({ "n", "text", "raw" });
    for (int r = 0; r < 3; ++r) {
        auto *number = new QStandardItem(QString::number(r * 10));
        // The alignment is what makes this column a number: 20 is written without quotes.
        number->setData(int(Qt::AlignRight | Qt::AlignVCenter), Qt::TextAlignmentRole);
        model.setItem(r, 0, number);
        model.setItem(r, 1, new QStandardItem(QStringLiteral("row \"%1\"").arg(r)));
        auto *raw = new QStandardItem(QStringLiteral("0x89..."));
        // The length is given, so exactly the four bytes 89 50 4E 47 are stored. The export must
        // write these and not the shortened display text "0x89...".
        raw->setData(QByteArray("\x89PNG", 4), ModelBytesRole);
        // Row 1 has both bytes and the null mark; the mark wins, as the SQL output below shows.
        raw->setData(r == 1, ModelNullRole);
        model.setItem(r, 2, raw);
    }
    model.item(2, 1)->setData(QVariant(), Qt::EditRole); // no text at all: NULL
    ExportTarget target;
    target.format = ExportFormat::Json;
    target.path = dir.filePath(QStringLiteral("model.json"));
    // Rows are written in the order asked for, not the model's: row 2 (n = 20) comes before row 0
    // (n = 0).
    const ExportOutcome outcome = exportModel(model, { 2, 0 }, target);
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    EXPECT_EQ(outcome.rows, 2u);
    EXPECT_EQ(fileBytes(target.path),
              "[\n{\"n\":20,\"text\":null,\"raw\":\"0x89504E47\"},\n"
              "{\"n\":0,\"text\":\"row \\\"0\\\"\",\"raw\":\"0x89504E47\"}\n]\n");
    target.format = ExportFormat::Sql;
    target.path = dir.filePath(QStringLiteral("model.sql"));
    target.table = QStringLiteral("result");
    ASSERT_TRUE(exportModel(model, { 1 }, target).ok);
    // No database was set in the target, so the table name stands alone. The quotes inside the
    // text are escaped, and the marked row gives a bare NULL.
    EXPECT_EQ(fileBytes(target.path),
              "INSERT INTO `result` (`n`, `text`, `raw`) VALUES (10, 'row \\\"1\\\"', NULL);\n");
}

// Every column type through an SQL export run into a copy of the table: the copy holds the
// original's values.
TEST_F(TransferTest, EveryColumnTypeSurvivesAnSqlExport)
{
    // Row 1 has values near the limits: the decimal uses all 30 digits, more than a double can
    // hold. Row 2 has values easily mistaken for others: the JSON null, the text 'NULL', \N as an
    // enum member, empty texts, and the byte C3, which is an incomplete UTF-8 character. Row 3 is
    // NULL in all columns but the key.
    ASSERT_TRUE(m_sandbox->exec(
        { "create table transfer_t.kinds (id int primary key, b bit(12), d decimal(30,10),"
          " f float, g double, j json, p geometry, t datetime(6), e enum('a','b,c','\\\\N'),"
          " s set('x','y'), u varchar(20) character set utf8mb4, l varchar(20) character set "
          "latin1, bl blob, vb varbinary(20), ti time(3), y year, tx text)",
          "insert into transfer_t.kinds values"
          " (1, b'101010101010', 12345678901234567890.0123456789, 3.14159, 1e300,"
          " '{\"a\": [1, \"\\\\u00e9\"]}', point(0, 0), '2024-02-29 23:59:59.123456', 'b,c',"
          " 'x,y', 'emoji \xF0\x9F\x98\x80', 'caf\xC3\xA9', 'a\\0b', 0x0001, '-838:59:59.999',"
          " 2155, '\\\\N')",
          "insert into transfer_t.kinds values"
          " (2, b'0', -0.0000000001, -1.5e-30, -0.0, 'null', st_geomfromtext('LINESTRING(1 1,"
          " 2 2)'), '1000-01-01 00:00:00', '\\\\N', '', '', '', '', x'C3', '00:00:00', 0,"
          " 'NULL')",
          "insert into transfer_t.kinds (id) values (3)" }));
    ExportTarget target;
    target.format = ExportFormat::Sql;
    target.path = path(QStringLiteral("kinds.sql"));
    target.table = QStringLiteral("copy_sql");
    ASSERT_TRUE(exportTable(*m_connection, Db, QStringLiteral("kinds"), target).ok);
    ASSERT_TRUE(m_sandbox->exec({ "create table transfer_t.copy_sql like transfer_t.kinds" }));
    // The target names no database, so the script needs a session that has transfer_t as its
    // default.
    auto into = m_sandbox->connectRoot(Db);
    // One statement per line, as line breaks inside values are escaped; the empty piece after the
    // last line end is skipped.
    for (const QByteArray &statement : fileBytes(target.path).split('\n')) {
        if (!statement.isEmpty()) {
            ASSERT_TRUE(into->query(statement)) << into->errorText().toStdString() << "\n"
                                                << statement.toStdString();
        }
    }
    EXPECT_EQ(serverRows(QStringLiteral("select * from copy_sql order by id")),
              serverRows(QStringLiteral("select * from kinds order by id")));
}

// Keys whose values, written back as a text, do not find their place in the key's order (ENUM and
// SET order by their members' places, FLOAT comes rounded): pages of one row still give every
// row once, in the key's order.
TEST_F(TransferTest, EveryRowOnceWhenTheKeyOrdersOtherwiseThanItsText)
{
    // The enum orders as z, a, m: a page continuing with texts greater than 'z' would find neither
    // of the others. The float stored for 0.1 is slightly larger than 0.1, so continuing after the
    // printed value would find the same row again and again.
    struct Case
    {
        const char *name;
        const char *type;
        const char *values;
    } cases[] = {
        { "enum", "enum('z','a','m')", "('z'), ('a'), ('m')" },
        { "set", "set('b','a')", "('b'), ('a'), ('a,b')" },
        { "float", "float", "(0.1), (0.2), (0.3)" },
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(m_sandbox->exec({ "drop table if exists transfer_t.odd",
                                      QStringLiteral("create table transfer_t.odd (k %1 primary "
                                                     "key)")
                                          .arg(QLatin1String(c.type)),
                                      QStringLiteral("insert into transfer_t.odd values %1")
                                          .arg(QLatin1String(c.values)) }))
            << c.name;
        ExportTarget target;
        target.format = ExportFormat::Json;
        target.path = path(QStringLiteral("odd.json"));
        int pages = 0;
        const ExportOutcome outcome = exportTable(*m_connection, Db, QStringLiteral("odd"), target,
                                                  1, [&](quint64, quint64) {
                                                      // Three rows need few pages. Paging that never gets
                                                      // past a row would run forever, so the export is
                                                      // interrupted after ten and the test fails instead
                                                      // of hanging.
                                                      if (++pages > 10)
                                                          m_connection->interrupt();
                                                  });
        ASSERT_TRUE(outcome.ok) << c.name << ": " << outcome.error.toStdString();
        QJsonArray rows = readBack(QStringLiteral("json"), target.path);
        rows.removeFirst();
        // ORDER BY k uses the key's own order, so this checks the sequence as well as the set of
        // rows.
        EXPECT_EQ(rows, serverRows(QStringLiteral("select * from odd order by k"))) << c.name;
        if (m_connection->wasInterrupted())
            m_connection = m_sandbox->connectRoot();
    }
}
