// Console benchmarks against the sandbox server (run through scripts/sandbox-server.sh). Each
// figure is a ratio against a baseline measured in the same run, the two timed in turns (medians
// of the rounds):
//   1. a script of 2,000 short statements through sqlRun (one session), against the client library
//      connecting, running and closing once per statement, and against the library running them
//      all on one connection; with "show output while running" off and on;
//   2. select * of a 200,000 x 6 table with the row limit at 200,000, until the text is in the
//      result view, against `mariadb --table -e` of the same select to /dev/null;
//   3. the same select with the row limit at 20, against the library's connect, query, store, free;
//   4. the cost of one more run when the result view already holds 1,000 runs;
//   5. the server's sys schema script (DELIMITER-separated routines) loaded from its file and run,
//      against the `mariadb` client running the same file;
//   6. memory, each side in a process of its own: the peak of a console run of a 100,000-INSERT
//      script above the console idle with the script loaded, against the script's size (and the
//      `mariadb` client's peak running the file); the peak of a console showing a 1,000,000-row
//      select * as text, against `mariadb --table` writing it into a file.
#include "console/SQLConsoleController.h"
#include "console/ScriptSession.h"
#include "db/ServerList.h"
#include "keyring/CredentialStore.h"
#include "mysql/Connection.h"
#include "shell/ManagerContext.h"
#include "shell/PreferenceKeys.h"
#include "support/SandboxAccount.h"
#include "ui/ResultTextView.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using namespace veldry;
using manager::console::SQLConsoleController;
using ui::ResultTextView;

