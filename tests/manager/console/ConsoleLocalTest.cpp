// What the console keeps on this machine (the run history, the script kept against a crash) and
// the editor's own behaviour; no server needed.
#include "console/CompletionCatalogue.h"
#include "console/RunHistory.h"
#include "console/SQLConsoleController.h"
#include "console/ScriptRecovery.h"
#include "console/SqlEditor.h"
#include "console/SqlHighlighter.h"
#include "db/ServerList.h"
#include "shell/ManagerContext.h"
#include "support/Sandbox.h"
#include "ui/TerminationSignals.h"

#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <gtest/gtest.h>

#include <QThreadPool>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace veldry::manager;
using veldry::manager::console::RunHistory;
using veldry::manager::console::SQLConsoleController;
using veldry::manager::console::ScriptRecovery;
using veldry::manager::console::SqlEditor;

namespace {

// Environment variable that splits the roles in the crash test: with it set, the process is the
// child that gets killed; without it, an ordinary test run.
constexpr auto ChildFlag = "VELDRY_TEST_RECOVERY_CHILD";

TEST(RunHistoryFile, KeepsTheNewestRunsUpToItsLimit)
{
    QTemporaryDir dir;
    // The folder "h" does not exist yet in the new temporary directory, so recording has to create
    // it.
    RunHistory history(dir.filePath("h/history.sqlite"));
    for (int i = 1; i <= 5; ++i) {
        RunHistory::Run run;
        run.at = QDateTime::currentDateTimeUtc();
        run.script = QStringLiteral("select %1").arg(i);
        run.rows = i;
        // The limit is applied with each record: after the fourth run "select 1" is gone, after
        // the fifth "select 2", which leaves 5, 4 and 3, newest first. Runs made this quickly may
        // share a time stamp, and their order must hold even then.
        ASSERT_TRUE(history.record(run, 3)) << history.error().toStdString();
    }
    const QList<RunHistory::Run> runs = history.runs();
    ASSERT_EQ(runs.size(), 3);
    EXPECT_EQ(runs[0].script, "select 5");
    EXPECT_EQ(runs[2].script, "select 3");
    EXPECT_EQ(runs[0].rows, 5);
    // The filter ignores case, so "SELECT 4" finds "select 4". The search for "select 1" is empty
    // because that run was dropped by the limit.
    EXPECT_EQ(history.runs("SELECT 4").size(), 1);
    EXPECT_EQ(history.runs("select 1").size(), 0);
}

TEST(RunHistoryFile, LeavesNoPasswordOfAScript)
{
    const QString kept = QString::fromLatin1(RunHistory::PasswordPlaceholder);
    // Each % in a stored text is replaced by PasswordPlaceholder before the comparison. The
    // doubled quote in 'it''s' and the escaped one in 'x\'y' test that a literal is followed to
    // its real end, since stopping early would leave the rest of the password behind. The select
    // statements must come through unchanged: their words stand inside a literal or are no
    // password clause.
    const struct
    {
        const char *script;
        const char *stored;
    } cases[] = {
        { "create user a identified by 'pw1'", "create user a identified by %" },
        { "ALTER USER a IDENTIFIED WITH mysql_native_password BY \"p'w\"",
          "ALTER USER a IDENTIFIED WITH mysql_native_password BY %" },
        { "grant all on *.* to a identified by password '*ABC'",
          "grant all on *.* to a identified by password %" },
        { "set password for a = password('it''s')", "set password for a = password(%)" },
        { "SET PASSWORD = 'x\\'y'", "SET PASSWORD = %" },
        { "change master to master_password='pw', master_user='r'",
          "change master to master_password=%, master_user='r'" },
        { "select 'identified by' from t", "select 'identified by' from t" },
        // MariaDB's own forms: a plugin's authentication string, a federated server's password.
        { "create user b identified via mysql_native_password using '*94BDCEBE'",
          "create user b identified via mysql_native_password using %" },
        { "alter user c identified via ed25519 using password('pw2') or unix_socket",
          "alter user c identified via ed25519 using password(%) or unix_socket" },
        { "create user d identified via ed25519 as 'hash1' or mysql_native_password using 'hash2'",
          "create user d identified via ed25519 as % or mysql_native_password using %" },
        { "create server s foreign data wrapper mysql options (user 'u', password 'pw3', "
          "host 'h')",
          "create server s foreign data wrapper mysql options (user 'u', password %, host 'h')" },
        { "ALTER SERVER s OPTIONS (PASSWORD \"pw4\")", "ALTER SERVER s OPTIONS (PASSWORD %)" },
        { "select a or b as 'c' from t", "select a or b as 'c' from t" },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(RunHistory::withoutPasswords(QString::fromUtf8(c.script)),
                  QString::fromUtf8(c.stored).replace(u'%', kept))
            << c.script;
    }
}

TEST(SqlEditorKeys, TabIndentsAndShiftTabTakesTheIndentBack)
{
    SqlEditor editor;
    editor.setPlainText("select a,\nb\nfrom t");
    QTextCursor cursor = editor.textCursor();
    cursor.setPosition(0);
    // Position 12 is column 0 of "from t": "select a," takes 0 to 8, its line break 9, "b" 10 and
    // the next break 11. The selection reaches that line but covers no character of it, so Tab
    // leaves it alone.
    cursor.setPosition(12, QTextCursor::KeepAnchor); // into line 2
    editor.setTextCursor(cursor);
    QTest::keyClick(&editor, Qt::Key_Tab);
    EXPECT_EQ(editor.toPlainText(), "    select a,\n    b\nfrom t");
    // No new selection is made: the one from before has to survive the Tab and still cover the
    // same two lines.
    QTest::keyClick(&editor, Qt::Key_Backtab);
    EXPECT_EQ(editor.toPlainText(), "select a,\nb\nfrom t");
    editor.moveCursor(QTextCursor::End);
    QTest::keyClick(&editor, Qt::Key_Tab);
    // Without a selection, Tab fills up to the next multiple of four: "from t" ends at column 6,
    // so two blanks lead to column 8.
    EXPECT_EQ(editor.toPlainText(), "select a,\nb\nfrom t  ");
}

// The format the highlighter gave the character at `position` of `block`.
QTextCharFormat formatAt(const QTextBlock &block, int position)
{
    // A syntax highlighter puts its formats into the block's layout and not into the document's
    // own character formats, so they are looked up here. Each range covers start up to but not
    // including start + length; a character outside them gets a default format.
    for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
        if (position >= range.start && position < range.start + range.length)
            return range.format;
    }
    return {};
}

