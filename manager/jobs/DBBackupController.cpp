/*
 * Drives the backup window: it runs the dump tool on a chosen server at once or writes a shell
 * script for it. Both ways take the form's values from currentRequest(), which reports a bad
 * choice in the status line and returns nothing. An immediate backup then checks the output path,
 * the encryption and the tunnel before it starts the tool, and lets the tool write to a separate
 * file that takes the dump file's place only on success. Slots that run an operation first take a
 * guard from m_op and do nothing if they get none. Index 0 of the server box is a placeholder, so
 * box index i stands for server i - 1.
 */
#include "DBBackupController.h"
#include "ui_Backup.h"

#include "BackupScript.h"
#include "DumpFile.h"
#include "ToolProcess.h"

#include "db/ConnectionOptions.h"
#include "db/Statements.h"
#include "db/SshTunnels.h"
#include "db/TunnelRoute.h"
#include "prefs/SystemPaths.h"
#include "shell/DbOperation.h"
#include "shell/HostKeyQuestion.h"
#include "ui/StatusLine.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>

#include <cstdio>

namespace veldry::manager::jobs {

namespace {
const QString AllDatabases = QStringLiteral("All Databases");
const QString TabSeparated = QStringLiteral("CSV (Tab-Separated)");
// The option boxes are compared with this text; any other choice counts as off.
const QString Yes = QStringLiteral("YES");
} // namespace

DBBackupController::DBBackupController(QWidget *parent)
    : QMainWindow(parent)
{ }

// Defined here, where ui_Backup.h makes Ui::Backup a complete type, which deleting m_ui needs.
DBBackupController::~DBBackupController() = default;

// The argument is not used, so no server is chosen beforehand. m_ui doubles as the mark that the
// window is built: a second call changes nothing and still returns true.
bool DBBackupController::initWithServer(const QString &)
{
    if (m_ui)
        return true;
    m_ui = std::make_unique<Ui::Backup>();
    m_ui->setupUi(this);
    m_ui->dbOptionContinueOnError->setCurrentText(QStringLiteral("NO"));
    m_ui->dbOptionCreateDatabase->setCurrentText(Yes);
    m_ui->dbOptionMySQLSpecificCommands->setCurrentText(Yes);
    m_ui->dbOptionDropTable->setCurrentText(Yes);
    m_ui->dbServerSelection->setMinimumContentsLength(24);

    // activated comes only from a choice by the user, so clearing and refilling the box in
    // loadServerList() starts no query.
    connect(m_ui->dbServerSelection, &QComboBox::activated, this,
            &DBBackupController::dbServerSelectionChanged);
    connect(m_ui->refreshButton, &QPushButton::clicked, this, &DBBackupController::refresh);
    connect(m_ui->backUpButton, &QPushButton::clicked, this, &DBBackupController::dbFormSave);
    connect(m_ui->createScriptButton, &QPushButton::clicked, this,
            &DBBackupController::dbFormCreateScript);

    show();
    m_servers = ServerList::loadShared(m_op.status());
    m_ui->dbSaveFilename->setText(QStringLiteral("~/Documents/out.sql"));
    // loadServerList() returns early when there are no servers, and the placeholder would then be
    // missing. With servers it clears the box and adds the placeholder anew.
    m_ui->dbServerSelection->addItem(QStringLiteral("Choose Database Server..."));
    loadServerList();
    raise();
    return true;
}

void DBBackupController::activateDoc()
{
    show();
    raise();
    activateWindow();
}

// Fills the box from m_servers as it stands in memory. The choice goes back to the placeholder, so
// the databases of the former server are dropped as well.
void DBBackupController::loadServerList()
{
    if (m_servers.count() == 0)
        return;
    QComboBox *servers = m_ui->dbServerSelection;
    servers->clear();
    servers->addItem(QStringLiteral("Choose Database Server..."));
    for (int i = 0; i < m_servers.count(); ++i)
        servers->addItem(m_servers.entry(i).displayName);
    m_ui->dbDatabaseSelection->clear();
    m_ui->dbDatabaseSelection->addItem(AllDatabases);
}

void DBBackupController::refresh()
{
    if (m_op.busy())
        return;
    loadServerList();
}

void DBBackupController::dbServerSelectionChanged()
{
    const auto guard = m_op.begin();
    if (!guard)
        return;
    QComboBox *databases = m_ui->dbDatabaseSelection;
    // Cleared before the index is checked and the server asked, so a placeholder or a failed query
    // leaves "All Databases" alone and not the names of the server chosen before.
    databases->clear();
    databases->addItem(AllDatabases);
    const int index = m_ui->dbServerSelection->currentIndex();
    if (index <= 0 || index > m_servers.count())
        return; // the placeholder names no entry
    DbOperation operation = m_op.db();
    const auto names
        = operation.readList(m_servers.entry(index - 1), {}, db::showDatabasesStatement(),
                             DbOperation::Messages::Errors);
    if (names)
        databases->addItems(*names);
}

QString DBBackupController::databaseTitle() const
{
    return m_ui->dbDatabaseSelection->currentText();
}

// An empty result means the reason is already in the status line, so callers return without a
// message of their own.
std::optional<DumpRequest> DBBackupController::currentRequest()
{
    ui::StatusLine status = m_op.status();
    const int index = m_ui->dbServerSelection->currentIndex();
    if (index <= 0 || index > m_servers.count()) {
        status.showText(QStringLiteral("No database selected. Aborting."));
        return std::nullopt;
    }
    DumpRequest request;
    request.entry = m_servers.entry(index - 1);
    request.continueOnError = m_ui->dbOptionContinueOnError->currentText() == Yes;
    request.createDatabase = m_ui->dbOptionCreateDatabase->currentText() == Yes;
    request.mysqlSpecificCommands = m_ui->dbOptionMySQLSpecificCommands->currentText() == Yes;
    request.dropTable = m_ui->dbOptionDropTable->currentText() == Yes;
    request.tabSeparated = m_ui->dbFileTypeSelection->currentText() == TabSeparated;
    request.resultFile = expandTilde(m_ui->dbSaveFilename->text());
    // Decided by index, not by text: at 0 the request names no database, and a database that is
    // really called "All Databases" can still be chosen.
    if (m_ui->dbDatabaseSelection->currentIndex() > 0)
        request.database = databaseTitle();
    request.additions = m_ui->dbOptionAdditions->text();
    if (usesSocket(request.entry.host))
        request.socket = dumpSocket(request.entry);
    request.sshConfigFile = db::SshTunnels::instance().configFile();
    // Checked here, before either caller goes on, so it holds for the immediate dump and for the
    // script.
    if (databaseNameIsOption(request.database)) {
        status.showText(tr("The database name \"%1\" begins with \"-\": the dump tool would take "
                           "it for an option. Backup stopped.")
                            .arg(request.database));
        return std::nullopt;
    }
    return request;
}

bool DBBackupController::tabFilesAreFree(const DumpRequest &request)
{
    // The tab-separated kind writes <table>.sql and <table>.txt into the folder for every table
    // dumped; those are the files "Replace" is about.
    DbOperation operation = m_op.db();
    const auto tables = operation.readList(request.entry, {},
                                           db::backupTablesStatement(request.database),
                                           DbOperation::Messages::Errors);
    // Without the list of tables nothing is known about the files, so the backup does not go on.
    // An empty list passes.
    if (!tables)
        return false;
    const QString folder = tabFolder(request.resultFile) + u'/';
    for (const QString &table : *tables)
        for (const char *suffix : { ".sql", ".txt" })
            if (pathKind(folder + table + QLatin1String(suffix)) != PathKind::Missing) {
                m_op.status().showText(
                    QStringLiteral("Output file already exists. Backup stopped."));
                return false;
            }
    return true;
}

// The cheap checks come first, then the connection and the tunnel, and the new file last, so a
// refusal on the way leaves no file behind. From the moment the file exists, the code runs through
// to discard().
void DBBackupController::dbFormSave()
{
    const auto guard = m_op.begin();
    if (!guard)
        return;
    ui::StatusLine status = m_op.status();
    if (m_ui->dbServerSelection->currentIndex() <= 0) {
        status.showText(QStringLiteral("No database selected. Aborting."));
        return;
    }
    const std::optional<DumpRequest> request = currentRequest();
    if (!request)
        return;
    const bool replace = m_ui->dbOverwrite->isChecked();
    if (request->tabSeparated) {
        // With "Replace" ticked the server is not asked for its tables at all.
        if (!replace && !tabFilesAreFree(*request))
            return;
    } else {
        // Never opened: a FIFO there would hold the window until something reads it.
        switch (pathKind(request->resultFile)) {
        case PathKind::Missing:
            break;
        case PathKind::RegularFile:
            // "Replace" applies to regular files only; the next case refuses anything else whether
            // it is ticked or not.
            if (!replace) {
                status.showText(QStringLiteral("Output file already exists. Backup stopped."));
                return;
            }
            break;
        case PathKind::Other:
            status.showText(tr("The dump file's path names a folder or a special file, not a "
                               "regular file. Backup stopped."));
            return;
        }
    }
    // The dump tool cannot refuse a server that does not encrypt unless it checks the server's
    // name: when the entry asks for TLS otherwise, a connection of our own, which refuses it,
    // goes first (and a failed login shows its reason).
    if (db::toolsMayFallBackToPlain(request->entry)) {
        DbOperation check = m_op.db();
        // The callback does nothing, since only the success of the connection matters here.
        if (!check.withConnection(request->entry, QString(), [](mysql::Connection &) { return 0; },
                                  QStringLiteral("Creating Database Backup...")))
            return;
    }
    // Through SSH the dump tool reaches the server at the local end of the entry's tunnel, the
    // one the window's own connections use.
    DumpRequest toolRequest = *request;
    if (!throughTunnel(toolRequest))
        return;
    QString error;
    bool foreignLink = false;
    std::optional<DumpFile> file = DumpFile::create(request->resultFile, &error, &foreignLink);
    // Tested before the missing file, so that this case gets its own message and not the general
    // one about the folder.
    if (foreignLink) {
        status.showText(tr("The dump file is a symbolic link that another user made: the dump is "
                           "not written where it points. Backup stopped."));
        return;
    }
    if (!file) {
        // The dump goes into a new file beside the dump file first: say why there is none.
        status.showText(QStringLiteral("Failure creating Backup.")
                        + tr(" The dump file's folder takes no new file: %1.").arg(error));
        return;
    }
    // The tool writes to this path and not to the dump file, so an earlier dump is still there if
    // the run fails or is stopped.
    toolRequest.toolResultFile = file->toolPath();
    status.startSpinner();
    status.showText(QStringLiteral("Creating Database Backup..."));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // MySQL's client programs read the password from this variable; it is set in the environment
    // of the tool only, not in that of this process.
    environment.insert(QStringLiteral("MYSQL_PWD"), request->entry.password);
    const QString tool = userToolPath(prefs::SystemPath::Mysqldump);
    const ToolRun run = runTool(tool, dumpArgumentList(toolRequest), environment,
                                Capture::ErrorOutput, status.stopControl({}));
    status.stopSpinner();
    // The tab-separated kind leaves its result file empty: not kept, it would pass for a backup.
    const bool kept = run.succeeded() && !request->tabSeparated ? file->commit(&error) : false;
    // Called on every path, also after a commit; targetPath() is still read from the object below.
    file->discard();
    // Tested first, so that a run the user stopped is not reported as a failed one.
    if (run.stopped) {
        status.showText(DbOperation::stoppedText());
    } else if (run.succeeded() && (kept || request->tabSeparated)) {
        QString text = QStringLiteral("Backup successfully created.");
        if (!request->tabSeparated && QFileInfo(request->resultFile).isSymLink())
            text += tr(" The dump file is a symbolic link: the dump was written where it points, "
                       "%1.")
                        .arg(file->targetPath());
        status.showText(text);
    } else {
        status.showText(QStringLiteral("Failure creating Backup.") + u' '
                        + failureReason(tool, run, error));
    }
}

// Leaves the request as it is and returns true when the entry needs no tunnel. Otherwise it waits
// until the tunnel is up and points the request at its local socket. On false the reason is
// already in the status line and the request is unchanged.
bool DBBackupController::throughTunnel(DumpRequest &request)
{
    mysql::ConnectParams routed = db::connectParams(request.entry, QString());
    const db::TunnelRoute route = db::TunnelRoute::open(request.entry, routed);
    if (!route.isTunnelled())
        return true;
    ui::StatusLine status = m_op.status();
    db::TunnelRoute::Waited up;
    if (route.refusal().isEmpty()) {
        status.startSpinner();
        status.showText(QStringLiteral("Creating Database Backup..."));
        // The stop button cancels the route, while the wait runs under the same stop control. Each
        // lambda holds its own copy of the route, so neither refers to a variable of this
        // function.
        const ui::StopControl stop = status.stopControl([route] { route.cancel(); });
        up = ui::runBlocking(stop, [route] { return route.wait(); });
        status.stopSpinner();
    } else {
        up.reason = QStringLiteral("SSH: ") + route.refusal();
    }
    if (!up.up) {
        status.showText(up.stopped ? DbOperation::stoppedText()
                                   : QStringLiteral("Failure creating Backup. ") + up.reason);
        // Asked after the failure is shown. Whatever the answer, this backup ends here and has to
        // be started again.
        if (up.unknownKey)
            HostKeyQuestion::ask(this, *up.unknownKey);
        return false;
    }
    // MySQL's client programs take "localhost" on Unix as the Unix socket and not as TCP, so the
    // port has no use and the socket path decides where they connect.
    request.entry.host = QStringLiteral("localhost");
    request.entry.port.clear();
    // The connection parameters hold the path as bytes in the file system's encoding; the request
    // needs a QString.
    request.socket = QFile::decodeName(routed.unixSocket);
    return true;
}

// The order of the tests matters. A tool that never started has no exit status or output; one that
// succeeded comes here only because the commit failed; then its own last words count more than the
// bare signal or status number.
QString DBBackupController::failureReason(const QString &tool,
                                          const ToolRun &run,
                                          const QString &commitError)
{
    if (!run.started)
        return tr("The dump tool %1 could not be started: %2.").arg(tool, run.startError);
    if (run.succeeded())
        return tr("The dump could not take the dump file's place: %1.").arg(commitError);
    // What the tool said last is why it gave up (a refused login, an unknown option, a database
    // that is gone), whatever it warned about before.
    if (const QString said = lastErrorLine(run.errorOutput); !said.isEmpty())
        return said;
    if (!run.normalExit)
        return tr("The dump tool was ended by a signal.");
    return tr("The dump tool ended with status %1.").arg(run.exitStatus);
}

void DBBackupController::dbFormCreateScript()
{
    if (m_op.busy() || m_ui->dbServerSelection->currentIndex() <= 0)
        return;
    auto *sheet = new QFileDialog(this, tr("Save Backup Script"), QDir::homePath());
    sheet->setObjectName(QStringLiteral("dbScriptSaveSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setAcceptMode(QFileDialog::AcceptSave);
    sheet->setFileMode(QFileDialog::AnyFile);
    // The dialog adds this only to a name without a suffix: "nightly" becomes "nightly.sh", but
    // "nightly.txt" comes back as typed and is extended in createScriptAt().
    sheet->setDefaultSuffix(QStringLiteral("sh"));
    sheet->setNameFilter(tr("Shell scripts (*.sh)"));
    sheet->selectFile(QStringLiteral("untitled.sh"));
    connect(sheet, &QFileDialog::fileSelected, this, &DBBackupController::createScriptAt);
    // open() returns at once, so no guard is held while the sheet is up. createScriptAt() takes
    // its own and reads the form only then.
    sheet->open();
}

void DBBackupController::createScriptAt(const QString &chosen)
{
    const auto guard = m_op.begin();
    if (!guard)
        return;
    // The extension the sheet requires, also when the typed name has another one.
    const bool extended = !chosen.endsWith(QLatin1String(".sh"));
    const QString path = extended ? chosen + QStringLiteral(".sh") : chosen;
    ui::StatusLine status = m_op.status();
    // The sheet asked about replacing the name it returned, not about the one extended here.
    if (extended && pathKind(path) != PathKind::Missing) {
        status.showText(QStringLiteral("Output file already exists. No backup script created."));
        return;
    }
    const std::optional<DumpRequest> request = currentRequest();
    if (!request)
        return;
    // Only for a single dump file; the tab-separated kind writes into a folder, and its result
    // file holds no dump.
    if (!request->tabSeparated && isForeignLink(request->resultFile)) {
        status.showText(tr("The dump file is a symbolic link that another user made: the backups "
                           "would not be written where it points. No backup script created."));
        return;
    }
    const QFileInfo target(path);
    // The user has agreed to replace an existing file in the sheet, so only one that cannot be
    // written stops here.
    if (target.exists() && !target.isWritable()) {
        status.showText(QStringLiteral("Output file already exists. No backup script created."));
        return;
    }
    QString error;
    // databaseTitle() gives "All Databases" where the request leaves the database empty. No tunnel
    // is opened on this path, so the request has the host and port of the server entry itself.
    const std::optional<QByteArray> script = BackupScript::text(
        userToolPath(prefs::SystemPath::Mysqldump), *request, databaseTitle(), &error);
    if (!script) {
        status.showText(tr("No backup script created: %1.").arg(error));
        return;
    }
    if (isForeignLink(path)) {
        status.showText(tr("The script's file is a symbolic link that another user made: it is "
                           "not written through. No backup script created."));
        return;
    }
    status.startSpinner();
    status.showText(QStringLiteral("Creating Database Backup..."));
    const ScriptWriteResult written = writeScriptFile(path, *script);
    status.stopSpinner();
    // Only Written leaves the switch; the other outcomes return with their message, after the
    // spinner has been stopped above.
    switch (written.outcome) {
    case ScriptWriteResult::NotOpened:
        status.showText(QStringLiteral("Output file already exists. No backup script created."));
        return;
    case ScriptWriteResult::NotWritten:
        status.showText(tr("Backup script not written: ") + written.error);
        return;
    case ScriptWriteResult::Written:
        break;
    }
    // A mode that could not be set does not count as a failure: it is noted on standard output
    // only, and the window still reports success. The flush brings the line out at once when the
    // output is a pipe or a file, which is buffered in blocks.
    std::fputs(written.modeSet ? "priv set\n" : "priv not set.\n", stdout);
    std::fflush(stdout);
    QString text = QStringLiteral("Backup Script successfully created.");
    // The target is named as it is now, but the script keeps the link's path, so a link changed
    // later sends later dumps elsewhere.
    if (!request->tabSeparated && QFileInfo(request->resultFile).isSymLink())
        text += tr(" The dump file is a symbolic link: each run writes where it points then (now "
                   "%1).")
                    .arg(resolvedTarget(request->resultFile));
    status.showText(text);
}

} // namespace veldry::manager::jobs
