/*
 * Runs database operations against a sandbox server through a real window, and checks both what
 * the calls return and what the user sees in the status line. A test builds a window with a text,
 * a spinner and a Stop button, takes an operation bound to it, makes calls with a server entry and
 * reads the controls back. The calls block the test until they are done, yet window events must
 * still be handled meanwhile, which the Stop test depends on. One window and operation serve
 * several calls in a row, so state left over from one call would show up in the next.
 */
#include "shell/DbOperation.h"
#include "support/Sandbox.h"
#include "support/SilentListener.h"
#include "ui/Spinner.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace veldry::manager;

namespace {

// A window with the two status controls, as every tool window has them.
class StatusWindow : public QWidget
{
public:
    StatusWindow()
    {
        auto *layout = new QVBoxLayout(this);
        text = new QLabel(this);
        text->setObjectName("statusText");
        spinner = new veldry::ui::Spinner(this);
        spinner->setObjectName("statusProgress");
        stop = new QPushButton(QStringLiteral("Stop"), this);
        stop->setObjectName("stopButton");
        // Hidden explicitly before the window is shown, because show() on the parent would
        // otherwise make this child visible too.
        stop->hide();
        layout->addWidget(text);
        layout->addWidget(spinner);
        layout->addWidget(stop);
        // Counts changes to running only, so one complete start and stop adds one.
        connect(spinner, &veldry::ui::Spinner::runningChanged, this, [this](bool on) {
            if (on)
                ++spinnerStarts;
        });
        // A child reports isVisible() as true only while its window is shown, so the checks on the
        // Stop button need this.
        show();
    }
    // Only the window is handed over, not the control pointers, so the controls have to be its
    // children under their object names by the time this is called.
    DbOperation operation() { return DbOperation(veldry::ui::StatusLine::forWindow(this)); }
    QLabel *text = nullptr;
    veldry::ui::Spinner *spinner = nullptr;
    QPushButton *stop = nullptr;
    int spinnerStarts = 0;
};

// An account of this test's own, so the connections it leaves open can be counted.
constexpr auto kUser = "shell_ops";
constexpr auto kPassword = "shell-ops-pw";

ServerEntry rootEntry(const veldry::test::Sandbox &sb)
{
    // The static is initialised once per process, by the first test to get here; later calls reuse
    // the result even with another Sandbox object. If the creation failed, the expectation below
    // fails again on each call.
    static const bool created = sb.createAccount(kUser, kPassword);
    EXPECT_TRUE(created);
    return { sb.host, kUser, kPassword, "Sandbox", sb.port };
}

} // namespace

TEST(DbOperation, RunStatementReportsEveryOutcome)
{
    SANDBOX_OR_SKIP(sb);
    // Dropping first lets the test run again on a server that still holds the database from an
    // earlier run.
    ASSERT_TRUE(sb.exec({ "drop database if exists shell_run", "create database shell_run" }));
    StatusWindow w;
    auto op = w.operation();

    EXPECT_TRUE(op.runStatement(rootEntry(sb), "create table shell_run.t (v int)"));
    EXPECT_EQ(w.text->text(), "Status: Idle.");
    EXPECT_FALSE(w.spinner->isRunning());

    EXPECT_FALSE(op.runStatement(rootEntry(sb), "insert into shell_run.nothere values (1)"));
    EXPECT_EQ(w.text->text(), "ERROR: Table 'shell_run.nothere' doesn't exist.");
    EXPECT_FALSE(w.spinner->isRunning());

    // A refused password and an unreachable port both end in the same login text, so the status
    // line does not tell them apart.
    ServerEntry wrong = rootEntry(sb);
    wrong.password = "wrong";
    EXPECT_FALSE(op.runStatement(wrong, "select 1"));
    EXPECT_EQ(w.text->text(), "Login failed. Check preferences.");
    EXPECT_FALSE(w.spinner->isRunning());
    ServerEntry down = rootEntry(sb);
    down.port = "1"; // nothing listens there
    EXPECT_FALSE(op.runStatement(down, "select 1"));
    EXPECT_EQ(w.text->text(), "Login failed. Check preferences.");
    EXPECT_FALSE(w.spinner->isRunning());

    // A statement with a result set still succeeds and leaves nothing behind.
    EXPECT_TRUE(op.runStatement(rootEntry(sb), "select 1"));
    // Two statements on the shell_run tables, two failed logins and the final select make five: a
    // failed login starts the spinner as well.
    EXPECT_EQ(w.spinnerStarts, 5);
    EXPECT_EQ(sb.openConnectionsOf(kUser), 0) << "a connection was left open";
}