TEST(SqlEditorColours, KeywordsLiteralsAndCommentsAcrossLines)
{
    SqlEditor editor;
    editor.setPlainText("SELECT 'a\nb' /* x\ny */ from `t` -- c\n12");
    QTextDocument *doc = editor.document();
    const QTextBlock first = doc->firstBlock();
    const QTextBlock second = first.next();
    const QTextBlock third = second.next();
    const QColor keyword = formatAt(first, 0).foreground().color();
    const QColor string = formatAt(first, 7).foreground().color();
    EXPECT_EQ(formatAt(first, 0).fontWeight(), QFont::Bold);
    EXPECT_NE(keyword, string);
    EXPECT_EQ(formatAt(second, 0).foreground().color(), string); // the literal runs on
    EXPECT_TRUE(formatAt(second, 5).fontItalic()); // inside /* */
    EXPECT_TRUE(formatAt(third, 0).fontItalic()); // still inside it
    EXPECT_EQ(formatAt(third, 5).foreground().color(), keyword); // "from" after it
    EXPECT_TRUE(formatAt(third, 15).fontItalic()); // -- comment
    EXPECT_NE(formatAt(third.next(), 0).foreground().color(), QColor()); // a number

    // On a dark base the colours change, and stay apart from the text colour.
    QPalette dark = editor.palette();
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::Text, QColor(0xdd, 0xdd, 0xdd));
    // The text is not touched, so the new colours can come only from the highlighter reacting to
    // the change of palette.
    editor.setPalette(dark);
    const QColor darkKeyword = formatAt(doc->firstBlock(), 0).foreground().color();
    EXPECT_NE(darkKeyword, keyword);
    // Lightness runs from 0 to 255, so the keyword must lie in the light half to be readable on a
    // base of 0x1e, which is 30.
    EXPECT_GT(darkKeyword.lightness(), 128);
}

// A console in a child process, killed with SIGKILL once its script was kept; the next console
// opened offers the script back.
class ScriptRecoveryAfterKill : public testing::Test
{
protected:
    void SetUp() override
    {
        // The child inherits the flag, and this keeps it from starting a child of its own should
        // this test ever be run there.
        if (qEnvironmentVariableIsSet(ChildFlag))
            GTEST_SKIP();
    }
};

