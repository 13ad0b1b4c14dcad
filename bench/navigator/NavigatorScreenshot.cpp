// Renders the navigator drilled down to a sample table into a PNG:
//   scripts/sandbox-server.sh build-<dir>/bench/navigator/navigator-screenshot OUT.png
// With a second argument "long" or "binary" it shows a table of long texts and binary values
// instead, with the cell editor open on a long text (or the refusal of a binary cell), and keeps
// the window open for a third argument's seconds (for a screenshot of the whole screen).
#include "BenchSupport.h"

#include "navigator/DataViewController.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPixmap>
#include <QTableView>
#include <QTimer>
#include <cstdio>

using namespace veldry;

namespace {
void selectValue(QWidget *nav, const char *list, const QString &value)
{
    auto *v = nav->findChild<QAbstractItemView *>(QString::fromLatin1(list));
    for (int r = 0; r < v->model()->rowCount(); ++r) {
        if (v->model()->index(r, 0).data().toString() == value)
            v->selectionModel()->select(v->model()->index(r, 0),
                                        QItemSelectionModel::ClearAndSelect);
    }
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.png\n", argv[0]);
        return 2;
    }
    const bench::SandboxAccount account = bench::sandboxFromEnvironment();
    bench::execOrDie(account, { "create database if not exists shop" });
    bench::createWideTable(account, QStringLiteral("shop"), QStringLiteral("orders"), 2500);
    bench::execOrDie(
        account,
        { "create table if not exists shop.customers (id int primary key, name varchar(40))",
          "create table if not exists shop.products (sku char(8) primary key, title "
          "varchar(60))" });
    const QString editing = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (!editing.isEmpty()) {
        bench::execOrDie(account,
                         {
                             "create table if not exists shop.documents (id binary(16) primary key,"
                             " title varchar(40), body longtext, checksum varbinary(16))",
                             "delete from shop.documents",
                             "insert into shop.documents values"
                             " (X'00FF10E29C93C32800FF10E29C93C328', 'Long text',"
                             "  concat('The beginning of a long text ', repeat('and more of it ', "
                             "70000), 'the end'),"
                             "  X'00FF10E29C93C328'),"
                             " (X'00FF10E29C93C32800FF10E29C93C329', 'Two lines', 'first "
                             "line\nsecond line', X'FF00')",
                         });
    }
    bench::PrivateStore store(account);
    auto *nav = new manager::navigator::DataViewController;
    nav->initWithServer(QStringLiteral("localhost"));
    nav->resize(1240, 820);
    selectValue(nav, "serverList", QStringLiteral("Sandbox"));
    selectValue(nav, "databaseList", QStringLiteral("shop"));
    selectValue(nav, "tableList",
                editing.isEmpty() ? QStringLiteral("orders") : QStringLiteral("documents"));
    if (editing.isEmpty())
        nav->navNext();
    app.processEvents();
    if (!editing.isEmpty()) {
        auto *grid = nav->findChild<QTableView *>(QStringLiteral("resultsList"));
        const QModelIndex cell
            = grid->model()->index(0, editing == QLatin1String("binary") ? 3 : 2);
        grid->setFocus();
        grid->setCurrentIndex(cell);
        grid->edit(cell);
        app.processEvents();
    }
    const bool ok = nav->grab().save(QString::fromLocal8Bit(argv[1]));
    if (argc > 3) {
        // Quitting closes the window, which deletes itself.
        QTimer::singleShot(int(QString::fromLocal8Bit(argv[3]).toDouble() * 1000), &app,
                           &QApplication::quit);
        app.exec();
    } else {
        delete nav;
    }
    return ok ? 0 : 1;
}
