// Navigator benchmarks against the sandbox server (not part of ctest):
//   scripts/sandbox-server.sh build-<dir>/bench/navigator/navigator-bench
// 1. Selecting a table of 1,000,000 rows until its grid is painted, against the same five
//    statements (five connections) run back to back with the client library.
// 2. Peak memory while paging through that table: 250 pages of 20 rows and the last page, then
//    every page of 5,000 rows.
// 3. A page of 5,000 rows x 20 columns until filled, sized and painted, against fetching it and
//    counting the table with the client library (one connection, as the navigator); once without
//    the filter and once with it on (every field shown, one condition that all rows meet).
// 4. Editing a cell (through the grid's model, as the editor commits it) until the server has
//    stored it, against its own statements (transaction, count, engine check, update with its
//    rows matched, commit) on one connection with the client library, and the bare update; and
//    until the grid's model has taken the value (the wait), before the paint.
// 5. Page changes on a 1,000-row table (next, previous, last) until painted, and until the grid
//    holds the page (the wait), against their own statements run with the client library (page
//    and count on one connection, every row read), with the grid's paints counted inside the
//    wait; next and last page of a 10,000,000-row table paged by key against the 1,000-row
//    table's.
// 6. A sort by a column with ties (and one with NULLs) of the 1,000,000-row table, every page
//    checked against the server's own order of the whole table.
#include "BenchSupport.h"

#include "db/Statements.h"
#include "db/TableQueries.h"
#include "mysql/StoredResult.h"
#include "navigator/DataViewController.h"
#include "navigator/FilterQuery.h"
#include "navigator/RecordStatements.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QTableView>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace veldry;
using manager::navigator::DataViewController;

namespace {

const QString Db = QStringLiteral("nav_bench");

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Connects, runs the statements, stores each result and reads its rows, closes: what one reader
// costs at least.
void rawRead(const bench::SandboxAccount &a,
             const QByteArray &database,
             const QList<QByteArray> &statements)
{
    mysql::Connection c;
    if (!c.connect(a.rootParams(database)))
        std::exit(1);
    for (const QByteArray &s : statements) {
        if (!c.query(s)) {
            std::fprintf(stderr, "%s: %s\n", s.constData(), c.errorText().constData());
            std::exit(1);
        }
        auto r = c.storeResult();
        mysql::StoredResult::Row row;
        while (r && r->fetch(row)) { }
    }
}

long statusKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

bool resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

QAbstractItemView *view(DataViewController *nav, const char *name)
{
    return nav->findChild<QAbstractItemView *>(QString::fromLatin1(name));
}

void selectValue(DataViewController *nav, const char *list, const QString &value)
{
    QAbstractItemView *v = view(nav, list);
    for (int r = 0; r < v->model()->rowCount(); ++r) {
        if (v->model()->index(r, 0).data().toString() == value) {
            v->selectionModel()->select(v->model()->index(r, 0),
                                        QItemSelectionModel::ClearAndSelect);
            return;
        }
    }
    std::fprintf(stderr, "no %s in %s\n", qPrintable(value), list);
    std::exit(1);
}

// Counts the paints of a widget while it is installed.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget)
        : m_widget(widget)
    {
        widget->installEventFilter(this);
    }
    ~PaintCounter() override { m_widget->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }

private:
    QWidget *m_widget;
};

// The first column of every row of a root query.
QList<QByteArray> firstColumn(const bench::SandboxAccount &a, const QByteArray &statement)
{
    mysql::Connection c;
    QList<QByteArray> values;
    if (!c.connect(a.rootParams("nav_bench")) || !c.query(statement))
        std::exit(1);
    auto r = c.storeResult();
    mysql::StoredResult::Row row;
    while (r && r->fetch(row))
        values.append(row.value(0).toByteArray());
    return values;
}

// The rows of nav_bench.`table`; -1 when it cannot be counted (it does not exist yet).
qlonglong countOf(const bench::SandboxAccount &a, const QString &table)
{
    mysql::Connection c;
    if (!c.connect(a.rootParams("nav_bench"))
        || !c.query("select count(*) from nav_bench." + table.toUtf8()))
        return -1;
    auto r = c.storeResult();
    mysql::StoredResult::Row row;
    return r && r->fetch(row) ? row.value(0).toLongLong() : -1;
}

