// The console as an SQL editor, through its window: the result grids, Run Statement and Run
// Selection, completion, the history and the question before a changed script is closed.
#include "console/CompletionCatalogue.h"
#include "console/ResultSetModel.h"
#include "console/ResultTabs.h"
#include "console/RunHistory.h"
#include "console/SQLConsoleController.h"
#include "console/SqlEditor.h"
#include "db/ServerList.h"
#include "shell/ManagerContext.h"
#include "shell/PreferenceKeys.h"
#include "support/Sandbox.h"
#include "ui/ResultTextView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>

using namespace veldry::manager;
using veldry::manager::console::ResultSetModel;
using veldry::manager::console::RunHistory;
using veldry::manager::console::SQLConsoleController;
using veldry::manager::console::SqlEditor;

namespace {

// The rows as Python's csv module reads a file: a list of lists of texts, as JSON.
QJsonArray readCsvWithPython(const QString &path, const QString &delimiter = QStringLiteral(","))
{
    // After -c, sys.argv[0] is "-c" itself, so the path arrives as argv[1] and the delimiter as
    // argv[2]. newline='' hands line breaks to the csv module untouched, so a quoted field such as
    // 'two\nlines' is read back as one value.
    QProcess python;
    python.start(QStringLiteral("python3"),
                 { QStringLiteral("-c"),
                   QStringLiteral("import csv, json, sys\n"
                                  "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                  "    print(json.dumps(list(csv.reader(f, delimiter=sys.argv[2]))))\n"),
                   path, delimiter });
    // ASSERT_ macros need a function that returns void, hence EXPECT_ here. If python does not
    // start there is no output to parse, and the caller gets an empty array, which its check of
    // the row count turns into a failure.
    EXPECT_TRUE(python.waitForFinished(20000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

// Gives each test a console on the same four rows, with its own state folder, credentials and
// preferences. These are process-wide, so what SetUp changes TearDown has to put back. Tests reach
// the widgets by object name through control(), and read the database over a second connection to
// check what the console did.
class ConsoleEditor : public testing::Test
{
protected:
    // The order matters: environment, preferences, credentials and database have to stand before
    // the console is made and connected, as the last steps here.
    void SetUp() override
    {
        // A skip returns from SetUp and the test body does not run, but GoogleTest still calls
        // TearDown, which therefore has to cope with members that were never filled.
        sandbox = veldry::test::Sandbox::fromEnvironment();
        if (!sandbox)
            GTEST_SKIP() << "no sandbox server (run through scripts/test.sh)";
        home = std::make_unique<veldry::test::ScratchHome>();
        oldState = qgetenv("XDG_STATE_HOME");
        // Set before the preferences are reset and the console is made, so that what they keep
        // under the state folder goes into the scratch home and not into the user's own.
        qputenv("XDG_STATE_HOME", (home->path() + "/state").toUtf8());
        veldry::prefs::PreferencesStore::resetShared();
        auto creds = std::make_unique<veldry::keyring::MemoryCredentialStore>();
        // The key "0" is the server's id. The same id keys the host, user, name and port maps
        // below, which is how the password and the entry belong together.
        creds->write("0", sandbox->password);
        ManagerContext::setCredentials(std::move(creds));
        auto &store = ManagerContext::preferences();
        ServerList::registerDefaults(store);
        store.setMap(keys::LoginServerList, { { "0", sandbox->host } });
        store.setMap(keys::LoginUserList, { { "0", "root" } });
        store.setMap(keys::LoginDisplayNameList, { { "0", "Sandbox" } });
        store.setMap(keys::LoginPortList, { { "0", sandbox->port } });
        // With this list removed, the credential store above is the one place where the setup puts
        // the password.
        store.remove(keys::LoginPassList);
        ASSERT_TRUE(store.flush());
        // The rows hold the awkward values: NULL once in each of name, price and note, empty texts
        // beside them, a quote and a comma in one value, a line break in another, and prices where
        // 10.00 comes before 2.50 as text but after it as a number.
        ASSERT_TRUE(sandbox->exec({ "drop database if exists console_ed",
                                    "create database console_ed",
                                    "create table console_ed.item (id int not null primary key, "
                                    "name varchar(40), price decimal(8,2), note text)",
                                    "insert into console_ed.item values (1, 'pen', 2.50, ''), "
                                    "(2, NULL, 10.00, 'a \"quoted\", text'), "
                                    "(3, 'ink', NULL, 'two\nlines'), (4, '', 0.99, NULL)" }));
        console = std::make_unique<SQLConsoleController>();
        ASSERT_TRUE(console->initWithServer("localhost"));
        // Typed into the window's own database field, so the scripts of the tests can name the
        // table as plain `item`.
        control<QLineEdit>("settingDatabase")->setText("console_ed");
    }
    void TearDown() override
    {
        // The console goes first, while the credentials and preferences it was opened with still
        // stand. `home` is null when SetUp skipped; the environment was not changed then, and
        // writing the empty oldState would spoil it.
        console.reset();
        ManagerContext::setCredentials(nullptr);
        veldry::prefs::PreferencesStore::resetShared();
        if (home)
            qputenv("XDG_STATE_HOME", oldState);
    }
    // Searches the console's whole widget tree by type and object name. A miss is recorded as a
    // failure but still returns null, so a caller that goes on to use a widget which may be absent
    // has to ASSERT on it first.
    template<typename T> T *control(const char *name)
    {
        T *c = console->findChild<T *>(name);
        EXPECT_TRUE(c) << name;
        return c;
    }
    SqlEditor *editor() { return control<SqlEditor>("sqlQuery"); }
    QString output()
    {
        return control<veldry::ui::ResultTextView>("sqlResult")->property("plainText").toString();
    }
    // Runs a slot and gives back what it added to the text output.
    QString invoke(const char *slot)
    {
        // The slot runs directly, as the console lives in this thread, and the output is read as
        // soon as it returns. Cutting off the old length works because runs append to the text; a
        // slot that replaced it, or wrote later, would give a wrong piece or nothing.
        const QString before = output();
        EXPECT_TRUE(QMetaObject::invokeMethod(console.get(), slot));
        return output().mid(before.size());
    }
    void placeCursor(int position)
    {
        // textCursor() returns a copy, so the move has no effect until it is set back. setPosition
        // without KeepAnchor also drops a selection.
        QTextCursor cursor = editor()->textCursor();
        cursor.setPosition(position);
        editor()->setTextCursor(cursor);
    }
    // The server's own rows of a query, NULL as nullopt.
    std::vector<std::vector<std::optional<QString>>> serverRows(const QByteArray &sql)
    {
        std::vector<std::vector<std::optional<QString>>> rows;
        // A connection of its own, so the rows come from the server without passing through the
        // console's code.
        auto c = sandbox->connectRoot("console_ed");
        EXPECT_TRUE(c->query(sql));
        auto result = c->storeResult();
        veldry::mysql::StoredResult::Row row;
        while (result->fetch(row)) {
            std::vector<std::optional<QString>> values;
            for (int i = 0; i < row.columnCount(); ++i) {
                // NULL has to be asked for separately: an empty text and a NULL would otherwise
                // both end up as an empty string, and the comparisons could not tell them apart.
                if (row.isNull(i))
                    values.push_back(std::nullopt);
                else
                    values.push_back(QString::fromUtf8(row.value(i)));
            }
            rows.push_back(values);
        }
        return rows;
    }

    // Empty when no sandbox server is configured; SetUp then skips.
    std::optional<veldry::test::Sandbox> sandbox;
    std::unique_ptr<veldry::test::ScratchHome> home;
    // XDG_STATE_HOME as it was before SetUp changed it.
    QByteArray oldState;
    std::unique_ptr<SQLConsoleController> console;
};

TEST_F(ConsoleEditor, ThreeResultSetsShowAsThreeSortableGridsBesideTheUnchangedText)
{
    // Four statements, three of which return rows. The update sets price to itself, so the server
    // changes no row and reports 0 affected.
    editor()->setPlainText("select id, name, price, note from item order by id;\n"
                           "update item set price = price where id = 1;\n"
                           "select count(*) as n from item;\n"
                           "select name as `Item Name`, 0x89504e47 as raw from item where id = 1;");
    const QString text = invoke("sqlRun");
    EXPECT_TRUE(text.contains("| id | name | price | note"));
    EXPECT_TRUE(text.contains("Number of Results: 4\n"));
    EXPECT_TRUE(text.contains("RESULT: 0 Rows affected."));

    auto *tabs = control<QTabWidget>("sqlResultTabs");
    // The text tab plus one for each select, 1 + 3. The update counts in "Number of Results: 4"
    // but gets no tab, which is why tab 2 belongs to the third statement.
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->tabText(0), "Text");
    EXPECT_EQ(tabs->tabToolTip(1), "select id, name, price, note from item order by id");
    EXPECT_EQ(tabs->tabToolTip(2), "select count(*) as n from item");
    // A grid is made when its tab is first shown, so a run of many selects builds none.
    EXPECT_EQ(console->findChild<QTableView *>("sqlResultGrid1"), nullptr);
    // Showing a tab is what builds its grid. Going down from 3 also shows that a grid's name
    // follows its tab's number and not the order in which the grids were made.
    for (int i = 3; i >= 1; --i)
        tabs->setCurrentIndex(i);
    auto *first = control<QTableView>("sqlResultGrid1");
    auto *third = control<QTableView>("sqlResultGrid3");
    ASSERT_TRUE(first && third && control<QTableView>("sqlResultGrid2"));
    QAbstractItemModel *model = first->model();
    ASSERT_EQ(model->rowCount(), 4);
    ASSERT_EQ(model->columnCount(), 4);
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "name");
    EXPECT_EQ(third->model()->headerData(0, Qt::Horizontal).toString(), "Item Name");

    // NULL apart from an empty text; numbers to the right; bytes as hex.
    const QModelIndex nullName = model->index(1, 1);
    // Row 1 is id 2, whose name is NULL; row 3 is id 4, whose name is an empty text. The word
    // "NULL" alone could also be a real value, so NullRole is what tells them apart.
    EXPECT_EQ(nullName.data().toString(), "NULL");
    EXPECT_TRUE(nullName.data(ResultSetModel::NullRole).toBool());
    EXPECT_TRUE(nullName.data(Qt::ForegroundRole).isValid());
    EXPECT_EQ(model->index(3, 1).data().toString(), "");
    EXPECT_FALSE(model->index(3, 1).data(ResultSetModel::NullRole).toBool());
    EXPECT_TRUE(model->index(0, 2).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
    EXPECT_TRUE(model->index(0, 1).data(Qt::TextAlignmentRole).toInt() & Qt::AlignLeft);
    // These bytes are no valid UTF-8, as 0x89 cannot start a character, so they are shown as hex
    // digits and not decoded.
    EXPECT_EQ(third->model()->index(0, 1).data().toString(), "0x89504E47");

    // A click on "price" sorts the held rows up (NULL first, as numbers), a second one down.
    tabs->setCurrentIndex(1);
    QHeaderView *header = first->horizontalHeader();
    // Five pixels inside the left edge of "price": far enough from the border to "name", where a
    // press would resize the column instead of sorting. The position is meaningful because tab 1
    // was made current just before.
    const QPoint priceAt(header->sectionViewportPosition(2) + 5, header->height() / 2);
    // Reads through the grid's own model, so row r is the row at place r after a sort, and one
    // column can be compared as a list.
    const auto column = [&](int c) {
        QStringList values;
        for (int r = 0; r < model->rowCount(); ++r)
            values << model->index(r, c).data().toString();
        return values;
    };
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, priceAt);
    // Sorted as text, "10.00" would stand before "2.50"; this order shows that the values are
    // compared as numbers.
    EXPECT_EQ(column(2), QStringList({ "NULL", "0.99", "2.50", "10.00" }));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, priceAt);
    EXPECT_EQ(column(2), QStringList({ "10.00", "2.50", "0.99", "NULL" }));
    // The ids moved along with their prices: 10.00 is id 2, 2.50 id 1, 0.99 id 4 and NULL id 3.
    // Whole rows are sorted, not one column.
    EXPECT_EQ(column(0), QStringList({ "2", "1", "4", "3" }));

    // The next run's grids replace these: its tab is the first one's, retitled, over its result.
    editor()->setPlainText("select 1");
    // The earlier grids are replaced by this run, so `first`, `third` and `model` must not be used
    // below; the new grid is looked up again by its name.
    invoke("sqlRun");
    ASSERT_EQ(tabs->count(), 2);
    // Trimmed because a last statement without its terminator can carry a trailing blank.
    EXPECT_EQ(tabs->tabToolTip(1).trimmed(), "select 1");
    EXPECT_TRUE(tabs->isTabEnabled(1));
    tabs->setCurrentIndex(1);
    auto *again = control<QTableView>("sqlResultGrid1");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->model()->rowCount(), 1);
    EXPECT_EQ(again->model()->headerData(0, Qt::Horizontal).toString(), "1");
}

TEST_F(ConsoleEditor, CopiedAndExportedRowsReadBackAsTheServersRows)
{
    editor()->setPlainText("select id, name, price, note from item order by id");
    invoke("sqlRun");
    control<QTabWidget>("sqlResultTabs")->setCurrentIndex(1);
    auto *grid = control<QTableView>("sqlResultGrid1");
    ASSERT_TRUE(grid);
    // Fetched over the second connection, as the measure for each form below, with NULL as
    // nullopt.
    const auto expected = serverRows("select id, name, price, note from item order by id");
    const QStringList header { "id", "name", "price", "note" };
    // How each form writes NULL: the copied text as "NULL", the copied CSV as an unquoted empty
    // field (an empty text is ""; Python's reader reads both as ''), the export as \N.
    const auto compare = [&](const QJsonArray &rows, const char *what, const QString &null) {
        // One row more than the server gave, for the header: 4 + 1 = 5. An ASSERT inside the
        // lambda leaves the lambda and not the test, so a failure in one form still lets the
        // others be compared.
        ASSERT_EQ(rows.size(), qsizetype(expected.size() + 1)) << what;
        QStringList head;
        for (const QJsonValue &v : rows[0].toArray())
            head << v.toString();
        EXPECT_EQ(head, header) << what;
        for (size_t r = 0; r < expected.size(); ++r) {
            const QJsonArray row = rows[qsizetype(r + 1)].toArray();
            ASSERT_EQ(row.size(), qsizetype(expected[r].size())) << what;
            for (size_t c = 0; c < expected[r].size(); ++c) {
                // A NULL of the server is expected as this form's own spelling of it, other values
                // as they are. Row 1, column 1 is thus "NULL" in the copied text and \N in the
                // export.
                EXPECT_EQ(row[qsizetype(c)].toString(), expected[r][c].value_or(null))
                    << what << " row " << r << " column " << c;
            }
        }
    };

    grid->setFocus();
    grid->selectAll();
    // One Ctrl+C puts two forms on the clipboard: tab-separated plain text and text/csv. Both are
    // read from the same mime data below.
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(mime);
    QTemporaryDir dir;
    // The file is closed, and with that flushed, when `file` goes out of scope at the end of the
    // lambda, so Python finds the complete bytes.
    const auto save = [&](const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    compare(readCsvWithPython(save("copy.tsv", mime->text().toUtf8()), "\t"), "copied text",
            "NULL");
    compare(readCsvWithPython(save("copy.csv", mime->data("text/csv"))), "copied csv", "");

    const QString csv = dir.filePath("export.csv");
    // The index counts results and not tabs: result 0 is the one shown on tab 1. The same call
    // writes CSV, JSON or SQL below, with nothing but the file's suffix to choose by.
    ASSERT_TRUE(console->exportResultTo(0, csv));
    compare(readCsvWithPython(csv), "exported csv", "\\N");

    const QString json = dir.filePath("export.json");
    ASSERT_TRUE(console->exportResultTo(0, json));
    QFile file(json);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray objects = QJsonDocument::fromJson(file.readAll()).array();
    ASSERT_EQ(objects.size(), 4);
    EXPECT_EQ(objects[0].toObject()["id"], QJsonValue(1));
    EXPECT_EQ(objects[0].toObject()["note"], QJsonValue(""));
    EXPECT_TRUE(objects[1].toObject()["name"].isNull());
    EXPECT_EQ(objects[1].toObject()["price"].toDouble(), 10.0);
    EXPECT_EQ(objects[2].toObject()["note"], QJsonValue("two\nlines"));

    const QString sql = dir.filePath("export.sql");
    ASSERT_TRUE(console->exportResultTo(0, sql));
    QFile sqlFile(sql);
    ASSERT_TRUE(sqlFile.open(QIODevice::ReadOnly));
    const QByteArray statements = sqlFile.readAll();
    EXPECT_TRUE(statements.startsWith("INSERT INTO `item`")) << statements.left(80).toStdString();
    // The statements put the same rows back.
    ASSERT_TRUE(sandbox->exec({ "create table copy_of_item like item" }, "console_ed"));
    QStringList inserts;
    // Works only while each statement stands on one line: the line break inside 'two\nlines' has
    // to be written as an escape, or that row would be cut in two here. `line` is a copy because
    // replace() changes it in place.
    for (QByteArray line : statements.split('\n')) {
        if (!line.trimmed().isEmpty())
            inserts << QString::fromUtf8(line.replace("`item`", "`copy_of_item`"));
    }
    ASSERT_TRUE(sandbox->exec(inserts, "console_ed"));
    // Compared as optionals, so a NULL that came back as an empty text would fail.
    EXPECT_EQ(serverRows("select * from copy_of_item order by id"), expected);
}

// Ctrl+Return runs the statement under the cursor and nothing else, as the splitter cuts the
// script (a delimiter set before it counts).
TEST_F(ConsoleEditor, CtrlReturnRunsOnlyTheStatementUnderTheCursor)
{
    struct Case
    {
        const char *script;
        const char *cursorAfter; // the cursor stands right after the first match of this text
        const char *ran; // the echo of the statement that ran
    };
    // In the second case the cursor stands right behind the semicolon and still belongs to 'one'.
    // In the third it is three letters into the next statement on the same line, which is then the
    // one to run.
    const Case cases[] = {
        { "select 'one';\nselect 'two';\nselect 'three';", "select 'tw", "select 'two'" },
        { "select 'one';\nselect 'two';\nselect 'three';", "select 'one';", "select 'one'" },
        { "select 'one'; select 'two';", "select 'one'; sel", "select 'two'" },
        // A last statement without its terminator keeps the blank its line break became.
        { "select 'one';\n\n-- next\nselect\n  'two'", "  'tw", "select   'two' " },
        { "DELIMITER //\nselect 'a;b' //\nselect 'two'//\n", "select 'tw", "select 'two'" },
        // At the end of a line whose statement is followed by a comment: that statement.
        { "select 'one'; -- the first\nselect 'two';", "the first", "select 'one'" },
        { "select 'one';  # the first\nselect 'two';", "the first", "select 'one'" },
    };
    for (const Case &c : cases) {
        const QString script = QString::fromUtf8(c.script);
        editor()->setPlainText(script);
        editor()->setFocus();
        // A search text that is not in its script would give -1 and a wrong position, hence the
        // check below. In the first case the match starts at 14, after "select 'one';" and its
        // line break, and is 10 long, so the cursor lands at 24.
        const qsizetype at = script.indexOf(QString::fromUtf8(c.cursorAfter));
        ASSERT_GE(at, 0);
        placeCursor(int(at + qstrlen(c.cursorAfter)));
        // The same console serves the whole table and its output keeps growing, so the starting
        // length is taken anew for each case.
        const QString before = output();
        QTest::keyClick(editor(), Qt::Key_Return, Qt::ControlModifier);
        const QString ran = output().mid(before.size());
        EXPECT_TRUE(ran.startsWith(QString::fromUtf8(c.ran) + "\n")) << c.script << "\n" << ran.toStdString();
        // A run writes this line once, whatever its number of statements, so a single match means
        // the key started one run and not two.
        EXPECT_EQ(ran.count("Number of Results"), 1) << c.script << "\n" << ran.toStdString();
        EXPECT_EQ(editor()->toPlainText(), script) << "the key must not change the text";
    }
}

// A statement whose quote never closes has lost its end: Ctrl+Return in it runs nothing, not the
// statement before it.
TEST_F(ConsoleEditor, RunStatementInATailThatEndsInsideAQuoteRunsNothing)
{
    // The insert is there as a trap: falling back to the statement before the cursor would leave a
    // row with id 9, which the count at the end would find.
    const QString script = "insert into item values (9, 'z', 1, '');\nselect 'open";
    editor()->setPlainText(script);
    placeCursor(int(script.size()));
    const QString ran = invoke("sqlRunStatement");
    EXPECT_TRUE(ran.startsWith("ERROR: The script ends inside a quoted text")) << ran.toStdString();
    EXPECT_EQ(sandbox->scalar("select count(*) from item where id = 9", "console_ed"), "0");
}

TEST_F(ConsoleEditor, RunSelectionRunsTheSelectedTextOnly)
{
    const QString script = "insert into item values (7, 'x', 1, '');\nselect 'chosen';\n"
                           "insert into item values (8, 'y', 1, '');";
    editor()->setPlainText(script);
    QTextCursor cursor = editor()->textCursor();
    const int start = int(script.indexOf("select"));
    // The first setPosition moves anchor and cursor together; the second, with KeepAnchor, moves
    // the cursor alone, and the text between them is the selection. An insert stands on either
    // side, and its row would show that too much had run.
    cursor.setPosition(start);
    cursor.setPosition(start + int(QString("select 'chosen';").size()), QTextCursor::KeepAnchor);
    editor()->setTextCursor(cursor);
    const QString ran = invoke("sqlRunSelection");
    EXPECT_TRUE(ran.startsWith("select 'chosen'\n")) << ran.toStdString();
    EXPECT_EQ(sandbox->scalar("select count(*) from item where id in (7, 8)", "console_ed"), "0");
}

TEST_F(ConsoleEditor, CompletionOffersTheColumnsOfTheChosenTable)
{
    editor()->setFocus();
    QTest::keyClicks(editor(), "select item.");
    QAbstractItemView *popup = editor()->completer()->popup();
    // completionModel() holds the entries left after filtering by the typed prefix, so this is
    // what the popup offers and not the full list of words.
    const auto offered = [&] {
        QStringList words;
        QAbstractItemModel *model = editor()->completer()->completionModel();
        for (int r = 0; r < model->rowCount(); ++r)
            words << model->index(r, 0).data().toString();
        return words;
    };
    // The names come in the background; typing went on meanwhile.
    QTRY_VERIFY_WITH_TIMEOUT(offered().contains("price") && popup->isVisible(), 10000);
    // This is the order of the columns in the table; sorted by letter, "note" would come before
    // "price".
    EXPECT_EQ(offered(), QStringList({ "id", "name", "price", "note" }));
    QTest::keyClicks(editor(), "pr");
    EXPECT_EQ(offered(), QStringList({ "price" }));
    // Return goes to the popup, not the editor, and accepts the entry. The typed "pr" is completed
    // to "price", not followed by it.
    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_EQ(editor()->toPlainText(), "select item.price");

    // Without a table before it, a word completes from keywords and names alike.
    QTest::keyClicks(editor(), ", not");
    QTRY_VERIFY_WITH_TIMEOUT(popup->isVisible(), 5000);
    EXPECT_TRUE(offered().contains("note"));
    EXPECT_TRUE(offered().contains("NOT"));
}

TEST_F(ConsoleEditor, TheHistoryFindsARunByAWordAndPutsItBack)
{
    RunHistory &history = console->history();
    RunHistory::Run old;
    // Recorded straight into the history with a date a week back, so that it sorts behind the run
    // made through the window.
    old.at = QDateTime::currentDateTimeUtc().addDays(-7);
    old.entry = "Sandbox";
    old.database = "console_ed";
    old.script = "select name from item where note like '%walrus%'";
    ASSERT_TRUE(history.record(old, 100));

    editor()->setPlainText("select 'pelican' as bird;\ncreate user if not exists hist_user "
                           "identified by 'hunter2-secret';\ndrop user hist_user");
    invoke("sqlRun");
    ASSERT_TRUE(QMetaObject::invokeMethod(console.get(), "sqlHistory"));
    auto *list = control<QTableView>("historyList");
    // The three statements make one run, so the list has that run and the old one, the newest
    // first. Column 1 is the server entry, 2 the database and 4 the script.
    EXPECT_EQ(list->model()->rowCount(), 2);
    EXPECT_TRUE(list->model()->index(0, 4).data().toString().contains("pelican"));
    EXPECT_EQ(list->model()->index(0, 1).data().toString(), "Sandbox");
    EXPECT_EQ(list->model()->index(0, 2).data().toString(), "console_ed");

    // Typed in capitals against a script that has "walrus", so case must not count. The list
    // narrows as the keys arrive, without a further step.
    QTest::keyClicks(control<QLineEdit>("historyFilter"), "WALRUS");
    ASSERT_EQ(list->model()->rowCount(), 1);
    list->setCurrentIndex(list->model()->index(0, 4));
    ASSERT_TRUE(QMetaObject::invokeMethod(console.get(), "historyRestore"));
    EXPECT_EQ(editor()->toPlainText(), old.script);

    // The password of the script did not go into the file.
    QFile file(history.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // This check gives the two below their meaning: it proves that the run really is in the bytes
    // just read. Without it an empty file would pass as one without passwords.
    EXPECT_TRUE(bytes.contains("pelican"));
    EXPECT_FALSE(bytes.contains("hunter2-secret"));
    EXPECT_FALSE(bytes.contains(sandbox->password.toUtf8()));
    // Masks out the read bits for the group and for others; neither may be set, since scripts can
    // hold private data.
    EXPECT_EQ(QFileInfo(history.path()).permissions() & (QFile::ReadGroup | QFile::ReadOther),
              QFile::Permissions());
}

TEST_F(ConsoleEditor, ClosingAScriptChangedSinceItsFileAsksFirst)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("a.sql"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("select 1;\n");
    file.close();
    console->loadScriptsFrom({ file.fileName() });
    // Text just loaded from a file counts as saved; typing is what makes it changed.
    EXPECT_FALSE(console->hasUnsavedChanges());
    editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor(), "select 2;");
    EXPECT_TRUE(console->hasUnsavedChanges());

    // close() returns false and leaves the window open, with the question as a sheet that does not
    // block, which is why the test can go on and click its buttons.
    EXPECT_FALSE(console->close());
    auto *sheet = console->findChild<QMessageBox *>("consoleCloseSheet");
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(console->isVisible());
    console->findChild<QPushButton *>("consoleCloseCancel")->click();
    EXPECT_TRUE(console->isVisible());

    EXPECT_FALSE(console->close());
    console->findChild<QPushButton *>("consoleCloseDiscard")->click();
    // Polled rather than checked once, since the window may close only after control is back in
    // the event loop.
    QTRY_VERIFY(!console->isVisible());

    // Saved again, it closes without a question.
    console->show();
    // Loading replaces the old text and leaves the cursor at the start, so "-- more" lands in
    // front of "select 1;", as the last check of this test shows.
    console->loadScriptsFrom({ file.fileName() });
    QTest::keyClicks(editor(), "-- more");
    // Saving makes the current text the saved one, so the close() that follows returns true
    // straight away.
    ASSERT_TRUE(console->saveScriptTo(file.fileName()));
    EXPECT_TRUE(console->close());

    // The question's Save writes the file it came from, then closes.
    console->show();
    editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor(), " select 3;");
    EXPECT_FALSE(console->close());
    console->findChild<QPushButton *>("consoleCloseSave")->click();
    QTRY_VERIFY(!console->isVisible());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The whole path in one text: "select 1;\n" loaded, "-- more" typed before it and saved, then
    // " select 3;" typed at the end and written by the question's Save.
    EXPECT_EQ(file.readAll(), "-- moreselect 1;\n select 3;");
}

} // namespace