TEST(ScriptRecoveryChild, KeepsItsScriptUntilKilled)
{
    // In an ordinary run this test has nothing to do and would only wait; it works when started
    // with the flag and a filter by the test below.
    if (!qEnvironmentVariableIsSet(ChildFlag))
        GTEST_SKIP() << "run by ScriptRecoveryAfterKill";
    veldry::prefs::PreferencesStore::resetShared();
    ManagerContext::setCredentials(std::make_unique<veldry::keyring::MemoryCredentialStore>());
    ServerList::registerDefaults(ManagerContext::preferences());
    SQLConsoleController console;
    ASSERT_TRUE(console.initWithServer("localhost"));
    auto *editor = console.findChild<SqlEditor *>("sqlQuery");
    editor->setFocus();
    QTest::keyClicks(editor, "select 'typed before the crash';");
    // The script is written a while after the typing and not with each key, so the file is waited
    // for while the event loop keeps running.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(console.recovery()->filePath()), 5000);
    printf("kept\n");
    // Standard output into a pipe is buffered in blocks. Without the flush the word would sit in
    // the child's memory and be lost with the kill, and the parent would wait in vain.
    fflush(stdout);
    // Keeps the console alive with its event loop running. Returning would destroy it in good
    // order, which is not the crash to be tested.
    QTest::qWait(60000); // killed long before
}

TEST_F(ScriptRecoveryAfterKill, OffersTheKilledConsolesScriptBack)
{
    veldry::test::ScratchHome home;
    const QString state = home.path() + "/state";
    const QByteArray oldState = qgetenv("XDG_STATE_HOME");
    // Has to come before systemEnvironment() below, which copies the variables as they are at that
    // moment; this is how parent and child share one state folder.
    qputenv("XDG_STATE_HOME", state.toUtf8());
    // Runs on each way out of the test, also when an ASSERT returns early.
    const auto restore = qScopeGuard([&] { qputenv("XDG_STATE_HOME", oldState); });

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(ChildFlag, "1");
    child.setProcessEnvironment(env);
    // Starts this same test program again, filtered down to the one test that plays the console to
    // be killed.
    child.start(QCoreApplication::applicationFilePath(),
                { "--gtest_filter=ScriptRecoveryChild.KeepsItsScriptUntilKilled" });
    ASSERT_TRUE(child.waitForStarted());
    QByteArray said;
    QElapsedTimer clock;
    clock.start();
    // Ends at the word, after 20 seconds or when the child exits. The wait is cut into pieces of
    // 200 ms so that the conditions are looked at again, and the output is gathered because
    // GoogleTest's own lines come first and the word may arrive in parts.
    while (!said.contains("kept\n") && clock.elapsed() < 20000 && child.state() == QProcess::Running) {
        child.waitForReadyRead(200);
        said += child.readAllStandardOutput();
    }
    ASSERT_TRUE(said.contains("kept\n")) << said.toStdString();
    ::kill(pid_t(child.processId()), SIGKILL);
    // SIGKILL cannot be caught, so the child runs no destructor and cannot tidy up its file.
    // Waiting for the process to be gone makes sure that the console below does not meet a script
    // whose owner is still running.
    ASSERT_TRUE(child.waitForFinished(5000));

    veldry::prefs::PreferencesStore::resetShared();
    ManagerContext::setCredentials(std::make_unique<veldry::keyring::MemoryCredentialStore>());
    ServerList::registerDefaults(ManagerContext::preferences());
    {
        // In a scope of its own, so that this console is destroyed before the next one looks for
        // leftovers.
        SQLConsoleController console;
        ASSERT_TRUE(console.initWithServer("localhost"));
        // The offer is already there when initWithServer() returns; nothing has to be waited for.
        auto *sheet = console.findChild<QMessageBox *>("consoleRecoverSheet");
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(sheet->isVisible());
        console.findChild<QPushButton *>("consoleRecoverOpen")->click();
        EXPECT_EQ(console.findChild<SqlEditor *>("sqlQuery")->toPlainText(),
                  "select 'typed before the crash';");
        // Taken back, it is this console's now: closing on purpose leaves nothing to offer.
        console.close();
    }
    {
        SQLConsoleController next;
        ASSERT_TRUE(next.initWithServer("localhost"));
        EXPECT_FALSE(next.findChild<QMessageBox *>("consoleRecoverSheet"));
    }
    ManagerContext::setCredentials(nullptr);
    veldry::prefs::PreferencesStore::resetShared();
}

