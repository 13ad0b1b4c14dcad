// Renders the navigator drilled down to a sample table into a PNG:
//   scripts/sandbox-server.sh build-<dir>/bench/navigator/navigator-screenshot OUT.png
// With a second argument "long" or "binary" it shows a table of long texts and binary values
// instead, with the cell editor open on a long text (or the refusal of a binary cell), and keeps
// the window open for a third argument's seconds (for a screenshot of the whole screen).
// "panels" shows the filter panel with two conditions applied and the BLOB panel with an image
// pasted from the clipboard, beside the window. "sheets" writes the create-index sheet and the
// drop-table sheet instead, to OUT.png's name with "-index" and "-drop" before the extension.
#include "BenchSupport.h"

#include "navigator/DataViewController.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QTableView>
#include <QTimer>
#include <cstdio>

using namespace veldry;

namespace {
// Looks up a list by its object name and selects the row whose first column shows `value`. The
// view must exist and have a model, since neither is checked. With no match the old selection
// stays; with duplicates the last one wins, because each match replaces the selection before it.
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
    // Checked after QApplication is built, which takes the options meant for Qt out of argc and
    // argv, so the positions below count only this program's arguments.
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
    const QString mode = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const bool panels = mode == QLatin1String("panels");
    const bool sheets = mode == QLatin1String("sheets");
    // Any second argument other than "panels" and "sheets" lands here, so an unknown word behaves
    // like "long": it opens the documents table and edits its body column.
    const QString editing = panels || sheets ? QString() : mode;
    if (!editing.isEmpty()) {
        // Deleting first gives the same two rows on every run. The long body is 29 + 15 * 70000 +
        // 7 = 1050036 characters, too many for a plain text column. The \n in the second row is a
        // real line break by the time the server gets it.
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
    // The order is server, database, table. No events are processed between these calls, so each
    // list must already hold its values when the selection before it returns.
    selectValue(nav, "serverList", QStringLiteral("Sandbox"));
    selectValue(nav, "databaseList", QStringLiteral("shop"));
    selectValue(nav, "tableList",
                editing.isEmpty() ? QStringLiteral("orders") : QStringLiteral("documents"));
    if (editing.isEmpty() && !panels && !sheets)
        nav->navNext();
    if (sheets) {
        auto *fields = nav->findChild<QAbstractItemView *>(QStringLiteral("rowList"));
        // Select without Clear adds to the selection, so both fields are chosen when the index
        // sheet opens.
        for (int row : { 6, 7 })
            fields->selectionModel()->select(fields->model()->index(row, 0),
                                             QItemSelectionModel::Select);
        // On the same thread invokeMethod runs the slot before it returns, so the sheet can be
        // looked up right after.
        QMetaObject::invokeMethod(nav, "menuCreateIndex");
        auto *index = nav->findChild<QWidget *>(QStringLiteral("createIndexWindow"));
        nav->findChild<QLineEdit *>(QStringLiteral("createIndexName"))->setText("ix_customer");
        app.processEvents();
        QString out = QString::fromLocal8Bit(argv[1]);
        // Drops four characters, so the name must end in an extension like ".png": "nav.png"
        // becomes "nav-index.png", but "nav.jpeg" would become "nav.-index.png".
        out.chop(4);
        const bool indexSaved = index->grab().save(out + QStringLiteral("-index.png"));
        QMetaObject::invokeMethod(nav, "createIndexCancel");
        QMetaObject::invokeMethod(nav, "menuDropTable");
        auto *drop = nav->findChild<QWidget *>(QStringLiteral("dropTableWindow"));
        app.processEvents();
        const bool dropSaved = drop->grab().save(out + QStringLiteral("-drop.png"));
        QMetaObject::invokeMethod(nav, "dropTableCancel");
        delete nav;
        // This mode ends here: OUT.png itself is not written and the third argument has no effect.
        return indexSaved && dropSaved ? 0 : 1;
    }
    if (panels) {
        // Customers whose name contains 7, with a quantity above 500; a few fields hidden.
        QAbstractItemModel *filter
            = nav->findChild<QAbstractItemView *>(QStringLiteral("filterList"))->model();
        // Column 0 holds the check mark, column 2 the number of the operator and column 3 the
        // value to compare with. Row 6 with "8" and "7" is the name condition, row 1 with "5" and
        // "500" the quantity.
        const auto set = [filter](int row, int column, const QVariant &value, int role) {
            filter->setData(filter->index(row, column), value, role);
        };
        set(6, 2, QStringLiteral("8"), Qt::EditRole);
        set(6, 3, QStringLiteral("7"), Qt::EditRole);
        set(1, 2, QStringLiteral("5"), Qt::EditRole);
        set(1, 3, QStringLiteral("500"), Qt::EditRole);
        for (int row : { 2, 3, 9, 12, 16, 17, 18 })
            set(row, 0, Qt::Unchecked, Qt::CheckStateRole);
        nav->findChild<QAbstractButton *>(QStringLiteral("viewFilterButton"))->click();
        nav->findChild<QAbstractButton *>(QStringLiteral("filterActiveButton"))->setChecked(true);
        QMetaObject::invokeMethod(nav, "filterApply");
        nav->findChild<QAbstractButton *>(QStringLiteral("viewBLOBButton"))->click();
        QImage picture(640, 400, QImage::Format_RGB32);
        QPainter painter(&picture);
        QLinearGradient sky(0, 0, 0, 400);
        sky.setColorAt(0, QColor(40, 90, 160));
        sky.setColorAt(1, QColor(230, 160, 90));
        // A new QImage has undefined pixels, so the gradient has to cover all of it.
        painter.fillRect(picture.rect(), sky);
        painter.setBrush(QColor(250, 230, 120));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPoint(430, 250), 70, 70);
        painter.setBrush(QColor(30, 50, 40));
        // Drawn after the circle so that it hides its lower part: at x = 430 the edge is at y =
        // 280, while the circle reaches down to 320.
        painter.drawPolygon(QPolygon({ QPoint(0, 400), QPoint(180, 220), QPoint(330, 330),
                                       QPoint(470, 260), QPoint(640, 380), QPoint(640, 400) }));
        // The painter would otherwise stay active on the picture while the clipboard takes it.
        painter.end();
        QApplication::clipboard()->setImage(picture);
        auto *action = nav->findChild<QComboBox *>(QStringLiteral("blobAction"));
        action->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, which Qt keeps for a user's choice, so it is
        // emitted by hand. The picture must be on the clipboard by now.
        emit action->activated(1);
        // The window is 1240 wide, so panels starting at x = 1260 stand clear of it.
        nav->move(0, 0);
        if (auto *w = nav->findChild<QWidget *>(QStringLiteral("filterWindow")))
            w->setGeometry(1260, 30, 500, 420);
        if (auto *w = nav->findChild<QWidget *>(QStringLiteral("blobWindow_")))
            w->setGeometry(1260, 490, 340, 400);
    }
    app.processEvents();
    if (!editing.isEmpty()) {
        auto *grid = nav->findChild<QTableView *>(QStringLiteral("resultsList"));
        // Columns count from 0: id, title, body, checksum. "binary" takes 3, the checksum; "long"
        // takes 2, the body.
        const QModelIndex cell
            = grid->model()->index(0, editing == QLatin1String("binary") ? 3 : 2);
        grid->setFocus();
        grid->setCurrentIndex(cell);
        grid->edit(cell);
        app.processEvents();
    }
    // grab() renders this widget alone, so separate windows beside it show only in a screenshot of
    // the screen.
    const bool ok = nav->grab().save(QString::fromLocal8Bit(argv[1]));
    // Fractions work: "2.5" waits 2500 ms. Text that is not a number counts as 0 and quits as soon
    // as the loop runs.
    if (argc > 3) {
        // Quitting closes the window, which deletes itself.
        QTimer::singleShot(int(QString::fromLocal8Bit(argv[3]).toDouble() * 1000), &app,
                           &QApplication::quit);
        app.exec();
    } else {
        // No event loop runs on this path, so the window is deleted by hand.
        delete nav;
    }
    return ok ? 0 : 1;
}
