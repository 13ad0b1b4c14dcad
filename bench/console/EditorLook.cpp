// Drives the console's editor parts on a real display as a user would: types a script of three
// selects, runs it, shows a result grid sorted by a header click, opens the history and the
// completion list, in the light and in a dark palette; a screenshot (`import -window root`) of
// each step.
//   xvfb-run -s '-screen 0 1600x1000x24' scripts/sandbox-server.sh
//       build-<dir>/bench/console/console-editor-look OUT-PREFIX   (one command line)
#include "console/ResultTabs.h"
#include "console/SQLConsoleController.h"
#include "console/SqlEditor.h"
#include "db/ServerList.h"
#include "keyring/CredentialStore.h"
#include "mysql/Connection.h"
#include "shell/ManagerContext.h"
#include "shell/PreferenceKeys.h"
#include "support/SandboxAccount.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QHeaderView>
#include <QLineEdit>
#include <QProcess>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace veldry;

namespace {

// Goes through the same session twice, first in the default colours and then in a dark palette,
// with a new console each time but one server, one table and one set of preferences. Each pass
// saves two pictures, "-text" after the run and "-grid" with the sorted result, history and
// completion list, and the dark pass adds "-dark" to the names. The login data must be stored
// before the loop, since both consoles depend on it. screenshot() lets events run for a moment
// before it grabs the screen, so that late repaints are included.
void screenshot(const QString &path)
{
    QTest::qWait(300);
    QProcess::execute(QStringLiteral("import"), { QStringLiteral("-window"), QStringLiteral("root"), path });
    std::printf("%s\n", qPrintable(path));
}

// Types `text` as keys, a line feed as Return.
void type(QWidget *widget, const QString &text)
{
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Return comes before each line but the first, so a text that starts with a line feed,
        // such as "\nselect item.", first opens a new line.
        if (i > 0)
            QTest::keyClick(widget, Qt::Key_Return);
        QTest::keyClicks(widget, lines[i]);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    // Set before the application and the preferences exist, so that neither picks up the caller's
    // own directories.
    for (const char *name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME" })
        qputenv(name, home.path().toUtf8());
    QApplication app(argc, argv);
    const auto server = test::SandboxAccount::fromEnvironment();
    if (!server || argc < 2) {
        std::fprintf(stderr, "usage (through scripts/sandbox-server.sh): %s OUT-PREFIX\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    {
        mysql::Connection c;
        mysql::ConnectParams p;
        p.host = server->host.toUtf8();
        p.port = server->port.toUInt();
        p.user = "root";
        p.password = server->password.toUtf8();
        if (!c.connect(p))
            return 1;
        // Can be repeated on the same server, as `replace` overwrites rows 1 to 4 by primary key.
        // The rows cover the cases a grid has to tell apart: NULL and an empty string, a long
        // text, a missing price and a binary value.
        for (const char *sql :
             { "create database if not exists look_shop",
               "create table if not exists look_shop.item (id int primary key, name varchar(30), "
               "price decimal(8,2), note text, picture blob)",
               "replace into look_shop.item values (1, 'Pen', 2.50, '', 0x89504e470d0a), "
               "(2, NULL, 10.00, 'a long remark that is longer than thirty characters', NULL), "
               "(3, 'Ink', NULL, 'blue', NULL), (4, 'Paper', 0.99, NULL, NULL)" })
            c.query(sql);
    }
    auto creds = std::make_unique<keyring::MemoryCredentialStore>();
    creds->write(QStringLiteral("0"), server->password);
    manager::ManagerContext::setCredentials(std::move(creds));
    auto &store = manager::ManagerContext::preferences();
    manager::ServerList::registerDefaults(store);
    namespace keys = manager::keys;
    // The key "0" must be the same in all four maps and in the credential store, as it joins host,
    // user, port, name and password into one login.
    store.setMap(QLatin1String(keys::LoginServerList), { { QStringLiteral("0"), server->host } });
    store.setMap(QLatin1String(keys::LoginUserList), { { QStringLiteral("0"), QStringLiteral("root") } });
    store.setMap(QLatin1String(keys::LoginPortList), { { QStringLiteral("0"), server->port } });
    store.setMap(QLatin1String(keys::LoginDisplayNameList), { { QStringLiteral("0"), QStringLiteral("Sandbox") } });

    // Light has to come first: style and palette are set for the whole application and are not put
    // back.
    for (const bool dark : { false, true }) {
        if (dark) {
            // The style is set before the palette because a change of style can reset the
            // application's colours. Fusion draws its controls from the palette, which native
            // styles may not do.
            QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
            QPalette p;
            p.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
            p.setColor(QPalette::WindowText, QColor(0xdd, 0xdd, 0xdd));
            p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
            p.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x26));
            p.setColor(QPalette::Text, QColor(0xdd, 0xdd, 0xdd));
            p.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
            p.setColor(QPalette::ButtonText, QColor(0xdd, 0xdd, 0xdd));
            p.setColor(QPalette::Highlight, QColor(0x2a, 0x62, 0xa8));
            // Must follow the plain Text colour above, which sets every colour group and would
            // overwrite this one.
            p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
            QApplication::setPalette(p);
        }
        auto *console = new manager::console::SQLConsoleController;
        console->initWithServer(QStringLiteral("localhost"));
        console->resize(1500, 900);
        // The script names `item` without a database, so this field has to supply it.
        console->findChild<QLineEdit *>(QStringLiteral("settingDatabase"))->setText(QStringLiteral("look_shop"));
        auto *editor = console->findChild<manager::console::SqlEditor *>(QStringLiteral("sqlQuery"));
        editor->setFocus();
        // With the rows above, the second select gives 4 items and a sum of 13.49, as sum() skips
        // the NULL price. The third gives two rows, Pen (2.50) and then the one without a name
        // (10.00).
        type(editor, QStringLiteral("-- three results\nselect id, name, price, note, picture from item;\n"
                                                "select count(*) as items, sum(price) from item;\n"
                                                "/* the dear ones */ select name from item where price > 1 order by (price * 2);"));
        // Called by name, so sqlRun must stay a slot or invokable method; a wrong name gives only
        // a runtime warning.
        QMetaObject::invokeMethod(console, "sqlRun");
        auto *tabs = console->findChild<QTabWidget *>(QStringLiteral("sqlResultTabs"));
        const QString suffix = dark ? QStringLiteral("-dark") : QString();
        screenshot(out + QStringLiteral("-text") + suffix + QStringLiteral(".png"));
        // Without a first grid the sorting is skipped, but the second picture is still taken.
        if (QTableView *grid = console->resultTabs()->grid(0)) {
            tabs->setCurrentIndex(1); // the first result's tab
            QHeaderView *header = grid->horizontalHeader();
            // Sections count from 0, so 2 is price. The position is in viewport coordinates, which
            // is why the click goes to the viewport; 5 pixels in keeps it off the edge, where a
            // press could start a resize.
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(2) + 5, header->height() / 2));
            // Counts rows as displayed, so this is the second row after sorting, not the row with
            // id 2.
            grid->selectRow(1);
        }
        QMetaObject::invokeMethod(console, "sqlHistory");
        editor->setFocus();
        // Moves to the end so that the new statement is added after the script and does not split
        // it.
        editor->moveCursor(QTextCursor::End);
        type(editor, QStringLiteral("\nselect item."));
        // Leaves time for the completion list to open before the picture.
        QTest::qWait(1500);
        screenshot(out + QStringLiteral("-grid") + suffix + QStringLiteral(".png"));
        editor->completer()->popup()->hide();
        console->close();
        // This console does not have WA_DeleteOnClose set here, so close() is followed by an
        // explicit delete before the next pass builds its own.
        delete console;
    }
    manager::ManagerContext::setCredentials(nullptr);
    return 0;
}
