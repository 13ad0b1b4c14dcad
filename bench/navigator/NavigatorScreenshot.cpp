// Renders the navigator drilled down to a sample table into a PNG:
//   scripts/sandbox-server.sh build-<dir>/bench/navigator/navigator-screenshot OUT.png
#include "BenchSupport.h"

#include "navigator/DataViewController.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPixmap>
#include <cstdio>

using namespace veldry;

namespace {
void selectValue(QWidget *nav, const char *list, const QString &value)
{
    auto *v = nav->findChild<QAbstractItemView *>(QString::fromLatin1(list));
    for (int r = 0; r < v->model()->rowCount(); ++r) {
        if (v->model()->index(r, 0).data().toString() == value)
            v->selectionModel()->select(v->model()->index(r, 0), QItemSelectionModel::ClearAndSelect);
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
    bench::execOrDie(account, {"create database if not exists shop"});
    bench::createWideTable(account, QStringLiteral("shop"), QStringLiteral("orders"), 2500);
    bench::execOrDie(account,
                     {"create table if not exists shop.customers (id int primary key, name varchar(40))",
                      "create table if not exists shop.products (sku char(8) primary key, title varchar(60))"});
    bench::PrivateStore store(account);
    auto *nav = new manager::navigator::DataViewController;
    nav->initWithServer(QStringLiteral("localhost"));
    nav->resize(1240, 820);
    selectValue(nav, "serverList", QStringLiteral("Sandbox"));
    selectValue(nav, "databaseList", QStringLiteral("shop"));
    selectValue(nav, "tableList", QStringLiteral("orders"));
    nav->navNext();
    app.processEvents();
    const bool ok = nav->grab().save(QString::fromLocal8Bit(argv[1]));
    delete nav;
    return ok ? 0 : 1;
}
