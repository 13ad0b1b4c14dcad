// The topology window's refresh of 20 entries against the same status statements run raw, each
// server on a thread of its own, all at once; then the same with a server that never answers
// added, which must not hold up the others (each entry has its own time-out).
//   scripts/sandbox-replication.sh build-<dir>/bench/replication/replication-bench

#include "replication/ReplicationTopologyController.h"

#include "db/Replication.h"
#include "db/ServerList.h"
#include "keyring/CredentialStore.h"
#include "mysql/Connection.h"
#include "prefs/PreferencesStore.h"
#include "shell/ManagerContext.h"
#include "support/ReplicationSandbox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace veldry;
using manager::replication::ReplicationTopologyController;

namespace {

constexpr int Entries = 20;
constexpr int Rounds = 25;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// What the window does for each entry, without the window: connect, ask, close; all in parallel.
double rawRound(const test::ReplicationSandbox &sb, const QStringList &ports)
{
    QElapsedTimer clock;
    clock.start();
    std::vector<std::thread> threads;
    for (const QString &port : ports) {
        threads.emplace_back([&sb, port] {
            mysql::Connection c;
            if (c.connect(sb.rootParams(port)))
                manager::db::readReplicationState(c);
        });
    }
    for (auto &t : threads)
        t.join();
    return double(clock.nsecsElapsed()) / 1e6;
}

// Waits in the event loop (the window's answers come through it) until `done` or `ms` passed.
template<typename Done> void waitFor(Done done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

int silentPort(int &fd)
{
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), n);
    ::listen(fd, 16);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &n);
    return ntohs(a.sin_port);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    QApplication app(argc, argv);
    const auto sb = test::ReplicationSandbox::fromEnvironment();
    if (!sb.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(sb.error));
        return 1;
    }
    QStringList servers { sb.primaryPort, sb.primary2Port, sb.replicaPort, sb.multiPort,
                          sb.sparePort };
    servers += sb.galeraPorts;
    QStringList ports;
    for (int i = 0; i < Entries; ++i)
        ports << servers[i % servers.size()];

    manager::ManagerContext::setCredentials(std::make_unique<keyring::MemoryCredentialStore>());
    auto &store = manager::ManagerContext::preferences();
    manager::ServerList::registerDefaults(store);

    const auto openWindow = [&](const QStringList &entryPorts) {
        manager::ServerList list;
        for (int i = 0; i < entryPorts.size(); ++i)
            list.add({ sb.host, QStringLiteral("root"), sb.password,
                       QStringLiteral("Server %1").arg(i), entryPorts[i] });
        list.save(store, manager::ManagerContext::credentials());
        auto *w = new ReplicationTopologyController;
        w->initWithServer(QStringLiteral("localhost"));
        return w;
    };

    // 1. Refresh of 20 entries against the raw statements, interleaved rounds.
    auto *window = openWindow(ports);
    window->show();
    waitFor([&] { return !window->refreshing(); }, 20000); // the first round warms up
    std::vector<double> windowMs, rawMs;
    for (int r = 0; r < Rounds; ++r) {
        rawMs.push_back(rawRound(sb, ports));
        QElapsedTimer clock;
        clock.start();
        QMetaObject::invokeMethod(window, "topologyRefresh");
        waitFor([&] { return !window->refreshing(); }, 20000);
        windowMs.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    delete window;
    const double w = median(windowMs), raw = median(rawMs);
    std::printf("topology refresh, %d entries: window %.1f ms, raw in parallel %.1f ms, ratio %.2f "
                "(goal <= 1.20)\n",
                Entries, w, raw, w / raw);

    // 2. One entry that never answers (time-out 2 s): the others are in as fast as before.
    mysql::setDefaultConnectTimeout(2);
    int fd = -1;
    QStringList withSilent = ports;
    withSilent.prepend(QString::number(silentPort(fd)));
    window = openWindow(withSilent);
    int answered = 0;
    bool silentAnswered = false;
    QObject::connect(window, &ReplicationTopologyController::entryUpdated, window, [&](int entry) {
        entry == 0 ? void(silentAnswered = true) : void(++answered);
    });
    QElapsedTimer clock;
    clock.start();
    window->show();
    waitFor([&] { return answered == Entries; }, 20000);
    const double others = double(clock.nsecsElapsed()) / 1e6;
    const bool silentStillOut = !silentAnswered;
    waitFor([&] { return !window->refreshing(); }, 20000);
    const double all = double(clock.nsecsElapsed()) / 1e6;
    delete window;
    ::close(fd);
    std::printf("with a server that never answers: the other %d in after %.1f ms (%.2f of the "
                "raw round; the silent one still out: %s), the silent one gave up after %.1f ms\n",
                Entries, others, others / raw, silentStillOut ? "yes" : "no", all);
    return 0;
}