// At the session's end (SIGTERM at logout) a console whose script changed since its file closes
// without a question nobody could answer, and its script stays to be offered at the next start.
TEST(ScriptRecoveryFile, TheSessionsEndKeepsAChangedScriptWithoutAsking)
{
    veldry::test::ScratchHome home;
    const QByteArray oldState = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", (home.path() + "/state").toUtf8());
    const auto restore = qScopeGuard([&] { qputenv("XDG_STATE_HOME", oldState); });
    veldry::prefs::PreferencesStore::resetShared();
    ManagerContext::setCredentials(std::make_unique<veldry::keyring::MemoryCredentialStore>());
    ServerList::registerDefaults(ManagerContext::preferences());
    // The test emits this object's signal itself, so the consoles see the end of the session
    // without a real SIGTERM reaching the test process.
    auto *ending = veldry::ui::TerminationSignals::install(qApp);
    {
        QFile file(home.path() + "/a.sql");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("select 1;");
        file.close();
        SQLConsoleController console;
        ASSERT_TRUE(console.initWithServer("localhost"));
        console.loadScriptsFrom({ file.fileName() });
        auto *editor = console.findChild<SqlEditor *>("sqlQuery");
        // Loading leaves the cursor at the start; without the move " select 2;" would be typed in
        // front of the loaded text.
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, " select 2;");
        emit ending->terminationRequested();
        // The same changed script makes close() return false in the middle of a session. After the
        // signal it returns true and no question is created.
        EXPECT_TRUE(console.close());
        EXPECT_FALSE(console.findChild<QMessageBox *>("consoleCloseSheet"));
        QFile kept(console.recovery()->filePath());
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // The kept file holds the loaded and the typed text together and is still there after the
        // close. It is also the leftover which the next block discards.
        EXPECT_EQ(kept.readAll(), "select 1; select 2;");
    }
    {
        // A script typed into a fresh console, from no file or saved query, is kept as well.
        SQLConsoleController console;
        ASSERT_TRUE(console.initWithServer("localhost"));
        // The blocks build on each other: this button exists because the block above left its
        // script behind. Discarding it leaves the editor empty for what is typed next.
        console.findChild<QPushButton *>("consoleRecoverDiscard")->click(); // the one above
        QTest::keyClicks(console.findChild<SqlEditor *>("sqlQuery"), "select 'never saved';");
        emit ending->terminationRequested();
        EXPECT_TRUE(console.close());
        QFile kept(console.recovery()->filePath());
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), "select 'never saved';");
    }
    {
        // An empty console leaves nothing to offer.
        SQLConsoleController console;
        ASSERT_TRUE(console.initWithServer("localhost"));
        // Discards the script kept by the block before, so that this console has nothing of its
        // own and nothing taken over.
        console.findChild<QPushButton *>("consoleRecoverDiscard")->click();
        emit ending->terminationRequested();
        EXPECT_TRUE(console.close());
        EXPECT_FALSE(QFileInfo::exists(console.recovery()->filePath()));
    }
    // Deleted here and not left to qApp, so that later tests in this process run without it.
    delete ending;
    ManagerContext::setCredentials(nullptr);
    veldry::prefs::PreferencesStore::resetShared();
}

