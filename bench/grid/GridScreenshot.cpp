// Renders the navigator's grid on a table of NULLs, empty texts, numbers and a PNG image, with two
// rows selected, to OUT-PREFIX-navigator.png, and the DBA panel's server variables sorted by their
// value and filtered to "max_", to OUT-PREFIX-dba.png. Needs the sandbox server:
//   scripts/sandbox-server.sh build-<dir>/bench/grid/grid-screenshot /tmp/grid
#include "BenchSupport.h"

#include "dba/MySQLDBAPanel.h"
#include "grid/GridView.h"
#include "navigator/DataViewController.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <cstdio>

using namespace veldry;

namespace {

// Looks for the text in the first two columns and selects the whole row. The search does not stop
// at a match, so with duplicates the last one stays selected; without a match the selection is
// left as it was.
void selectValue(QWidget *window, const char *list, const QString &value)
{
    auto *v = window->findChild<QAbstractItemView *>(QString::fromLatin1(list));
    for (int r = 0; r < v->model()->rowCount(); ++r) {
        if (v->model()->index(r, 0).data().toString() == value
            || v->model()->index(r, 1).data().toString() == value)
            v->selectionModel()->select(v->model()->index(r, 0),
                                        QItemSelectionModel::ClearAndSelect
                                            | QItemSelectionModel::Rows);
    }
}

// Sends a real click through the header's own mouse handling. The point lies 5 pixels inside the
// section and at half height: a section starting at 120 in a header 24 high is clicked at (125,
// 12).
void clickHeader(QTableView *list, int section)
{
    QHeaderView *header = list->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT-PREFIX\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const bench::SandboxAccount account = bench::sandboxFromEnvironment();
    // The table is dropped and made anew, so each run draws the same rows. Row 2 has an empty name
    // and row 3 a NULL one, to show the two side by side; the last note is 253 characters long,
    // more than a column is likely to show.
    bench::execOrDie(
        account,
        { "create database if not exists shop", "drop table if exists shop.items",
          "create table shop.items (id int primary key, name varchar(40) null, "
          "price decimal(10,2) null, note text null, picture blob null)",
          "insert into shop.items values "
          "(1, 'Teapot', 24.90, null, 0x89504E470D0A1A0A0000000D4948445200000010000000100806),"
          "(2, '', 3.50, 'an empty name, not a missing one', null),"
          "(3, null, null, 'no name and no price yet', null),"
          "(14, 'Cup', 1250.00, concat('A long note: ', repeat('handle, glaze, rim; ', 12)), "
          "null)" });
    // Built before the two windows, which are to find its server entry, and alive until main()
    // returns, after both are deleted.
    bench::PrivateStore store(account);

    auto *nav = new manager::navigator::DataViewController;
    nav->initWithServer(QStringLiteral("localhost"));
    nav->resize(1100, 560);
    // Each value is looked up in the list as it stands at that moment, so the order has to be
    // server, database, table.
    selectValue(nav, "serverList", QStringLiteral("Sandbox"));
    selectValue(nav, "databaseList", QStringLiteral("shop"));
    selectValue(nav, "tableList", QStringLiteral("items"));
    auto *grid = nav->findChild<QTableView *>(QStringLiteral("resultsList"));
    grid->selectRow(1);
    // Select without Clear adds this row to the one selected above. Counted from 0, rows 1 and 2
    // are the second and third of the grid.
    grid->selectionModel()->select(grid->model()->index(2, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    app.processEvents();
    const bool navSaved = nav->grab().save(out + QStringLiteral("-navigator.png"));

    auto *panel = new manager::dba::MySQLDBAPanel;
    panel->initWithServer(QStringLiteral("localhost"));
    selectValue(panel, "serverList", QStringLiteral("Sandbox"));
    app.processEvents();
    // The variables are reached through an entry of the panel's database list, not through a list
    // of their own.
    selectValue(panel, "databaseList", QStringLiteral("Server Variables"));
    app.processEvents();
    auto *vars = panel->findChild<QTableView *>(QStringLiteral("sVarList"));
    // The picture is taken of the top-level window that holds the list, which need not be the
    // panel itself.
    QWidget *results = vars->window();
    results->resize(760, 420);
    results->show();
    // The window must be shown and laid out before clickHeader() asks for the section's position.
    app.processEvents();
    panel->findChild<QLineEdit *>(QStringLiteral("sVarListFilter"))
        ->setText(QStringLiteral("max_"));
    clickHeader(vars, 1);
    app.processEvents();
    const bool dbaSaved = results->grab().save(out + QStringLiteral("-dba.png"));
    delete panel;
    delete nav;
    // Both pictures are attempted before this point, so a failed first save does not prevent the
    // second.
    return navSaved && dbaSaved ? 0 : 1;
}
