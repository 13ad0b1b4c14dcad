// Drives a console window on a real display the way a user does: types a script with comments, a
// multi-line literal and a DELIMITER block into the script view, clicks Run, then starts a long
// statement and clicks Stop, then runs a script that ends inside a literal; takes a screenshot of
// the screen (`import -window root`) after each run and while the long statement waits.
//   xvfb-run -s '-screen 0 1280x800x24' scripts/sandbox-server.sh
//       build-<dir>/bench/console/console-look OUT-PREFIX   (one command line)
#include "console/SQLConsoleController.h"
#include "keyring/CredentialStore.h"
#include "mysql/Connection.h"
#include "shell/ManagerContext.h"
#include "shell/PreferenceKeys.h"
#include "db/ServerList.h"
#include "support/SandboxAccount.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

using namespace veldry;

namespace {

// Prepares a sample table, a temporary settings directory and one saved login, then feeds three
// scripts in turn to a single console window. The order matters: environment, table, password and
// login maps are all in place before the console is created, and each script works on the rows the
// one before it left. type() turns a script into key events, a click on Run starts it, and
// screenshot() saves the screen under the given prefix plus a suffix. No result is compared here,
// so the pictures have to be looked at.
void screenshot(const QString &path)
{
    // `import` reads the pixels from the display, so pending repaints must be handled first. The
    // application handles no events while execute() waits for the process.
    QApplication::processEvents();
    const int rc = QProcess::execute(QStringLiteral("import"),
                                     { QStringLiteral("-window"), QStringLiteral("root"), path });
    std::printf("%s: %s\n", qPrintable(path), rc == 0 ? "written" : "import failed");
}

void type(QPlainTextEdit *view, const QString &script)
{
    // Return goes between the pieces and not after the last one: "a\nb" is typed as a, Return, b.
    const QStringList lines = script.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QTest::keyClicks(view, lines[i], Qt::NoModifier, 5);
        if (i + 1 < lines.size())
            QTest::keyClick(view, Qt::Key_Return);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Declared before the application so that it is destroyed after it. The variables must be set
    // before anything looks up its paths, or the run would use the caller's own settings.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
    qputenv("XDG_STATE_HOME", home.filePath("state").toUtf8()); // unsaved editor text
    QApplication app(argc, argv);
    // QApplication removes the options it knows from argv, so the count is checked only after it
    // is built.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT-PREFIX\n", argv[0]);
        return 2;
    }
    const QString prefix = QString::fromLocal8Bit(argv[1]);
    const auto server = test::SandboxAccount::fromEnvironment();
    if (!server) {
        std::fprintf(stderr, "run through scripts/sandbox-server.sh\n");
        return 2;
    }
    {
        mysql::Connection c;
        if (!c.connect(server->rootParams()))
            return 1;
        // Dropping the database first lets the program run again on the same server: the procedure
        // and row 4 from an earlier run would otherwise make the typed script fail.
        for (const char *sql : { "drop database if exists shop", "create database shop",
                                 "create table shop.item (id int primary key, name varchar(20), "
                                 "note text)",
                                 "insert into shop.item values (1, 'Pen', NULL), (2, 'Ink', "
                                 "'blue'), (3, 'Pad', NULL)" })
            c.query(sql);
    }

    auto credentials = std::make_unique<keyring::MemoryCredentialStore>();
    // The password must be written before the store is moved away. Its key "0" is the one that
    // ties the four login maps below together.
    credentials->write("0", server->password);
    manager::ManagerContext::setCredentials(std::move(credentials));
    auto &store = manager::ManagerContext::preferences();
    manager::ServerList::registerDefaults(store);
    store.setMap(manager::keys::LoginServerList, { { "0", server->host } });
    store.setMap(manager::keys::LoginUserList, { { "0", "root" } });
    store.setMap(manager::keys::LoginDisplayNameList, { { "0", "Sandbox" } });
    store.setMap(manager::keys::LoginPortList, { { "0", server->port } });
    store.flush();

    auto *console = new manager::console::SQLConsoleController;
    // Qt deletes the window after an accepted close, so it has to come from new, and nothing may
    // use it or its children after close().
    console->setAttribute(Qt::WA_DeleteOnClose);
    console->initWithServer(QStringLiteral("localhost"));
    console->resize(1180, 760);
    console->move(40, 20);
    if (!QTest::qWaitForWindowExposed(console))
        std::fprintf(stderr, "the window was not shown\n");
    // These names must match the object names set in the console: findChild returns null for an
    // unknown one, and the pointers are used without a check.
    auto *script = console->findChild<QPlainTextEdit *>(QStringLiteral("sqlQuery"));
    auto *run = console->findChild<QPushButton *>(QStringLiteral("sqlRunButton"));
    auto *stop = console->findChild<QPushButton *>(QStringLiteral("stopButton"));
    script->setFocus();

    // DELIMITER keeps the semicolons in the procedure body from ending the CREATE. Of rows 1, 2
    // and 3 the script deletes 3 and adds 4, so stock() should count 3 items and then list 1, 2
    // and 4.
    type(script,
         QStringLiteral("# tidy up the old rows\n"
                        "use shop;\n"
                        "DELETE FROM item   -- the pad is sold out\n"
                        "WHERE id = 3;\n"
                        "insert into item values (4, 'Note', 'line 1\n"
                        "-- line 2 stays\n"
                        "line 3');  -- don't panic\n"
                        "DELIMITER //\n"
                        "CREATE PROCEDURE stock()\n"
                        "BEGIN\n"
                        "  SELECT count(*) AS items FROM item;\n"
                        "  SELECT id, name FROM item ORDER BY id;\n"
                        "END //\n"
                        "DELIMITER ;\n"
                        "CALL stock();"));
    QTest::mouseClick(run, Qt::LeftButton);
    QTest::qWait(300);
    screenshot(prefix + QStringLiteral("-run.png"));

    script->selectAll();
    // Typing over the selection replaces the old script. If 'not reached' shows up in the last
    // picture of this step, the script went on after the sleep.
    type(script, QStringLiteral("select sleep(30);\nselect 'not reached';"));
    // Armed before the click on Run, because the steps below count on that click returning only
    // when the script has ended, with events still handled meanwhile. If it returned at once, the
    // picture after 300 ms would come before this timer's 600 ms.
    QTimer::singleShot(600, console, [&] {
        screenshot(prefix + QStringLiteral("-waiting.png"));
        QTest::mouseClick(stop, Qt::LeftButton);
    });
    QTest::mouseClick(run, Qt::LeftButton);
    QTest::qWait(300);
    screenshot(prefix + QStringLiteral("-stopped.png"));

    // An apostrophe in a value: the script ends inside a literal and is refused whole.
    script->selectAll();
    // The last two lines hold five quotes: the literal 'it' closes early, the next one runs from
    // after mine to before done, and the fifth quote opens one that never closes. The first UPDATE
    // is complete by itself, so it is the one a partial run would have carried out.
    type(script,
         QStringLiteral("UPDATE item SET name = 'Pencil' WHERE id = 1;\n"
                        "UPDATE item SET note = 'it's mine' WHERE id = 2;\n"
                        "SELECT 'done';"));
    QTest::mouseClick(run, Qt::LeftButton);
    QTest::qWait(300);
    screenshot(prefix + QStringLiteral("-refused.png"));
    console->close();
    return 0;
}