TEST(DbOperation, PortTextIsConvertedLikeAtoi)
{
    SANDBOX_OR_SKIP(sb);
    StatusWindow w;
    auto op = w.operation();
    // Leading digits count and the rest is dropped, so "3306x" gives 3306; text without digits
    // gives 0, and a leading blank is skipped, so " 7" gives 7.
    struct Case
    {
        QString portText;
        QString shown;
    };
    // 3306 and the library default have no server here: the login fails, the text shows the number.
    for (const Case &c :
         { Case { "3306x", "3306" }, Case { "x", "0" }, Case { "", "0" }, Case { " 7", "7" } }) {
        ServerEntry e { "127.0.0.1", "root", sb.password, "", c.portText };
        EXPECT_EQ(DbOperation::accessingText(e),
                  "Accessing Server 127.0.0.1:" + c.shown + " with user root");
    }
    ServerEntry trailing = rootEntry(sb);
    trailing.port = sb.port + "x";
    EXPECT_TRUE(op.runStatement(trailing, "select 1"))
        << "trailing text after the digits is ignored";

    // A number that names no port is refused instead of wrapping round to another one.
    for (const QString &bad :
         { QStringLiteral("99999"), QStringLiteral("-1"), QStringLiteral("4294970602") }) {
        // 4294970602 is 2^32 + 3306, so cut to 32 bits it would become port 3306. The message
        // quotes the text as entered, not a converted number.
        ServerEntry e = rootEntry(sb);
        e.port = bad;
        EXPECT_FALSE(op.runStatement(e, "select 1")) << bad.toStdString();
        EXPECT_EQ(w.text->text(), "Invalid port: " + bad + ".");
        // The one start belongs to the statement with the trailing "x" above; building the access
        // text starts nothing.
        EXPECT_EQ(w.spinnerStarts, 1) << "nothing was started for an invalid port";
    }
}

TEST(DbOperation, StopEndsARunningStatementAndSaysSo)
{
    SANDBOX_OR_SKIP(sb);
    StatusWindow w;
    auto op = w.operation();
    bool shownWhileWaiting = false;
    QElapsedTimer clock;
    // The timer can fire only if runStatement() lets events through while it waits. The clock
    // starts at the click, so the limit below measures the time from Stop to the return, without
    // the 300 ms before it.
    QTimer::singleShot(300, w.stop, [&] {
        shownWhileWaiting = w.stop->isVisible();
        clock.start();
        QTest::mouseClick(w.stop, Qt::LeftButton);
    });
    EXPECT_FALSE(op.runStatement(rootEntry(sb), "select sleep(30)"));
    EXPECT_LT(clock.elapsed(), 500) << "Stop did not give control back promptly";
    EXPECT_TRUE(shownWhileWaiting);
    EXPECT_FALSE(w.stop->isVisible());
    EXPECT_EQ(w.text->text(), "Stopped.");
    EXPECT_TRUE(op.lastWasStopped());
    EXPECT_FALSE(w.spinner->isRunning());

    // The next operation runs normally.
    EXPECT_TRUE(op.runStatement(rootEntry(sb), "select 1"));
    // The stopped flag describes the latest operation only, so a normal run has to clear it.
    EXPECT_FALSE(op.lastWasStopped());
    EXPECT_EQ(w.text->text(), "Status: Idle.");
}

TEST(DbOperation, AServerThatNeverAnswersTimesOutAsAFailedLogin)
{
    // Accepts the connection and never sends the greeting.
    veldry::test::SilentListener silent;
    ASSERT_NE(silent.port(), 0u);
    StatusWindow w;
    auto op = w.operation();
    const int oldTimeout = veldry::mysql::defaultConnectTimeout();
    veldry::mysql::setDefaultConnectTimeout(1);
    QElapsedTimer clock;
    clock.start();
    const bool ok = op.runStatement(
        ServerEntry { "127.0.0.1", "root", "pw", "", QString::number(silent.port()) }, "select 1");
    // The default is shared by later connections, so it is put back before the checks.
    veldry::mysql::setDefaultConnectTimeout(oldTimeout);
    EXPECT_FALSE(ok);
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_EQ(w.text->text(), "Login failed. Check preferences.");
}

TEST(DbOperation, EmptyPasswordIsSentAsEmpty)
{
    SANDBOX_OR_SKIP(sb);
    StatusWindow w;
    auto op = w.operation();
    // With no password at all the library would fall back to MYSQL_PWD and log root in.
    qputenv("MYSQL_PWD", sb.password.toUtf8());
    ServerEntry root { sb.host, "root", "", "", sb.port };
    EXPECT_FALSE(op.runStatement(root, "select 1"));
    EXPECT_EQ(w.text->text(), "Login failed. Check preferences.");
    // Removed before the next login, so that one succeeds on its empty password alone. The check
    // in between is an EXPECT, which does not leave the test early with the variable still set.
    qunsetenv("MYSQL_PWD");
    ServerEntry nopass { sb.host, sb.nopassUser, "", "", sb.port };
    EXPECT_TRUE(op.runStatement(nopass, "select 1"));
}