// Lets the window paint what the last command changed, as it does once the command returns to
// the event loop. A single pass leaves what the pass itself posted (the header's and the view's
// delayed layouts and their repaints) to the next command, whose status text would then draw it
// while the user waits; a few passes leave the window settled, as a user's next click finds it.
void paint(DataViewController *)
{
    for (int pass = 0; pass < 3; ++pass)
        QApplication::processEvents();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const bench::SandboxAccount account = bench::sandboxFromEnvironment();
    bench::createWideTable(account, Db, QStringLiteral("big"), 1000000);
    bench::createWideTable(account, Db, QStringLiteral("page5k"), 5000);
    bench::execOrDie(account,
                     { "create table if not exists nav_bench.small (id int primary key)" });
    bench::execOrDie(account,
                     { "drop table if exists edits",
                       "create table edits (id int primary key, v varchar(20))",
                       "insert into edits select seq, 'v' from seq_1_to_20" },
                     Db.toUtf8());
    // The tables of the paging part, before the navigator reads the table list.
    if (app.arguments().size() == 1 || app.arguments().contains(QStringLiteral("paging"))) {
        bench::createWideTable(account, Db, QStringLiteral("k1"), 1000);
        if (countOf(account, QStringLiteral("t10m")) != 10000000) {
            QElapsedTimer t;
            t.start();
            bench::execOrDie(account,
                             { "drop table if exists t10m",
                               "create table t10m (id int primary key, v int, s varchar(20))"
                               " engine=InnoDB",
                               "insert into t10m select seq, seq % 1000, concat('row ', seq)"
                               " from seq_1_to_10000000" },
                             Db.toUtf8());
            std::printf("filled nav_bench.t10m with 10000000 rows in %.1f s\n",
                        t.elapsed() / 1000.0);
        }
    }
    bench::PrivateStore store(account);
    store.setPageSize(20);

    auto *nav = new DataViewController;
    nav->initWithServer(QStringLiteral("localhost"));
    nav->resize(1200, 800);
    view(nav, "serverList")
        ->selectionModel()
        ->select(view(nav, "serverList")->model()->index(0, 0),
                 QItemSelectionModel::ClearAndSelect);
    selectValue(nav, "databaseList", Db);

    // Arguments name the parts to run ("select", "memory", "page", "edit", "paging", "sort");
    // none runs them all.
    QStringList parts = app.arguments().mid(1);
    if (parts.isEmpty())
        parts = { QStringLiteral("select"), QStringLiteral("memory"), QStringLiteral("page"),
                  QStringLiteral("edit"),   QStringLiteral("paging"), QStringLiteral("sort") };

    // 1. Table selection.
    const QByteArray db = Db.toUtf8();
    const QString big = QStringLiteral("big");
    const QList<QByteArray> five[] = {
        { manager::db::describeQuery(Db, big).toUtf8() },
        { manager::db::pageQuery(Db, big, 0, 20).toUtf8() },
        { manager::db::firstRowQuery(Db, big).toUtf8(),
          manager::db::showColumnsQuery(Db, big).toUtf8() },
        { manager::db::showColumnsQuery(Db, big).toUtf8() },
        { manager::db::countQuery(Db, big).toUtf8() },
    };
    std::vector<double> navTimes, rawTimes;
    for (int round = 0; parts.contains(QStringLiteral("select")) && round < 7; ++round) {
        selectValue(nav, "tableList", QStringLiteral("small"));
        QElapsedTimer t;
        t.start();
        selectValue(nav, "tableList", big);
        paint(nav);
        navTimes.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        for (const auto &statements : five)
            rawRead(account, db, statements);
        rawTimes.push_back(t.nsecsElapsed() / 1e6);
    }
    if (!navTimes.empty()) {
        const double navSelect = median(navTimes), rawSelect = median(rawTimes);
        std::printf("table selection, 1,000,000 rows: navigator %.1f ms, client library %.1f ms,"
                    " ratio %.2f (target <= 1.3)\n",
                    navSelect, rawSelect, navSelect / rawSelect);
    }

    // 2. Memory while paging.
    const bool peakResets = resetPeak();
    if (parts.contains(QStringLiteral("memory")))
        selectValue(nav, "tableList", big);
    for (int size : { 20, 5000 }) {
        if (!parts.contains(QStringLiteral("memory")))
            break;
        store.setPageSize(size);
        nav->navBegin();
        paint(nav);
        const long before = statusKb("VmRSS:");
        resetPeak();
        long peakSample = before;
        const int pages = size == 20 ? 250 : 1000000 / size;
        qint64 largestPage = 0;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < pages; ++i) {
            nav->navNext();
            paint(nav);
            largestPage = std::max<qint64>(largestPage, nav->results().packedBytes());
            peakSample = std::max(peakSample, statusKb("VmRSS:"));
        }
        nav->navEnd();
        paint(nav);
        const long peak = peakResets ? statusKb("VmHWM:") : peakSample;
        std::printf(
            "paging with %d rows a page: %d pages + end in %.1f s, last range %s,"
            " RSS before %ld kB, peak %ld kB (+%ld kB); largest page %lld bytes of values"
            " (%.0f kB)\n",
            size, pages, t.elapsed() / 1000.0,
            qPrintable(nav->findChild<QObject *>("resultsRowsText")->property("text").toString()),
            before, peak, peak - before, largestPage, largestPage / 1024.0);
    }

    // 3. A 5,000-row page of 20 columns, without and with the filter.
    store.setPageSize(5000);
    selectValue(nav, "tableList", QStringLiteral("page5k"));
    const QString wide = QStringLiteral("page5k");
    const QByteArray count = manager::db::countQuery(Db, wide).toUtf8();
    const int rounds = parts.contains(QStringLiteral("page")) ? 25 : 0;
    for (const bool filtered : { false, true }) {
        if (!rounds)
            break;
        auto *filterOn = nav->findChild<QCheckBox *>(QStringLiteral("filterActiveButton"));
        QAbstractItemModel *settings = view(nav, "filterList")->model();
        if (filtered) {
            // Every field shown, one condition every row meets: the server reads the whole
            // table to find the page, as for any filter.
            const int email = 7;
            if (settings->index(email, 1).data().toString() != QLatin1String("email"))
                std::exit(1);
            settings->setData(settings->index(email, 2), QStringLiteral("8"), Qt::EditRole);
            settings->setData(settings->index(email, 3), QStringLiteral("@example"), Qt::EditRole);
        }
        filterOn->setChecked(filtered);
        const QByteArray page
            = (filtered
                   ? manager::navigator::filteredPageQuery(Db, wide, nav->filterSettings(), 0, 5000)
                   : manager::db::pageQuery(Db, wide, 0, 5000))
                  .toUtf8();
        std::vector<double> shown, fetched, fetchedWithCount;
        for (int round = 0; round < rounds; ++round) {
            QElapsedTimer t;
            t.start();
            nav->loadSelectedTable();
            paint(nav);
            shown.push_back(t.nsecsElapsed() / 1e6);
            if (nav->results().rowCount() != 5000 || nav->results().columnCount() != 20)
                std::exit(1);
            t.restart();
            rawRead(account, db, { page });
            fetched.push_back(t.nsecsElapsed() / 1e6);
            t.restart();
            rawRead(account, db, { page, count });
            fetchedWithCount.push_back(t.nsecsElapsed() / 1e6);
        }
        // Each round's navigator time over the client library's of the same round, so a change
        // of the machine's load during the run moves both sides of a ratio alike.
        std::vector<double> ratios, fetchRatios;
        for (size_t i = 0; i < shown.size(); ++i) {
            ratios.push_back(shown[i] / fetchedWithCount[i]);
            fetchRatios.push_back(shown[i] / fetched[i]);
        }
        std::printf("page of 5,000 rows x 20 columns, filter %s: navigator %.1f ms (page, count,"
                    " grid, widths, paint); client library fetch + count %.1f ms: ratio %.2f"
                    " (target <= 1.5); against the fetch alone %.1f ms: ratio %.2f\n",
                    filtered ? "on" : "off", median(shown), median(fetchedWithCount),
                    median(ratios), median(fetched), median(fetchRatios));
    }
    // 4. Cell edits.
    if (parts.contains(QStringLiteral("edit"))) {
        store.setPageSize(20);
        selectValue(nav, "tableList", QStringLiteral("edits"));
        QAbstractItemModel *grid = view(nav, "resultsList")->model();
        std::vector<double> edited, editWait, updated, own;
        for (int round = 0; round < 60; ++round) {
            const int row = round % 20;
            QElapsedTimer t;
            t.start();
            if (!grid->setData(grid->index(row, 1), QStringLiteral("edit %1").arg(round),
                               Qt::EditRole))
                std::exit(1);
            editWait.push_back(t.nsecsElapsed() / 1e6);
            paint(nav);
            edited.push_back(t.nsecsElapsed() / 1e6);
            t.restart();
            rawRead(account, db,
                    { QStringLiteral("update `nav_bench`.`edits` set `v`='raw %1' where `id`='%2' ")
                          .arg(round)
                          .arg(row + 1)
                          .toUtf8() });
            updated.push_back(t.nsecsElapsed() / 1e6);
            // The edit's own statements on one connection: a transaction, the count of the rows
            // the condition names, the engine check, the update and its rows matched, the commit.
            t.restart();
            {
                mysql::Connection c;
                if (!c.connect(account.rootParams(db)))
                    std::exit(1);
                const QString condition = QStringLiteral("`id`='%1' ").arg(row + 1);
                const QList<QByteArray> statements {
                    manager::db::startTransactionStatement().toUtf8(),
                    manager::navigator::countRowsStatement(Db, "edits", condition).toUtf8(),
                    manager::db::transactionalTableStatement(Db, "edits").toUtf8(),
                    manager::navigator::updateStatement(
                        Db, "edits", "v", QStringLiteral("own %1").arg(round), condition)
                        .toUtf8(),
                    manager::db::commitStatement().toUtf8(),
                };
                for (const QByteArray &statement : statements) {
                    if (!c.query(statement))
                        std::exit(1);
                    if (c.fieldCount() > 0)
                        c.storeResult();
                    else if (statement.startsWith("update") && c.info().isEmpty())
                        std::exit(1);
                }
            }
            own.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf("cell edit: navigator %.2f ms; its own statements on one connection %.2f ms:"
                    " ratio %.2f (target <= 1.5); connect + bare update %.2f ms: ratio %.2f\n",
                    median(edited), median(own), median(edited) / median(own), median(updated),
                    median(edited) / median(updated));
        std::printf("cell edit until the server has stored it (the wait, before the paint): %.2f ms,"
                    " ratio %.2f to its own statements\n",
                    median(editWait), median(editWait) / median(own));
    }
    // 5. Page changes, small and large.
    if (parts.contains(QStringLiteral("paging"))) {
        bench::execOrDie(account, { "analyze table k1", "analyze table t10m" }, db);
        store.setPageSize(20);
        const int steps = 10;
        const QString k1 = QStringLiteral("k1"), t10m = QStringLiteral("t10m");
        QWidget *viewport = view(nav, "resultsList")->viewport();
        std::vector<double> next, nextWait, rawNext, prev, rawPrev, end, rawEnd, bigNext, bigEnd;
        int paintsInWait = 0, changes = 0;
        bool bigRight = true;
        const auto perStep = [](QElapsedTimer &t, int n) {
            return t.nsecsElapsed() / 1e6 / n;
        };
        for (int round = 0; round < 5; ++round) {
            selectValue(nav, "tableList", k1);
            paint(nav);
            QElapsedTimer t;
            t.start();
            double waited = 0;
            for (int i = 0; i < steps; ++i) {
                PaintCounter counter(viewport);
                QElapsedTimer w;
                w.start();
                nav->navNext();
                waited += w.nsecsElapsed() / 1e6;
                paintsInWait += counter.count;
                ++changes;
                paint(nav);
            }
            next.push_back(perStep(t, steps));
            nextWait.push_back(waited / steps);
            t.restart();
            for (int i = 0; i < steps; ++i) {
                rawRead(account, db,
                        { manager::db::pageQuery(Db, k1, (i + 1) * 20, 20).toUtf8(),
                          manager::db::countQuery(Db, k1).toUtf8() });
            }
            rawNext.push_back(perStep(t, steps));
            t.restart();
            for (int i = 0; i < steps; ++i) {
                nav->navPrev();
                paint(nav);
            }
            prev.push_back(perStep(t, steps));
            t.restart();
            for (int i = 0; i < steps; ++i) {
                rawRead(account, db,
                        { manager::db::pageQuery(Db, k1, (steps - i - 1) * 20, 20).toUtf8(),
                          manager::db::countQuery(Db, k1).toUtf8() });
            }
            rawPrev.push_back(perStep(t, steps));
            t.restart();
            nav->navEnd();
            paint(nav);
            end.push_back(perStep(t, 1));
            t.restart();
            rawRead(account, db,
                    { manager::db::countQuery(Db, k1).toUtf8(),
                      manager::db::pageQuery(Db, k1, 980, 20).toUtf8(),
                      manager::db::countQuery(Db, k1).toUtf8() });
            rawEnd.push_back(perStep(t, 1));

            selectValue(nav, "tableList", t10m); // counted here, once
            paint(nav);
            t.restart();
            for (int i = 0; i < steps; ++i) {
                nav->navNext();
                paint(nav);
            }
            bigNext.push_back(perStep(t, steps));
            bigRight = bigRight && nav->results().value(0, 0) == QString::number(steps * 20 + 1);
            t.restart();
            nav->navEnd();
            paint(nav);
            bigEnd.push_back(perStep(t, 1));
            bigRight = bigRight && nav->results().rowCount() == 20
                && nav->results().value(0, 19) == QLatin1String("10000000")
                && nav->findChild<QObject *>("resultsRowsText")->property("text").toString()
                    == QLatin1String("9999980-10000000");
        }
        std::printf("1,000 rows, next page: navigator %.2f ms, its statements %.2f ms: ratio %.2f"
                    " (target <= 1.5); grid paints inside the wait: %d in %d page changes\n",
                    median(next), median(rawNext), median(next) / median(rawNext), paintsInWait,
                    changes);
        std::printf("1,000 rows, next page until the grid holds it (the wait, before the paint):"
                    " %.2f ms, ratio %.2f to its statements\n",
                    median(nextWait), median(nextWait) / median(rawNext));
        std::printf("1,000 rows, previous page: navigator %.2f ms, its statements %.2f ms:"
                    " ratio %.2f\n",
                    median(prev), median(rawPrev), median(prev) / median(rawPrev));
        std::printf("1,000 rows, last page: navigator %.2f ms, its statements %.2f ms: ratio %.2f"
                    "\n",
                    median(end), median(rawEnd), median(end) / median(rawEnd));
        std::printf("10,000,000 rows by key: next page %.2f ms (ratio %.2f to 1,000 rows,"
                    " target <= 2), last page %.2f ms (ratio %.2f); pages %s\n",
                    median(bigNext), median(bigNext) / median(next), median(bigEnd),
                    median(bigEnd) / median(end), bigRight ? "right" : "WRONG");
    }


    // 6. Sorted pages of the 1,000,000-row table against the server's own order.
    if (parts.contains(QStringLiteral("sort"))) {
        const int p = 20000;
        store.setPageSize(p);
        selectValue(nav, "tableList", big);
        paint(nav);
        QHeaderView *header
            = qobject_cast<QTableView *>(view(nav, "resultsList"))->horizontalHeader();
        for (const char *column : { "qty", "note" }) {
            int section = -1;
            for (int k = 0; k < header->count(); ++k) {
                if (header->model()->headerData(k, Qt::Horizontal).toString()
                    == QLatin1String(column))
                    section = k;
            }
            if (section < 0)
                std::exit(1);
            for (const bool down : { false, true }) {
                emit header->sectionClicked(section);
                const QList<QByteArray> expected = firstColumn(
                    account,
                    QStringLiteral("select id from big order by %1%2, id%2")
                        .arg(QLatin1String(column), down ? QStringLiteral(" desc") : QString())
                        .toUtf8());
                QElapsedTimer t;
                t.start();
                nav->navBegin();
                qsizetype at = 0, wrong = 0;
                int pages = 0;
                while (nav->results().rowCount() > 0) {
                    for (int r = 0; r < nav->results().rowCount(); ++r, ++at) {
                        if (at >= expected.size() || nav->results().bytes(0, r) != expected[at])
                            ++wrong;
                    }
                    ++pages;
                    nav->navNext();
                }
                std::printf("sorted by %s %s: %d pages of %d, %lld rows, %lld out of the server's"
                            " order, %.1f s\n",
                            column, down ? "downwards" : "upwards", pages, p, qlonglong(at),
                            qlonglong(wrong) + (at != expected.size()), t.elapsed() / 1000.0);
            }
        }
    }
    delete nav;
    return 0;
}
