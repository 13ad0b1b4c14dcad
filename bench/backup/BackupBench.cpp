// Backup benchmark against the sandbox server (run through scripts/sandbox-server.sh): a dump of a
// database of about 200 MB through the backup window's "Back Up Now", against the dump tool run
// directly with the same argument list and environment, both measured in this run, in turns. Also
// counts the spinner's steps during the window's dump (it must keep turning).
//
// The dump tool is the one of the path table (PathMysqldump), or the first argument.
#include "jobs/DBBackupController.h"
#include "jobs/DumpCommand.h"
#include "jobs/ToolProcess.h"
#include "keyring/CredentialStore.h"
#include "mysql/Connection.h"
#include "prefs/SystemPaths.h"
#include "shell/ManagerContext.h"
#include "shell/PreferenceKeys.h"
#include "db/ServerList.h"
#include "support/SandboxAccount.h"
#include "ui/Spinner.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace veldry;
using namespace veldry::manager;

namespace {

constexpr auto Database = "jobs_bench";
constexpr int Rows = 1'000'000; // about 200 bytes of dump each

// Ends the process with status 1, so callers need no error path after it.
void die(const char *what, const QByteArray &detail = {})
{
    std::fprintf(stderr, "backup-bench: %s %s\n", what, detail.constData());
    std::exit(1);
}

// Runs one setup statement or ends the program. A statement with result columns has its result
// fetched and dropped, since the client library refuses the next query on a connection while a
// result is pending.
void exec(mysql::Connection &c, const QByteArray &sql)
{
    if (!c.query(sql))
        die("statement failed:", sql + ": " + c.errorText());
    if (c.fieldCount() > 0)
        c.storeResult();
}

} // namespace

