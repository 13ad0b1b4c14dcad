// The console's result grid against the client library (run through scripts/sandbox-server.sh):
// a select * of 1,000,000 rows x 6 columns run in a console until its grid is painted, against
// the library's connect, query, store and a pass over every row. Each side runs in a process of
// its own, in turns (medians of the rounds), and reports its time and the memory it held above
// what it held before: the console's grid shares the stored result with the text table, so its
// memory should stay under twice the raw result's.
#include "console/ResultTabs.h"
#include "console/SQLConsoleController.h"
#include "db/ServerList.h"
#include "keyring/CredentialStore.h"
#include "mysql/Connection.h"
#include "shell/ManagerContext.h"
#include "shell/PreferenceKeys.h"
#include "support/SandboxAccount.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace veldry;
using manager::console::SQLConsoleController;

namespace {

// prepare() compares the table's count with this and runConsole() the grid's row count. The fill
// statement spells its own 1000000 in the sequence's name, so the two numbers must change
// together.
constexpr int Rows = 1000000;
const QByteArray Select = "select * from bench_grid.t";

// A figure of /proc/self/status in bytes ("VmRSS", "VmHWM").
qint64 statusBytes(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // A line reads like "VmRSS:   2048 kB": the key and its colon are cut off, the padding
        // trimmed, and the first word, 2048, times 1024 gives 2097152 bytes.
        if (line.startsWith(key))
            return line.mid(qstrlen(key) + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

mysql::ConnectParams rootParams(const test::SandboxAccount &server)
{
    mysql::ConnectParams p;
    p.host = server.host.toUtf8();
    p.port = server.port.toUInt();
    p.user = "root";
    p.password = server.password.toUtf8();
    return p;
}

// Runs in the parent before any child starts, so filling the table is in no measured time. A table
// that already holds Rows rows is kept as it is; any other count, or one that cannot be read,
// leads to a refill.
bool prepare(const test::SandboxAccount &server)
{
    mysql::Connection c;
    if (!c.connect(rootParams(server)))
        return false;
    for (const QByteArray &sql :
         { QByteArray("create database if not exists bench_grid"),
           QByteArray("create table if not exists bench_grid.t (id int not null primary key, "
                      "name varchar(24), qty int, price double, made date, note varchar(40))") }) {
        if (!c.query(sql))
            return false;
    }
    if (!c.query("select count(*) from bench_grid.t"))
        return false;
    auto count = c.storeResult();
    mysql::StoredResult::Row row;
    if (count && count->fetch(row) && row.value(0).toByteArray().toInt() == Rows)
        return true;
    // The connection starts without a default database, and the unqualified sequence table needs
    // one, hence the "use". The truncate keeps the keys of a partly filled table from colliding
    // with the new ones. The chain stops at the first failure, whose text is then printed. Row 7
    // becomes 'item-7', 7, 1, 2024-01-08 and seven x's; row 10 has a NULL note.
    const bool made = c.query("use bench_grid") && c.query("truncate bench_grid.t")
        && c.query("insert into bench_grid.t select seq, concat('item-', seq), seq % 1000, "
                   "seq / 7, '2024-01-01' + interval (seq % 3000) day, "
                   "if(seq % 10 = 0, NULL, repeat('x', seq % 30)) from seq_1_to_1000000");
    if (!made)
        std::fprintf(stderr, "%s\n", c.errorText().constData());
    return made;
}

// Prints "<seconds> <bytes held>".
int runRaw(const test::SandboxAccount &server)
{
    // Taken before the connection exists, so the library's own buffers count as held memory, while
    // the QApplication that main() builds for both modes does not.
    const qint64 before = statusBytes("VmRSS");
    QElapsedTimer clock;
    clock.start();
    mysql::Connection c;
    if (!c.connect(rootParams(server)) || !c.query(Select))
        return 1;
    auto result = c.storeResult();
    if (!result)
        return 1;
    mysql::StoredResult::Row row;
    qint64 bytes = 0;
    // Adding up the sizes makes the pass visit every field, and the sum becomes the third word
    // printed.
    while (result->fetch(row)) {
        for (int i = 0; i < row.columnCount(); ++i)
            bytes += row.value(i).size();
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    // VmHWM is the highest resident size the process has reached, so memory already given back by
    // now still counts. runChild() accepts exactly three words here.
    std::printf("%f %lld %lld\n", seconds, (long long)(statusBytes("VmHWM") - before),
                (long long)bytes);
    return 0;
}

// Sets up one server entry, opens a console on it and puts the query in its editor, all before the
// clock starts. Only the run, the switch to the result's tab and the painting are timed.
int runConsole(const test::SandboxAccount &server)
{
    prefs::PreferencesStore::resetShared();
    auto creds = std::make_unique<keyring::MemoryCredentialStore>();
    // The password and the four login lists below use the same key, "0", which ties them together
    // as one entry. The write comes before the move, after which creds is empty.
    creds->write(QStringLiteral("0"), server.password);
    manager::ManagerContext::setCredentials(std::move(creds));
    auto &store = manager::ManagerContext::preferences();
    manager::ServerList::registerDefaults(store);
    namespace keys = manager::keys;
    store.setMap(QLatin1String(keys::LoginServerList), { { QStringLiteral("0"), server.host } });
    store.setMap(QLatin1String(keys::LoginUserList), { { QStringLiteral("0"), QStringLiteral("root") } });
    store.setMap(QLatin1String(keys::LoginPortList), { { QStringLiteral("0"), server.port } });
    store.setMap(QLatin1String(keys::LoginDisplayNameList), { { QStringLiteral("0"), QStringLiteral("Sandbox") } });
    auto *console = new SQLConsoleController;
    console->initWithServer(QStringLiteral("localhost"));
    console->findChild<QCheckBox *>(QStringLiteral("settingDisplayWhileExec"))->setChecked(false);
    console->findChild<QPlainTextEdit *>(QStringLiteral("sqlQuery"))->setPlainText(QString::fromUtf8(Select));
    // Handles what the setup has posted, so that neither the memory baseline nor the timed run is
    // charged for it.
    QApplication::processEvents();
    const qint64 before = statusBytes("VmRSS");
    QElapsedTimer clock;
    clock.start();
    // Called by name on the object's own thread, the slot runs directly and has returned before
    // the next line, which is why the grid can be looked up straight away.
    QMetaObject::invokeMethod(console, "sqlRun");
    auto *tabs = console->findChild<QTabWidget *>(QStringLiteral("sqlResultTabs"));
    QTableView *grid = console->resultTabs()->grid(0);
    // A missing grid or a short result must not pass for a fast one; the exit code 1 makes
    // runChild() discard the run.
    if (!grid || grid->model()->rowCount() != Rows) {
        std::fprintf(stderr, "no grid of %d rows\n", Rows);
        return 1;
    }
    tabs->setCurrentIndex(1); // the first result's tab
    // repaint() asks for the painting now instead of queueing it, and the events still pending are
    // handled before the clock is read.
    grid->viewport()->repaint();
    QApplication::processEvents();
    const double seconds = clock.nsecsElapsed() / 1e9;
    // The 0 only fills the third place that runChild() expects; main() takes the size of the
    // values from the raw side.
    std::printf("%f %lld 0\n", seconds, (long long)(statusBytes("VmHWM") - before));
    return 0;
}

// One child's three printed numbers. All zeros stand for a failed child, which main() recognises
// by seconds <= 0.
struct Figures
{
    double seconds = 0;
    double held = 0;
    double bytes = 0;
};

// Starts this same program again with a mode argument. A fresh process is needed for each
// measurement because the peak in VmHWM would otherwise carry over from one run into the next.
Figures runChild(const QString &mode)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), { mode });
    // Waits at most ten minutes. A child that has printed nothing by then leaves one empty word,
    // so the count of three below rejects it.
    child.waitForFinished(600000);
    const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split(' ');
    if (child.exitCode() != 0 || words.size() != 3) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(mode),
                     child.readAllStandardError().constData());
        return {};
    }
    return { words[0].toDouble(), words[1].toDouble(), words[2].toDouble() };
}