// A script taken back whose new copy cannot be written (the disk is full): the old file stays,
// since it is the only copy on disk.
TEST(ScriptRecoveryFile, ATakenScriptStaysOnDiskUntilItsNewCopyIsWritten)
{
    veldry::test::ScratchHome home;
    const QByteArray oldState = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", (home.path() + "/state").toUtf8());
    const auto restore = qScopeGuard([&] { qputenv("XDG_STATE_HOME", oldState); });
    veldry::prefs::PreferencesStore::resetShared();
    ManagerContext::setCredentials(std::make_unique<veldry::keyring::MemoryCredentialStore>());
    ServerList::registerDefaults(ManagerContext::preferences());
    // 8 + 20000 + 2 = 20010 bytes, well above the 4096 allowed further down, so the new copy is
    // sure to fail. A short script would fit and the test would show nothing.
    const QString script = "select '" + QString(20000, u'x') + "';";
    QString leftover;
    {
        // Left as a crashed console leaves it: its file written, never discarded.
        ScriptRecovery crashed(ScriptRecovery::defaultFolder());
        // changed() takes a function that yields the text and not the text itself; flush() then
        // has it written at once instead of after a delay.
        crashed.changed([&] { return script; });
        crashed.flush();
        leftover = crashed.filePath();
    }
    ASSERT_TRUE(QFileInfo::exists(leftover));
    {
        SQLConsoleController console;
        ASSERT_TRUE(console.initWithServer("localhost"));
        ASSERT_TRUE(console.findChild<QMessageBox *>("consoleRecoverSheet"));
        // Files of more than 4 KB cannot be written while the button is clicked.
        rlimit saved {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        // A write beyond the limit raises SIGXFSZ, which by default ends the process. Ignored, it
        // lets the write fail with an error instead, as on a full disk.
        const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // Lowers the soft limit alone. The hard one stays as it was, so the old value can be set
        // again without privileges.
        small.rlim_cur = 4096;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        console.findChild<QPushButton *>("consoleRecoverOpen")->click();
        ::setrlimit(RLIMIT_FSIZE, &saved);
        // Put back after the limit, so there is no moment at which the small limit applies while
        // the signal could end the process. No ASSERT stands between the click and this line, as
        // leaving early would keep the limit for the tests that follow.
        std::signal(SIGXFSZ, oldSignal);
        // The user gets the script even though the copy failed; the checks after it show that the
        // old file is there and complete, not cut off at 4096 bytes.
        EXPECT_EQ(console.findChild<SqlEditor *>("sqlQuery")->toPlainText(), script);
        EXPECT_TRUE(QFileInfo::exists(leftover));
        QFile old(leftover);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), script.toUtf8());
    }
    ManagerContext::setCredentials(nullptr);
    veldry::prefs::PreferencesStore::resetShared();
}

// A server that takes the connection and never says a word: the completion names' read in the
// background is cut when its console goes, instead of holding a thread for the time-out.
TEST(CompletionNames, AReadOfAServerThatDoesNotAnswerEndsWithItsConsole)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    // Zeroed, so the port is 0 and the system picks a free one at bind(). getsockname() below
    // reads back which, for use in the connection parameters.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    // Nothing ever calls accept(): the kernel completes the connection from the backlog by itself.
    // The client is connected and then waits for a greeting that does not come.
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    const auto closeListener = qScopeGuard([listener] { ::close(listener); });

    veldry::mysql::ConnectParams params;
    params.host = "127.0.0.1";
    params.port = ntohs(address.sin_port);
    params.user = "nobody";
    // Far longer than the 5 seconds allowed below, so a read that simply ran into its time-out
    // would fail the test.
    params.connectTimeout = 30;
    auto catalogue = std::make_unique<veldry::manager::console::CompletionCatalogue>();
    catalogue->ensure(params);
    EXPECT_TRUE(catalogue->isReading());
    // Gives the background thread time to connect and settle into its read. Destroyed at once, the
    // catalogue might stop a read that had not begun.
    QTest::qWait(300);
    QElapsedTimer clock;
    clock.start();
    catalogue.reset();
    // True only if the pool's threads have finished within 5 seconds. The clock was started before
    // reset(), so a destructor that itself waited for the server would be caught as well.
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(5000));
    EXPECT_LT(clock.elapsed(), 5000);
}

TEST(ScriptRecoveryFile, AnOpenConsolesScriptIsNotOfferedToAnother)
{
    QTemporaryDir dir;
    ScriptRecovery first(dir.path());
    first.changed([] { return QStringLiteral("select 1"); });
    first.flush();
    ASSERT_TRUE(QFileInfo::exists(first.filePath()));
    QFile file(first.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "select 1");
    EXPECT_EQ(file.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    // Same folder, while `first` is still open and its file written: the file alone must not be
    // taken for a crashed console's.
    ScriptRecovery second(dir.path());
    EXPECT_FALSE(second.takeLeftover());
    // Discarding removes the file, as a script dealt with on purpose must not be offered again.
    first.discard();
    EXPECT_FALSE(QFileInfo::exists(first.filePath()));
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 0);
}

} // namespace