TEST(DbOperation, ReadersReturnListsGridsAndNumbers)
{
    SANDBOX_OR_SKIP(sb);
    ASSERT_TRUE(sb.exec({ "drop database if exists shell_read", "create database shell_read",
                          "create table shell_read.t (id int primary key, name varchar(10))",
                          "insert into shell_read.t values (1, 'one'), (2, NULL), (3, '')" }));
    StatusWindow w;
    auto op = w.operation();

    const auto dbs = op.readList(rootEntry(sb), {}, "show databases");
    ASSERT_TRUE(dbs.has_value());
    EXPECT_TRUE(dbs->contains("shell_read"));
    // Readers leave the "Accessing Server " text in place.
    EXPECT_EQ(w.text->text(), DbOperation::accessingText(rootEntry(sb)));

    const auto names = op.readList(rootEntry(sb), "shell_read", "select name from t order by id");
    ASSERT_TRUE(names.has_value());
    // A list holds plain strings, so NULL arrives as the text "NULL" while the empty string stays
    // empty.
    EXPECT_EQ(*names, QStringList({ "one", "NULL", "" }));

    const auto grid
        = op.readGrid(rootEntry(sb), "shell_read", "select id, name from t order by id");
    ASSERT_TRUE(grid.has_value());
    ASSERT_EQ(grid->columnCount(), 2);
    ASSERT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(grid->fields[1].name, "name");
    // The column comes first, then the row, both from 0: (0, 2) is the id of the third row.
    EXPECT_EQ(grid->value(0, 2), "3");
    EXPECT_EQ(grid->value(1, 1), "");
    // In a grid NULL and '' both read as an empty value; only isNull() separates row 1 from row 2.
    EXPECT_TRUE(grid->isNull(1, 1));
    EXPECT_FALSE(grid->isNull(1, 2));

    EXPECT_EQ(op.readNumber(rootEntry(sb), "shell_read", "select count(*) from t"), 3);
    // A failed query gives no value at all, so it cannot be mistaken for a count of 0.
    EXPECT_FALSE(
        op.readNumber(rootEntry(sb), "shell_read", "select count(*) from nothere").has_value());
    EXPECT_FALSE(w.spinner->isRunning());
    EXPECT_EQ(sb.openConnectionsOf(kUser), 0) << "a connection was left open";
}

TEST(DbOperation, ReaderMessagesFollowTheirMode)
{
    SANDBOX_OR_SKIP(sb);
    StatusWindow w;
    auto op = w.operation();
    using M = DbOperation::Messages;
    const ServerEntry e = rootEntry(sb);
    const QString accessing = DbOperation::accessingText(e);
    struct Case
    {
        QString statement;
        M mode;
        bool ok;
        QString text;
    };
    // "selec 1" is refused by the server, while "do 1" runs but yields no result set, so a reader
    // fails on both with different texts. On success, only ErrorsAndIdle replaces the access text.
    const std::vector<Case> cases = {
        { "selec 1", M::Silent, false, accessing },
        { "selec 1", M::Errors, false, "ERROR: Query failed." },
        { "do 1", M::Silent, false, accessing },
        { "do 1", M::Errors, false, "ERROR: Couldn't get Result." },
        { "select 1", M::Errors, true, accessing },
        { "select 1", M::ErrorsAndIdle, true, "Status: Idle." },
    };
    for (const Case &c : cases) {
        // A known text beforehand keeps a message left by the previous case from passing for this
        // one's.
        w.text->setText("before");
        const auto list = op.readList(e, {}, c.statement, c.mode);
        EXPECT_EQ(list.has_value(), c.ok) << c.statement.toStdString();
        EXPECT_EQ(w.text->text(), c.text) << c.statement.toStdString();
        EXPECT_FALSE(w.spinner->isRunning());
    }
    ServerEntry wrong = e;
    wrong.password = "wrong";
    EXPECT_FALSE(op.readGrid(wrong, {}, "select 1", M::Errors).has_value());
    EXPECT_EQ(w.text->text(), "Login failed. Check preferences.");
}

TEST(DbOperation, TheCallersAccessTextStandsInForTheDefault)
{
    SANDBOX_OR_SKIP(sb);
    StatusWindow w;
    auto op = w.operation();
    const ServerEntry e = rootEntry(sb);
    // "do 1" produces no result set, so the callable leaves no rows to fetch on the connection.
    const auto one = [](veldry::mysql::Connection &c) {
        return c.query("do 1");
    };
    EXPECT_EQ(op.withConnection(e, {}, one, QStringLiteral("Accessing the sandbox")), true);
    EXPECT_EQ(w.text->text(), "Accessing the sandbox");
    // Without a text of its own the call shows the default again, so the one given before does not
    // stick to the operation.
    EXPECT_EQ(op.withConnection(e, {}, one), true);
    EXPECT_EQ(w.text->text(), DbOperation::accessingText(e));
    // The failures still say what went wrong rather than the caller's text.
    ServerEntry wrong = e;
    wrong.password = "wrong";
    EXPECT_FALSE(op.withConnection(wrong, {}, one, QStringLiteral("Accessing the sandbox")));
    EXPECT_EQ(w.text->text(), "Login failed. Check preferences.");
    EXPECT_FALSE(w.spinner->isRunning());
}
