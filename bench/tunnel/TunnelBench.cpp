// The navigator's table selection through an SSH tunnel (not part of ctest):
//   scripts/sandbox-server.sh scripts/sandbox-sshd.sh build-<dir>/bench/tunnel/tunnel-bench
// Selecting a table of 100,000 rows for an entry reached through SSH, until its grid is painted,
// against the same five statements (five connections) run with the client library through an
// `ssh -L` to a socket made by hand, in the same run, with the same ssh configuration; what the
// route adds to a connection by itself; and the navigator's ratio for the same table without SSH.
#include "../navigator/BenchSupport.h"

#include "db/ServerList.h"
#include "db/SshTunnels.h"
#include "db/TableQueries.h"
#include "db/TunnelRoute.h"
#include "keyring/CredentialStore.h"
#include "mysql/StoredResult.h"
#include "navigator/DataViewController.h"
#include "prefs/PreferencesStore.h"
#include "shell/ManagerContext.h"
#include "shell/PreferenceKeys.h"
#include "support/SshSandbox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

#include <sys/stat.h>

using namespace veldry;
using manager::navigator::DataViewController;

namespace {

// The statement in main that creates the small table spells this name out, so the two must change
// together.
const QString Db = QStringLiteral("tunnel_bench");

// Sorts its own copy, so the caller's order stays. With an even count it takes the upper of the
// two middle values: the eight rounds kept for SSH give v[4], the fifth smallest. The list must
// hold at least one value.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Finds a list of the window by its Qt object name, so the names passed in must match the ones the
// window's code sets.
QAbstractItemView *view(DataViewController *nav, const char *name)
{
    return nav->findChild<QAbstractItemView *>(QString::fromLatin1(name));
}

// Selects the first row whose first column shows exactly `value`, in place of the earlier
// selection. A missing value ends the program, because a time taken after a selection that never
// happened would mean nothing.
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

// Opens a connection of its own for each call, so the cost of connecting and logging in is part of
// the baseline's time. A failure ends the program instead of leaving a time that is too short.
void rawRead(const mysql::ConnectParams &params, const QList<QByteArray> &statements)
{
    mysql::Connection c;
    if (!c.connect(params)) {
        std::fprintf(stderr, "through the hand-made tunnel: %s\n", c.errorText().constData());
        std::exit(1);
    }
    for (const QByteArray &s : statements) {
        if (!c.query(s)) {
            std::fprintf(stderr, "%s: %s\n", s.constData(), c.errorText().constData());
            std::exit(1);
        }
        // The result is held until the end of this pass, so it is released before the next
        // statement goes out on the same connection.
        auto r = c.storeResult();
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Qt chooses its platform when the application object is made, so this has to come before it.
    // A platform that is already set stays.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // With line buffering a finished line appears at once, even when the output goes to a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const bench::SandboxAccount account = bench::sandboxFromEnvironment();
    const auto ssh = test::SshSandbox::fromEnvironment();
    if (!ssh) {
        std::fprintf(stderr, "no sandbox OpenSSH server: run through scripts/sandbox-sshd.sh\n");
        return 1;
    }
    bench::createWideTable(account, Db, QStringLiteral("t"), 100000);
    // The small table is what the selection goes back to between rounds. Selecting `t` while it is
    // already selected would change nothing, and there would be nothing to time.
    bench::execOrDie(account, {"create table if not exists tunnel_bench.small (id int primary key)"});

    QTemporaryDir scratch;
    // Points the configuration at the scratch folder before the preferences are reset and opened,
    // so the servers added below stay out of the user's own settings.
    qputenv("XDG_CONFIG_HOME", scratch.filePath("config").toUtf8());
    const QString config = ssh->writeConfig(scratch.filePath("ssh"), true);
    manager::db::SshTunnels::instance().setConfigFile(config);
    prefs::PreferencesStore::resetShared();
    // Credentials live in memory for this run, so the sandbox password is not put in the user's
    // keyring.
    manager::ManagerContext::setCredentials(std::make_unique<keyring::MemoryCredentialStore>());
    auto &store = manager::ManagerContext::preferences();
    manager::ServerList::registerDefaults(store);
    manager::ServerList servers;
    manager::ServerEntry entry{account.host, "root", account.password, "Through SSH", account.port};
    entry.ssh = ssh->destination();
    // The order of the two add() calls matters: the selections below go by row number and take row
    // 0 as the entry through SSH and row 1 as the direct one.
    servers.add(entry);
    manager::ServerEntry direct = entry;
    direct.ssh.clear();
    direct.displayName = "Direct";
    servers.add(direct);
    servers.save(store, manager::ManagerContext::credentials());
    // Twenty rows a page, the same as pageQuery(Db, t, 0, 20) in the baseline. If only one of them
    // changed, the two sides would read different amounts.
    store.setText(QString::fromLatin1(manager::keys::ResultRows), QStringLiteral("20"));

    // The baseline's tunnel, made by hand as a user would, to a socket of its own.
    const QString socket = scratch.filePath("by-hand.sock");
    QProcess byHand;
    // BatchMode keeps ssh from stopping at a password prompt, and ExitOnForwardFailure makes it
    // end when it cannot set up the forwarding. With -N it runs no remote command.
    byHand.start("/usr/bin/ssh",
                 {"-F", config, "-N", "-o", "BatchMode=yes", "-o", "ExitOnForwardFailure=yes", "-L",
                  socket + ":" + account.host + ":" + account.port, "--",
                  "ssh://" + ssh->destination()});
    struct stat st{};
    // Waits for the socket file to appear, at most 500 times 10 ms, which is about five seconds.
    // The check after the loop tells a socket that came up from a wait that ran out.
    for (int i = 0; i < 500 && ::stat(QFile::encodeName(socket).constData(), &st) != 0; ++i)
        QThread::msleep(10);
    if (::stat(QFile::encodeName(socket).constData(), &st) != 0) {
        std::fprintf(stderr, "the hand-made tunnel did not come up\n");
        return 1;
    }
    mysql::ConnectParams byHandParams = account.rootParams(Db.toUtf8());
    // For the host "localhost" the MySQL client library uses the Unix socket and not TCP, so these
    // three fields together send the baseline through the hand-made tunnel.
    byHandParams.host = "localhost";
    byHandParams.port = 0;
    byHandParams.unixSocket = QFile::encodeName(socket);

    auto *nav = new DataViewController;
    nav->initWithServer(QStringLiteral("localhost"));
    nav->resize(1200, 800);
    view(nav, "serverList")
        ->selectionModel()
        ->select(view(nav, "serverList")->model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
    selectValue(nav, "databaseList", Db);

    const QString t = QStringLiteral("t");
    // Each inner list is sent over one connection, so a pass over the array opens five. The third
    // list sends two statements one after the other on the same connection.
    const QList<QByteArray> five[] = {
        {manager::db::describeQuery(Db, t).toUtf8()},
        {manager::db::pageQuery(Db, t, 0, 20).toUtf8()},
        {manager::db::firstRowQuery(Db, t).toUtf8(), manager::db::showColumnsQuery(Db, t).toUtf8()},
        {manager::db::showColumnsQuery(Db, t).toUtf8()},
        {manager::db::countQuery(Db, t).toUtf8()},
    };
    // The same against the server over TCP without SSH, for what the window costs by itself.
    std::vector<double> directRatios;
    {
        // Row 1 is the direct entry. The database is selected again after the change of server,
        // and once more when row 0 comes back below.
        view(nav, "serverList")
            ->selectionModel()
            ->select(view(nav, "serverList")->model()->index(1, 0),
                     QItemSelectionModel::ClearAndSelect);
        selectValue(nav, "databaseList", Db);
        for (int round = 0; round < 7; ++round) {
            selectValue(nav, "tableList", QStringLiteral("small"));
            QElapsedTimer clock;
            clock.start();
            selectValue(nav, "tableList", t);
            // Handles the events that are waiting, paints among them, so that their cost falls
            // inside the measured time.
            QApplication::processEvents();
            const double navMs = clock.nsecsElapsed() / 1e6;
            clock.restart();
            for (const auto &statements : five)
                rawRead(account.rootParams(Db.toUtf8()), statements);
            // Dividing within the round compares two times taken right after each other, so a slow
            // spell of the machine tends to affect both.
            directRatios.push_back(navMs / (clock.nsecsElapsed() / 1e6));
        }
        view(nav, "serverList")
            ->selectionModel()
            ->select(view(nav, "serverList")->model()->index(0, 0),
                     QItemSelectionModel::ClearAndSelect);
        selectValue(nav, "databaseList", Db);
    }
    // How many connections one selection makes (the baseline makes five).
    const auto connections = [&account] {
        // Reading the counter takes a connection too, and the server counts that one as well. The
        // subtraction below allows for it.
        mysql::Connection c;
        if (!c.connect(account.rootParams()) || !c.query("show global status like 'Connections'"))
            std::exit(1);
        auto r = c.storeResult();
        mysql::StoredResult::Row row;
        // Column 0 is the name of the status variable and column 1 its value. Without a row the
        // result is -1.
        return r && r->fetch(row) ? row.value(1).toLongLong() : -1;
    };
    selectValue(nav, "tableList", QStringLiteral("small"));
    const qint64 before = connections();
    selectValue(nav, "tableList", t);
    QApplication::processEvents();
    // The first reading already includes its own connection, the second adds one more, hence the
    // 1. With readings of 100 and 106, the selection made 106 - 100 - 1 = 5 connections. Other
    // clients connecting in between would be counted too.
    const qint64 perSelection = connections() - before - 1;
    std::vector<double> navTimes, rawTimes, ratios;
    // Nine rounds with the first one dropped leave eight values in each list.
    for (int round = 0; round < 9; ++round) {
        selectValue(nav, "tableList", QStringLiteral("small"));
        QElapsedTimer clock;
        clock.start();
        selectValue(nav, "tableList", t);
        QApplication::processEvents();
        const double navMs = clock.nsecsElapsed() / 1e6;
        clock.restart();
        for (const auto &statements : five)
            rawRead(byHandParams, statements);
        const double rawMs = clock.nsecsElapsed() / 1e6;
        if (round == 0)
            continue; // the first selection also made the window's tunnel
        navTimes.push_back(navMs);
        rawTimes.push_back(rawMs);
        ratios.push_back(navMs / rawMs);
    }
    // What the route itself adds to each connection: finding the running tunnel and seeing
    // that its socket listens.
    QElapsedTimer clock;
    clock.start();
    constexpr int Routes = 200;
    // Opens a route and waits for it without connecting to the database, so the loop times the
    // route alone. The tunnel already runs from the selections above.
    for (int i = 0; i < Routes; ++i) {
        mysql::ConnectParams params;
        const manager::db::TunnelRoute route = manager::db::TunnelRoute::open(entry, params);
        if (!route.wait().up)
            std::exit(1);
    }
    // Nanoseconds to microseconds, then per route: 20,000,000 ns in all would be 20,000 us, or 100
    // us for each of the 200.
    const double routeUs = clock.nsecsElapsed() / 1e3 / Routes;
    const QList<qint64> tunnels = manager::db::SshTunnels::instance().processIds();
    std::printf("table selection through SSH, 100,000 rows: navigator %.1f ms, client library"
                " through ssh -L by hand %.1f ms, ratio %.2f (target <= 1.2); %lld ssh client(s)"
                " for the window; the route's own share %.0f us a connection; without SSH the"
                " navigator's ratio to the client library is %.2f; the navigator made %lld"
                " connections for a selection\n",
                median(navTimes), median(rawTimes), median(ratios),
                static_cast<long long>(tunnels.size()), routeUs, median(directRatios),
                static_cast<long long>(perSelection));
    // The window is deleted while the application object still exists, which Qt widgets need.
    delete nav;
    byHand.terminate();
    byHand.waitForFinished(2000);
    return 0;
}
