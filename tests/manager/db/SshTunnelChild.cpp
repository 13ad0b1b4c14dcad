// A program that opens one tunnel and then ends as it is told ("exit": quits its event loop,
// "crash": aborts), for the test that no ssh client outlives the program that made it.
// Arguments: ssh config file, destination, server host, server port, exit|crash.
#include "db/SshTunnels.h"
#include "db/TunnelRoute.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>
#include <cstdlib>

using namespace veldry::manager;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6)
        return 2;
    db::SshTunnels::instance().setConfigFile(args.at(1));
    ServerEntry entry;
    entry.ssh = args.at(2);
    entry.host = args.at(3);
    entry.port = args.at(4);
    veldry::mysql::ConnectParams params;
    const db::TunnelRoute route = db::TunnelRoute::open(entry, params);
    QFutureWatcher<db::TunnelRoute::Waited> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &app, [&] {
        if (!watcher.result().up) {
            std::fprintf(stderr, "%s\n", qPrintable(watcher.result().reason));
            std::exit(3);
        }
        for (qint64 pid : db::SshTunnels::instance().processIds())
            std::printf("%lld\n", static_cast<long long>(pid));
        std::fflush(stdout);
        if (args.at(5) == QLatin1String("crash"))
            std::abort();
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    });
    watcher.setFuture(QtConcurrent::run([route] { return route.wait(); }));
    return app.exec();
}