// Sorts its own copy, so the caller's order stays. Three rounds give index 1: {3, 1, 2} yields 2.
// An even count yields the upper of the two middle values, an empty list 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    // Has to come before the QApplication, which picks its platform plugin when built. A platform
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto server = test::SandboxAccount::fromEnvironment();
    if (!server) {
        std::fprintf(stderr, "no sandbox server: run through scripts/sandbox-server.sh\n");
        return 2;
    }
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 2 && args[1] == QLatin1String("--raw"))
        return runRaw(*server);
    if (args.size() == 2 && args[1] == QLatin1String("--console")) {
        // Each console keeps its scripts safe in the state folder: a scratch one.
        QTemporaryDir state;
        // The variables are set before runConsole() first touches the preferences. The folder
        // outlives the console's run, because the return value is computed before state is
        // destroyed.
        qputenv("XDG_STATE_HOME", state.path().toUtf8());
        qputenv("XDG_DATA_HOME", state.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", state.path().toUtf8());
        return runConsole(*server);
    }
    if (!prepare(*server)) {
        std::fprintf(stderr, "could not make the table\n");
        return 1;
    }
    std::vector<double> rawTime, rawHeld, gridTime, gridHeld;
    double rawBytes = 0;
    for (int round = 0; round < 3; ++round) {
        const Figures raw = runChild(QStringLiteral("--raw"));
        const Figures grid = runChild(QStringLiteral("--console"));
        if (raw.seconds <= 0 || grid.seconds <= 0)
            return 1;
        rawTime.push_back(raw.seconds);
        rawHeld.push_back(raw.held);
        // The last round's figure is enough, since every round reads the same rows.
        rawBytes = raw.bytes;
        gridTime.push_back(grid.seconds);
        gridHeld.push_back(grid.held);
    }
    std::printf("select * of %d rows x 6 (%.1f MB of values)\n", Rows, rawBytes / 1e6);
    // Each ratio divides one median by the other. The targets are only printed: missing one does
    // not change the exit code.
    std::printf("  shown as a grid: %.2f s, client library store + read: %.2f s   ratio %.2f "
                "(target <= 1.5)\n",
                median(gridTime), median(rawTime), median(gridTime) / median(rawTime));
    std::printf("  memory held: console %.1f MB, client library's result %.1f MB   ratio %.2f "
                "(target < 2)\n",
                median(gridHeld) / 1e6, median(rawHeld) / 1e6, median(gridHeld) / median(rawHeld));
    return 0;
}