int main(int argc, char **argv)
{
    // Has to be set before QApplication is constructed, which picks the platform plugin. A value
    // already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto sandbox = test::SandboxAccount::fromEnvironment();
    if (!sandbox)
        die("no sandbox server (run through scripts/sandbox-server.sh)");

    QTemporaryDir scratch;
    // Points configuration and home at the temporary folder before the preferences are first used,
    // so the user's own settings are neither read nor changed. The direct dump inherits the same
    // HOME, because its environment is copied further down.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.filePath("config")));
    qputenv("HOME", QFile::encodeName(scratch.path()));

    mysql::Connection root;
    if (!root.connect(sandbox->rootParams()))
        die("cannot connect as root:", root.errorText());
    exec(root, QByteArray("create database if not exists ") + Database);
    exec(root, QByteArray("use ") + Database); // the sequence tables live in a database
    exec(root,
         QByteArray("create table if not exists ") + Database
             + ".t (id int primary key, a varchar(100), b varchar(100), n double)");
    {
        // Stays -1 when the count cannot be read, which leads to a refill just as a wrong count
        // does. A table filled by an earlier run has exactly 1,000,000 rows and is used again.
        int have = -1;
        if (root.query(QByteArray("select count(*) from ") + Database + ".t")) {
            auto result = root.storeResult();
            mysql::StoredResult::Row row;
            if (result && result->fetch(row))
                have = row.value(0).toByteArray().toInt();
        }
        if (have != Rows) {
            std::printf("filling %s.t with %d rows...\n", Database, Rows);
            std::fflush(stdout);
            // Empties a partly filled table first, or the insert would collide with primary keys
            // already there.
            exec(root, QByteArray("truncate ") + Database + ".t");
            // seq_1_to_1000000 is a virtual table of MariaDB's sequence engine. Three md5 texts
            // give 96 characters and two sha1 texts 80, both within varchar(100); with the id, the
            // double and the punctuation that makes about 200 bytes a row, so about 200 MB in all.
            exec(root,
                 QByteArray("insert into ") + Database
                     + ".t select seq, concat(md5(seq), md5(seq + 1), md5(seq + 2)), "
                       "concat(sha1(seq), sha1(seq * 7)), seq / 7 from seq_1_to_"
                     + QByteArray::number(Rows));
        }
    }

    auto creds = std::make_unique<keyring::MemoryCredentialStore>();
    // The key "0" ties this password to the host, user, name and port stored under "0" in the maps
    // below.
    creds->write("0", sandbox->password);
    ManagerContext::setCredentials(std::move(creds));
    auto &store = ManagerContext::preferences();
    ServerList::registerDefaults(store);
    store.setMap(keys::LoginServerList, { { "0", sandbox->host } });
    store.setMap(keys::LoginUserList, { { "0", "root" } });
    store.setMap(keys::LoginDisplayNameList, { { "0", "Sandbox" } });
    store.setMap(keys::LoginPortList, { { "0", sandbox->port } });
    if (argc > 1)
        store.setText(QLatin1String(prefs::SystemPath::Mysqldump), QString::fromLocal8Bit(argv[1]));
    store.flush();
    // Read after the override above, so a tool given on the command line is also the one run
    // directly.
    const QString tool = jobs::userToolPath(prefs::SystemPath::Mysqldump);

    jobs::DBBackupController window;
    window.initWithServer(QStringLiteral("localhost"));
    auto *servers = window.findChild<QComboBox *>("dbServerSelection");
    // The server comes first and its handler is called by hand, because the database box is
    // searched for the benchmark's database right afterwards and must be filled by then.
    servers->setCurrentIndex(1);
    window.dbServerSelectionChanged();
    auto *databases = window.findChild<QComboBox *>("dbDatabaseSelection");
    databases->setCurrentIndex(databases->findText(QLatin1String(Database)));
    const QString windowFile = scratch.filePath("window.sql");
    const QString directFile = scratch.filePath("direct.sql");
    window.findChild<QLineEdit *>("dbSaveFilename")->setText(windowFile);
    // From the second round on, the file of the round before is already there.
    window.findChild<QCheckBox *>("dbOverwrite")->setChecked(true);
    auto *status = window.findChild<QLabel *>("statusText");
    auto *spinner = window.findChild<ui::Spinner *>("statusProgress");

    // The direct run: the same request, so the same argument list and password.
    jobs::DumpRequest request;
    // These fields have to match what the window sends; otherwise the ratio compares two different
    // dumps. Only the result file is meant to differ.
    request.entry = { sandbox->host, QStringLiteral("root"), sandbox->password,
                      QStringLiteral("Sandbox"), sandbox->port };
    request.mysqlSpecificCommands = true;
    request.dropTable = true;
    request.resultFile = directFile;
    request.database = QLatin1String(Database);
    const QStringList arguments = jobs::dumpArgumentList(request);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The client library takes the password from MYSQL_PWD when none is given otherwise.
    environment.insert(QStringLiteral("MYSQL_PWD"), sandbox->password);

    // Times one backup through the window and counts the spinner's changes meanwhile. The sampler
    // fires only while dbFormSave() lets events be processed, so a blocked user interface shows up
    // as a count of 0. Looking every 50 ms, it counts at most 20 changes a second, and several
    // steps between two looks count as one.
    const auto timeWindow = [&] {
        int steps = 0, last = spinner->step();
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            if (spinner->step() != last) {
                ++steps;
                last = spinner->step();
            }
        });
        sampler.start(50);
        QElapsedTimer t;
        t.start();
        window.dbFormSave();
        const double s = t.nsecsElapsed() / 1e9;
        // Success is known only from this exact text, so a change of the window's wording has to
        // be made here too.
        if (status->text() != QLatin1String("Backup successfully created."))
            die("window backup failed:", status->text().toUtf8());
        return std::pair { s, steps };
    };
    const auto timeDirect = [&] {
        QProcess p;
        p.setProcessEnvironment(environment);
        // Lets the tool's own error messages reach the terminal.
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        QElapsedTimer t;
        t.start();
        p.start(tool, arguments);
        // -1 lifts the default limit of 30 seconds, which a slow machine could exceed.
        p.waitForFinished(-1);
        const double s = t.nsecsElapsed() / 1e9;
        if (p.exitCode() != 0)
            die("direct dump failed");
        return s;
    };

    // Larger than any real time, so the first round replaces both.
    double bestWindow = 1e30, bestDirect = 1e30;
    int steps = 0;
    for (int round = 0; round < 5; ++round) {
        // Each round times both sides one after the other, so a change of load touches both. The
        // minimum drops rounds slowed by other work, while the spinner keeps its highest count.
        bestDirect = std::min(bestDirect, timeDirect());
        const auto [s, turned] = timeWindow();
        bestWindow = std::min(bestWindow, s);
        steps = std::max(steps, turned);
    }
    const qint64 size = QFileInfo(windowFile).size();
    if (size != QFileInfo(directFile).size())
        std::printf("note: the two dumps differ in size (%lld vs %lld bytes; the dump's end time "
                    "is in it)\n",
                    qlonglong(size), qlonglong(QFileInfo(directFile).size()));
    std::printf("dump of %.0f MB with %s (best of 5, in turns):\n", size / 1e6, qPrintable(tool));
    // With 2.10 s for the window and 2.00 s direct the ratio is 1.050, just on target. The target
    // is only printed; the exit status does not depend on it.
    std::printf("  window  %.3f s\n  direct  %.3f s\n  ratio   %.3fx  (target <= 1.05x)\n",
                bestWindow, bestDirect, bestWindow / bestDirect);
    std::printf("  spinner steps seen during the window's dump: %d\n", steps);
    return 0;
}
