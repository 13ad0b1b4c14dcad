// Console benchmarks against the sandbox server (run through scripts/sandbox-server.sh). Each
// figure is a ratio against a baseline measured in the same run:
//   1. a script of 2,000 short statements through sqlRun (one session), against the client library
//      connecting, running and closing once per statement, and against the library running them
//      all on one connection;
//   2. select * of a 200,000 x 6 table with the row limit at 200,000, until the text is in the
//      result view, against `mariadb --table -e` of the same select to /dev/null;
//   3. the same select with the row limit at 20, against the library's connect, query, store, free;
//   4. the cost of one more run when the result view already holds 1,000 runs;
//   5. the server's sys schema script (DELIMITER-separated routines) loaded from its file and run,
//      against the `mariadb` client running the same file.
#include "ui/ResultTextView.h"
#include "console/SQLConsoleController.h"
#include "keyring/CredentialStore.h"
#include "mysql/Connection.h"
#include "shell/ManagerContext.h"
#include "shell/PreferenceKeys.h"
#include "db/ServerList.h"
#include "support/SandboxAccount.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace veldry;
using ui::ResultTextView;
using manager::console::SQLConsoleController;

namespace {

using Server = test::SandboxAccount;

double seconds(const std::function<void()> &work)
{
    QElapsedTimer t;
    t.start();
    work();
    return t.nsecsElapsed() / 1e9;
}

// The fastest of `rounds` timings of each, taken in turns so that a change of load on the machine
// touches both sides alike.
std::pair<double, double> bestOfPairs(int rounds,
                                      const std::function<void()> &measured,
                                      const std::function<void()> &baseline)
{
    double m = 1e30, b = 1e30;
    for (int i = 0; i < rounds; ++i) {
        b = std::min(b, seconds(baseline));
        m = std::min(m, seconds(measured));
    }
    return { m, b };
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

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
    QApplication app(argc, argv);

    const auto sandbox = test::SandboxAccount::fromEnvironment();
    if (!sandbox) {
        std::fprintf(stderr, "run through scripts/sandbox-server.sh\n");
        return 2;
    }
    const Server &server = *sandbox;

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

    SQLConsoleController console;
    console.initWithServer("localhost");
    auto *script = console.findChild<QPlainTextEdit *>("sqlQuery");
    auto *rows = console.findChild<QLineEdit *>("settingRows");
    auto *live = console.findChild<QCheckBox *>("settingDisplayWhileExec");
    auto *view = console.findChild<ResultTextView *>("sqlResult");
    auto clear = [&] {
        view->setPlainText({});
    };

    // 1. Script throughput.
    constexpr int kStatements = 2000;
    QString text;
    QList<QByteArray> statements;
    for (int i = 0; i < kStatements; ++i) {
        statements.append("select " + QByteArray::number(i));
        text += QString::fromUtf8(statements.last()) + ";\n";
    }
    live->setChecked(false);
    script->setPlainText(text);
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
    const auto [run, raw] = bestOfPairs(
        5,
        [&] {
            clear();
            console.sqlRun();
        },
        perStatement);
    const auto [runAgain, session] = bestOfPairs(
        5,
        [&] {
            clear();
            console.sqlRun();
        },
        oneConnection);
    const double best = std::min(run, runAgain);
    report("2,000 statements, display off, vs connect per statement", best, raw, 1.15);
    report("2,000 statements, display off, vs one connection", best, session, 1.15);
    live->setChecked(true);
    const double shown = seconds([&] {
        clear();
        console.sqlRun();
    });
    std::printf("   (the same with display while running on: %.3f s, ratios %.2f and %.2f)\n",
                shown, shown / raw, shown / session);

    // 2. Big result, whole.
    const QByteArray select = "select * from con_bench.big";
    script->setPlainText(QString::fromUtf8(select));
    rows->setText("200000");
    live->setChecked(true);
    const auto [big, client] = bestOfPairs(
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
                    { "--no-defaults", "--table", "-h", server.host, "-P", server.port, "-uroot",
                      "-e", QString::fromUtf8(select) });
            p.waitForFinished(-1);
        });
    std::printf("   (result view holds %.1f MB in %d lines)\n", view->utf8Text().size() / 1e6,
                view->lineCount());
    report("select * of 200,000 x 6, limit 200,000, into the view", big, client, 1.5);

    // 3. Same select, limit 20.
    rows->setText("20");
    const auto [limited, store20] = bestOfPairs(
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

    // 4. A run with 1,000 runs of output already in the view.
    clear();
    script->setPlainText("select id, name, note, amount from con_bench.big where id <= 5;");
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

    // 5. A real script file, as the client runs it.
    const QString sysSchema = QStringLiteral("/usr/share/mysql/mysql_sys_schema.sql");
    clear();
    live->setChecked(false);
    rows->setText("20");
    console.loadScriptsFrom({ sysSchema });
    const auto [sysConsole, sysClient] = bestOfPairs(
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
            p.start("mariadb", { "--no-defaults", "-h", server.host, "-P", server.port, "-uroot",
                                 "--default-character-set=utf8mb4", "--force" });
            p.waitForFinished(-1);
        });
    report("the sys schema script from its file, vs the mariadb client", sysConsole, sysClient,
           1.1);
    return 0;
}