namespace {

using Server = test::SandboxAccount;

double seconds(const std::function<void()> &work)
{
    QElapsedTimer t;
    t.start();
    work();
    return t.nsecsElapsed() / 1e9;
}

// Counts the paints of a widget.
struct PaintCounter : QObject
{
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
    int count = 0;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The medians of `rounds` timings of each, taken in turns so that a change of load on the machine
// touches both sides alike.
std::pair<double, double> medianOfPairs(int rounds,
                                        const std::function<void()> &measured,
                                        const std::function<void()> &baseline)
{
    std::vector<double> m, b;
    for (int i = 0; i < rounds; ++i) {
        b.push_back(seconds(baseline));
        m.push_back(seconds(measured));
    }
    return { median(m), median(b) };
}

// A figure of this process's /proc status, in bytes ("VmRSS", "VmHWM").
qint64 statusBytes(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

// Lets the peak resident size start again from what is resident now.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// Runs a program to its end and returns its peak resident size in bytes (-1 when it could not
// run); standard input and output from and to the files given (empty: /dev/null).
qint64 peakOfProcess(const QStringList &command, const QString &input, const QString &output)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray in = input.isEmpty() ? QByteArray("/dev/null") : input.toLocal8Bit();
    const QByteArray out = output.isEmpty() ? QByteArray("/dev/null") : output.toLocal8Bit();
    posix_spawn_file_actions_addopen(&actions, 0, in.constData(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<QByteArray> args;
    for (const QString &a : command)
        args.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed)
        return -1;
    int status = 0;
    struct rusage usage
    {
    };
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return qint64(usage.ru_maxrss) * 1024;
}

bool exec(const Server &s, const QList<QByteArray> &statements)
{
    mysql::Connection c;
    if (!c.connect(s.rootParams()))
        return false;
    for (const QByteArray &sql : statements) {
        if (!c.query(sql)) {
            std::fprintf(stderr, "%s: %s\n", sql.constData(), c.errorText().constData());
            return false;
        }
        if (c.fieldCount() > 0)
            c.storeResult();
    }
    return true;
}

void report(const char *what, double measured, double baseline, double target)
{
    std::printf("%-58s %8.3f s vs %8.3f s  ratio %.2f  (target <= %.2f)\n", what, measured,
                baseline, measured / baseline, target);
}

// The console's side of figure 6, in a process of its own: prints the resident size of the idle
// console (with the script in its editor) and the peak of the run above it, in bytes.
int measurePeak(SQLConsoleController &console, const QString &scriptFile, const QString &rowLimit)
{
    auto *rows = console.findChild<QLineEdit *>("settingRows");
    auto *live = console.findChild<QCheckBox *>("settingDisplayWhileExec");
    auto *view = console.findChild<ResultTextView *>("sqlResult");
    rows->setText(rowLimit);
    live->setChecked(true);
    QCoreApplication::processEvents();
    const qint64 empty = statusBytes("VmRSS");
    console.loadScriptsFrom({ scriptFile });
    QCoreApplication::processEvents();
    const qint64 idle = statusBytes("VmRSS");
    resetPeak();
    console.sqlRun();
    QCoreApplication::processEvents();
    const qint64 peak = statusBytes("VmHWM");
    std::printf("%lld %lld %lld %lld\n", (long long)empty, (long long)idle, (long long)peak,
                (long long)view->utf8Text().size());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
    // The editor keeps unsaved text there: never in the user's own folders.
    qputenv("XDG_STATE_HOME", home.filePath("state").toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath("cache").toUtf8());
    QApplication app(argc, argv);

    const auto sandbox = test::SandboxAccount::fromEnvironment();
    if (!sandbox) {
        std::fprintf(stderr, "run through scripts/sandbox-server.sh\n");
        return 2;
    }
    const Server &server = *sandbox;
    const QStringList args = app.arguments();

    auto credentials = std::make_unique<keyring::MemoryCredentialStore>();
    credentials->write("0", server.password);
    manager::ManagerContext::setCredentials(std::move(credentials));
    auto &store = manager::ManagerContext::preferences();
    manager::ServerList::registerDefaults(store);
    store.setMap(manager::keys::LoginServerList, { { "0", server.host } });
    store.setMap(manager::keys::LoginUserList, { { "0", "root" } });
    store.setMap(manager::keys::LoginDisplayNameList, { { "0", "Sandbox" } });
    store.setMap(manager::keys::LoginPortList, { { "0", server.port } });
    store.flush();

    if (args.size() == 4 && args[1] == "--peak") {
        SQLConsoleController console;
        console.initWithServer("localhost");
        console.resize(1000, 700);
        console.show();
        return measurePeak(console, args[2], args[3]);
    }

    std::printf("preparing the 200,000 x 6 table...\n");
    std::fflush(stdout);
    if (!exec(server,
              { "drop database if exists con_bench", "create database con_bench",
                "create table con_bench.big (id int not null primary key, name varchar(20), "
                "note varchar(60), amount decimal(10,2), qty int, created datetime)",
                "insert into con_bench.big select seq, concat('name-', seq), "
                "concat('a note of some length for row ', seq), seq / 100, seq % 977, "
                "'2024-01-01 00:00:00' + interval seq second from con_bench.seq_1_to_200000" }))
        return 1;

    // Sections by name on the command line (script big limit history sys memory); all without.
    const auto wanted = [&](const char *name) {
        return args.size() < 2 || args.contains(QLatin1String(name));
    };
    const QByteArray select = "select * from con_bench.big";

    // Shown, so that its output is painted as a user would see it.
    SQLConsoleController console;
    console.initWithServer("localhost");
    console.resize(1000, 700);
    console.show();
    QCoreApplication::processEvents();
    auto *script = console.findChild<QPlainTextEdit *>("sqlQuery");
    auto *rows = console.findChild<QLineEdit *>("settingRows");
    auto *live = console.findChild<QCheckBox *>("settingDisplayWhileExec");
    auto *view = console.findChild<ResultTextView *>("sqlResult");
    auto clear = [&] {
        view->setPlainText({});
    };
    // A script typed or loaded, then run a moment later: the editor has coloured it by then.
    const auto setScript = [&](const QString &text) {
        script->setPlainText(text);
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    };

    if (wanted("script")) {
        // 1. Script throughput.
        constexpr int kStatements = 2000;
        QString text;
        QList<QByteArray> statements;
        for (int i = 0; i < kStatements; ++i) {
            statements.append("select " + QByteArray::number(i));
            text += QString::fromUtf8(statements.last()) + ";\n";
        }
        live->setChecked(false);
        setScript(text);
        const auto perStatement = [&] {
            for (const QByteArray &sql : statements) {
                mysql::Connection c;
                c.connect(server.rootParams());
                c.query(sql);
                c.storeResult();
            }
        };
        const auto oneConnection = [&] {
            mysql::Connection c;
            c.connect(server.rootParams());
            for (const QByteArray &sql : statements) {
                c.query(sql);
                c.storeResult();
            }
        };
        // The runs take tens of milliseconds: each sample is five of them, so that the machine's
        // noise weighs less.
        constexpr int kRepeat = 5;
        const auto runScript = [&] {
            for (int i = 0; i < kRepeat; ++i) {
                clear();
                console.sqlRun();
            }
        };
        const auto repeated = [&](const std::function<void()> &work) {
            return [work] {
                for (int i = 0; i < kRepeat; ++i)
                    work();
            };
        };
        const auto [run, raw] = medianOfPairs(5, runScript, repeated(perStatement));
        report("2,000 statements, display off, vs connect per statement", run / kRepeat,
               raw / kRepeat, 1.15);
        const auto [runOff, session] = medianOfPairs(5, runScript, repeated(oneConnection));
        report("2,000 statements, display off, vs one connection", runOff / kRepeat,
               session / kRepeat, 1.15);
        live->setChecked(true);
        // The session alone, without the window: what the statements cost on the run's side.
        const auto sessionOnly = [&] {
            auto params = server.rootParams();
            params.multiStatements = true;
            manager::console::ScriptSession session(params, 1000);
            for (const QByteArray &sql : statements)
                session.run(sql);
            session.close();
        };
        const auto [sessionRun, sessionRaw]
            = medianOfPairs(5, repeated(sessionOnly), repeated(oneConnection));
        report("2,000 statements through ScriptSession alone, vs one connection",
               sessionRun / kRepeat, sessionRaw / kRepeat, 1.15);
        // Statements that return no rows, so that the run makes no result grids.
        {
            QString noRows;
            QList<QByteArray> raw;
            for (int i = 0; i < kStatements; ++i) {
                raw.append("do " + QByteArray::number(i));
                noRows += QString::fromUtf8(raw.last()) + ";\n";
            }
            setScript(noRows);
            const auto [doRun, doRaw] = medianOfPairs(5, runScript, repeated([&] {
                                                          mysql::Connection c;
                                                          c.connect(server.rootParams());
                                                          for (const QByteArray &sql : raw)
                                                              c.query(sql);
                                                      }));
            std::printf("   (2,000 \"do\" statements, which make no grids: %.3f s vs %.3f s, "
                        "ratio %.2f)\n",
                        doRun / kRepeat, doRaw / kRepeat, doRun / doRaw);
            setScript(text);
        }
        // What a run costs whatever its statements: one of a single short statement.
        setScript("select 1;");
        const auto [single, singleRaw] = medianOfPairs(5, runScript, repeated([&] {
                                                           mysql::Connection c;
                                                           c.connect(server.rootParams());
                                                           c.query("select 1");
                                                           c.storeResult();
                                                       }));
        std::printf("   (a run of one statement: %.1f ms; connect and run it raw: %.1f ms)\n",
                    single / kRepeat * 1e3, singleRaw / kRepeat * 1e3);
        setScript(text);
        PaintCounter paints(view->viewport());
        const auto [runLive, sessionAgain] = medianOfPairs(5, runScript, repeated(oneConnection));
        std::printf("   (the view was painted %d times in the %d runs with display on)\n",
                    paints.count, 5 * kRepeat);
        report("2,000 statements, display on, vs one connection", runLive / kRepeat,
               sessionAgain / kRepeat, 1.15);
    }
    if (wanted("big")) {
        // 2. Big result, whole.
        setScript(QString::fromUtf8(select));
        rows->setText("200000");
        live->setChecked(true);
        const auto [big, client] = medianOfPairs(
            3,
            [&] {
                clear();
                console.sqlRun();
            },
            [&] {
                QProcess p;
                QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                env.insert("MYSQL_PWD", server.password);
                p.setProcessEnvironment(env);
                p.setStandardOutputFile(QProcess::nullDevice());
                p.start("mariadb",
                        { "--no-defaults", "--table", "-h", server.host, "-P", server.port,
                          "-uroot", "-e", QString::fromUtf8(select) });
                p.waitForFinished(-1);
            });
        std::printf("   (result view holds %.1f MB in %d lines)\n", view->utf8Text().size() / 1e6,
                    view->lineCount());
        report("select * of 200,000 x 6, limit 200,000, into the view", big, client, 1.5);
    }
    if (wanted("limit")) {
        // 3. Same select, limit 20.
        setScript(QString::fromUtf8(select));
        rows->setText("20");
        const auto [limited, store20] = medianOfPairs(
            5,
            [&] {
                clear();
                console.sqlRun();
            },
            [&] {
                mysql::Connection c;
                c.connect(server.rootParams());
                c.query(select);
                auto r = c.storeResult();
            });
        report("same select, limit 20", limited, store20, 1.1);
    }
    if (wanted("history")) {
        // 4. A run with 1,000 runs of output already in the view.
        clear();
        setScript("select id, name, note, amount from con_bench.big where id <= 5;");
        constexpr int kRuns = 1000, kSample = 20;
        double first = 0, last = 0;
        for (int i = 0; i < kRuns; ++i) {
            const double t = seconds([&] { console.sqlRun(); });
            if (i < kSample)
                first += t / kSample;
            else if (i >= kRuns - kSample)
                last += t / kSample;
        }
        std::printf("   (result view holds %d lines after 1,000 runs)\n", view->lineCount());
        report("mean of the last 20 of 1,000 runs against the first 20", last, first, 1.5);
    }
    if (wanted("sys")) {
        // 5. A real script file, as the client runs it.
        const QString sysSchema = QStringLiteral("/usr/share/mysql/mysql_sys_schema.sql");
        clear();
        live->setChecked(false);
        rows->setText("20");
        console.loadScriptsFrom({ sysSchema });
        const auto [sysConsole, sysClient] = medianOfPairs(
            3,
            [&] {
                exec(server, { "drop database if exists sys" });
                clear();
                console.sqlRun();
            },
            [&] {
                exec(server, { "drop database if exists sys" });
                QProcess p;
                QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                env.insert("MYSQL_PWD", server.password);
                p.setProcessEnvironment(env);
                p.setStandardInputFile(sysSchema);
                p.setStandardOutputFile(QProcess::nullDevice());
                p.start("mariadb",
                        { "--no-defaults", "-h", server.host, "-P", server.port, "-uroot",
                          "--default-character-set=utf8mb4", "--force" });
                p.waitForFinished(-1);
            });
        report("the sys schema script from its file, vs the mariadb client", sysConsole, sysClient,
               1.1);
    }
    if (wanted("memory")) {
        // 6. Memory, each side in a process of its own.
        {
            QTemporaryDir files;
            const QString scriptFile = files.filePath("inserts.sql");
            QFile f(scriptFile);
            if (!f.open(QIODevice::WriteOnly))
                return 1;
            constexpr int kInserts = 100000;
            for (int i = 0; i < kInserts; ++i) {
                f.write("insert into con_bench.ins values (" + QByteArray::number(i)
                        + ", 'a line of text that stands for what a dump would hold in a column "
                          "of its own, row "
                        + QByteArray::number(i) + "');\n");
            }
            f.close();
            const qint64 scriptSize = QFileInfo(scriptFile).size();
            const QStringList self { QCoreApplication::applicationFilePath(), "--peak" };
            const auto consolePeak = [&](const QString &file, const QString &limit) {
                QProcess p;
                p.start(self.first(), { self.last(), file, limit });
                p.waitForFinished(-1);
                const QList<QByteArray> v = p.readAllStandardOutput().trimmed().split(' ');
                if (v.size() != 4)
                    std::fprintf(stderr, "peak child: %s\n", p.readAllStandardError().constData());
                return v.size() == 4 ? v : QList<QByteArray> { "0", "0", "0", "0" };
            };
            qputenv("MYSQL_PWD",
                    server.password.toUtf8()); // for the client, not on its command line
            const QStringList client { "mariadb", "--no-defaults", "-h",    server.host,
                                       "-P",      server.port,     "-uroot" };
            const auto resetTable = [&] {
                exec(server,
                     { "drop table if exists con_bench.ins",
                       "create table con_bench.ins (id int primary key, note varchar(200)) "
                       "engine=MyISAM" });
            };
            std::vector<double> over, base;
            qint64 idleEmpty = 0, idleLoaded = 0;
            for (int round = 0; round < 5; ++round) {
                resetTable();
                base.push_back(double(peakOfProcess(client, scriptFile, {})));
                resetTable();
                const QList<QByteArray> v = consolePeak(scriptFile, "20");
                idleEmpty = v[0].toLongLong();
                idleLoaded = v[1].toLongLong();
                over.push_back(double(v[2].toLongLong() - v[1].toLongLong()));
            }
            std::printf("   (script %.1f MB; console idle %.1f MB, with the script loaded %.1f MB; "
                        "mariadb < file peaks at %.1f MB)\n",
                        scriptSize / 1e6, idleEmpty / 1e6, idleLoaded / 1e6, median(base) / 1e6);
            std::printf("%-58s %8.1f MB vs %8.1f MB  ratio %.2f  (target <= 3.00)\n",
                        "100,000-INSERT script run: peak over idle vs script size",
                        median(over) / 1e6, scriptSize / 1e6, median(over) / double(scriptSize));

            std::printf("preparing the 1,000,000 x 6 table...\n");
            std::fflush(stdout);
            exec(server,
                 { "create table con_bench.million like con_bench.big",
                   "insert into con_bench.million select seq, concat('name-', seq), "
                   "concat('a note of some length for row ', seq), seq / 100, seq % 977, "
                   "'2024-01-01 00:00:00' + interval seq second from "
                   "con_bench.seq_1_to_1000000" });
            const QString selectFile = files.filePath("million.sql");
            QFile sf(selectFile);
            if (!sf.open(QIODevice::WriteOnly))
                return 1;
            sf.write("select * from con_bench.million;\n");
            sf.close();
            const QString table = files.filePath("million.txt");
            QStringList tableClient = client;
            tableClient << "--table"
                        << "-e"
                        << "select * from con_bench.million";
            std::vector<double> ours, theirs, oursOver;
            qint64 shownBytes = 0;
            for (int round = 0; round < 5; ++round) {
                theirs.push_back(double(peakOfProcess(tableClient, {}, table)));
                const QList<QByteArray> v = consolePeak(selectFile, "1000000");
                ours.push_back(double(v[2].toLongLong()));
                oursOver.push_back(double(v[2].toLongLong() - v[0].toLongLong()));
                shownBytes = v[3].toLongLong();
            }
            std::printf(
                "   (text %.1f MB in the view, %.1f MB in mariadb's file; console peak above "
                "its idle %.1f MB)\n",
                shownBytes / 1e6, QFileInfo(table).size() / 1e6, median(oursOver) / 1e6);
            std::printf("%-58s %8.1f MB vs %8.1f MB  ratio %.2f  (target <= 1.20)\n",
                        "select * of 1,000,000 rows as text: peak memory", median(ours) / 1e6,
                        median(theirs) / 1e6, median(ours) / median(theirs));
        }
    }
    return 0;
}
