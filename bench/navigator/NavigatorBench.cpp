// Navigator benchmarks against the sandbox server (not part of ctest):
//   scripts/sandbox-server.sh build-<dir>/bench/navigator/navigator-bench
// 1. Selecting a table of 1,000,000 rows until its grid is painted, against the same five
//    statements (five connections) run back to back with the client library.
// 2. Peak memory while paging through that table: 250 pages of 20 rows and the last page, then
//    every page of 5,000 rows.
// 3. A page of 5,000 rows x 20 columns until filled, sized and painted, against fetching it and
//    counting the table with the client library (two connections, as the navigator); once without
//    the filter and once with it on (every field shown, one condition that all rows meet).
// 4. Editing a cell (through the grid's model, as the editor commits it) until the server has
//    stored it, against one connection running the bare update with the client library.
#include "BenchSupport.h"

#include "navigator/DataViewController.h"
#include "navigator/FilterQuery.h"
#include "db/TableQueries.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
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

// Connects, runs one statement, stores its result, closes: what one reader costs at least.
void rawRead(const bench::SandboxAccount &a,
             const QByteArray &database,
             const QList<QByteArray> &statements)
{
    mysql::Connection c;
    if (!c.connect(a.rootParams(database)))
        std::exit(1);
    for (const QByteArray &s : statements) {
        if (!c.query(s))
            std::exit(1);
        auto r = c.storeResult();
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

// Lets the window paint what the last command changed, as it does once the command returns to
// the event loop (status texts are drawn at once during the command and paint the grid with them).
void paint(DataViewController *)
{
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

    // Arguments name the parts to run ("select", "memory", "page", "edit"); none runs all four.
    QStringList parts = app.arguments().mid(1);
    if (parts.isEmpty())
        parts = { QStringLiteral("select"), QStringLiteral("memory"), QStringLiteral("page"),
                  QStringLiteral("edit") };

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
            rawRead(account, db, { page });
            rawRead(account, db, { count });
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
        std::vector<double> edited, updated;
        for (int round = 0; round < 60; ++round) {
            const int row = round % 20;
            QElapsedTimer t;
            t.start();
            if (!grid->setData(grid->index(row, 1), QStringLiteral("edit %1").arg(round),
                               Qt::EditRole))
                std::exit(1);
            paint(nav);
            edited.push_back(t.nsecsElapsed() / 1e6);
            t.restart();
            rawRead(account, db,
                    { QStringLiteral("update `nav_bench`.`edits` set `v`='raw %1' where `id`='%2' ")
                          .arg(round)
                          .arg(row + 1)
                          .toUtf8() });
            updated.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf("cell edit: navigator %.2f ms, client library connect + update %.2f ms,"
                    " ratio %.2f\n",
                    median(edited), median(updated), median(edited) / median(updated));
    }
    delete nav;
    return 0;
}
