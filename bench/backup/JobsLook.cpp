// Opens the backup window (with the sandbox as its server) and the crontab editor (a sample
// crontab through a stand-in crontab command in a temporary folder) on the display, for
// screenshots: OUT-PREFIX-backup.png and OUT-PREFIX-crontab.png are grabbed from the windows, and
// the program stays open for ten seconds so the whole screen can be taken as well.
#include "jobs/DBBackupController.h"
#include "jobs/crontabController.h"
#include "keyring/CredentialStore.h"
#include "prefs/SystemPaths.h"
#include "shell/ManagerContext.h"
#include "shell/PreferenceKeys.h"
#include "db/ServerList.h"
#include "support/SandboxAccount.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace veldry;
using namespace veldry::manager;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Checked after QApplication is built, which removes the options it knows from argc and argv,
    // so argv[1] is the prefix even when -platform was given.
    if (argc < 2) {
        std::fprintf(stderr, "usage: jobs-look OUT-PREFIX\n");
        return 2;
    }
    const QString prefix = QString::fromLocal8Bit(argv[1]);
    // May be empty: the program then goes on with localhost, port 3306 and no password.
    const auto sandbox = test::SandboxAccount::fromEnvironment();
    QTemporaryDir scratch;
    // Set before the preferences are first used, so the sample server never lands in the user's
    // own configuration.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.filePath("config")));

    QFile crontab(scratch.filePath("crontab.txt"));
    crontab.open(QIODevice::WriteOnly);
    // The lines differ in form: a comment, variables, a deactivated entry, steps and ranges, a
    // double space and a tab between fields, and an @reboot entry.
    crontab.write("# Backups of the shop server\n"
                  "MAILTO=\"admin@example.org, ops@example.org\"\n"
                  "PATH=/usr/local/bin:/usr/bin:/bin\n"
                  "30 2 * * * /home/admin/nightly-shop.sh\n"
                  "#DEACTIVATED 0 4 * * 0 /home/admin/weekly-all.sh > /tmp/weekly.log 2>&1\n"
                  "*/15 8-18 * * 1-5 /usr/local/bin/check-replication\n"
                  "0  5 * * 1\t/usr/local/bin/rotate-dumps --keep 7\n"
                  "@reboot /usr/local/bin/warm-cache\n");
    crontab.close();
    QFile tool(scratch.filePath("crontab"));
    tool.open(QIODevice::WriteOnly);
    // Mimics the crontab command on the sample file: -l prints it, -r deletes it, and any other
    // first argument is taken as a file to copy over it. The paths are in single quotes so that
    // spaces in them do no harm.
    tool.write("#!/bin/sh\ncase \"$1\" in -l) cat '" + QFile::encodeName(crontab.fileName())
               + "' ;; -r) rm -f '" + QFile::encodeName(crontab.fileName()) + "' ;; *) cp \"$1\" '"
               + QFile::encodeName(crontab.fileName()) + "' ;; esac\n");
    // Closing writes out the buffered text; Linux also refuses to execute a file that is still
    // open for writing.
    tool.close();
    // A newly created file has no execute permission, so the script could not be started without
    // this.
    tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    auto creds = std::make_unique<keyring::MemoryCredentialStore>();
    creds->write("0", sandbox ? sandbox->password : QString());
    ManagerContext::setCredentials(std::move(creds));
    auto &store = ManagerContext::preferences();
    ServerList::registerDefaults(store);
    store.setMap(keys::LoginServerList, { { "0", sandbox ? sandbox->host : "localhost" } });
    store.setMap(keys::LoginUserList, { { "0", "root" } });
    store.setMap(keys::LoginDisplayNameList, { { "0", "Shop server" } });
    store.setMap(keys::LoginPortList, { { "0", sandbox ? sandbox->port : "3306" } });
    // Has to be in place before the editor is created below, so that it works on the sample and
    // not on the user's real crontab.
    store.setText(QLatin1String(prefs::SystemPath::Crontab), tool.fileName());
    store.flush();

    jobs::DBBackupController backup;
    backup.initWithServer(QStringLiteral("localhost"));
    backup.move(40, 40);
    auto *servers = backup.findChild<QComboBox *>("dbServerSelection");
    servers->setCurrentIndex(1);
    backup.dbServerSelectionChanged();
    auto *databases = backup.findChild<QComboBox *>("dbDatabaseSelection");
    // findText() gives -1 when the server has no such database, and the test passes over index 0
    // as well; in both cases the selection stays as it is.
    if (databases->findText("mysql") > 0)
        databases->setCurrentIndex(databases->findText("mysql"));
    backup.findChild<QLineEdit *>("dbOptionAdditions")->setText("--single-transaction");
    // Written straight into the label for the picture; no backup is run.
    backup.findChild<QLabel *>("statusText")->setText("Backup successfully created.");

    jobs::crontabController editor;
    editor.initWithServer(QStringLiteral("localhost"));
    editor.move(520, 300);
    editor.findChild<QTableView *>("entryList")->selectRow(0);

    // Fires 1.5 seconds into the event loop, which gives the windows time to be laid out and
    // painted. The captured references stay valid because the windows live until exec() returns.
    QTimer::singleShot(1500, [&] {
        backup.grab().save(prefix + "-backup.png");
        editor.grab().save(prefix + "-crontab.png");
    });
    // Leaves about 8.5 seconds after the grabs for a picture of the whole screen. Once exec()
    // returns, the temporary folder goes with its crontab and script.
    QTimer::singleShot(10000, &app, &QApplication::quit);
    return app.exec();
}
