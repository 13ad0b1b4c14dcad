#include "SQLConsoleController.h"
#include "ConsoleLog.h"
#include "ui_SQLConsole.h"

#include "CompletionCatalogue.h"
#include "LiveOutput.h"
#include "ResultExport.h"
#include "ResultSetModel.h"
#include "ResultTabs.h"
#include "ScriptRecovery.h"
#include "ScriptSession.h"
#include "ScriptSplitter.h"
#include "SqlEditor.h"
#include "TextTableFormatter.h"

#include "mysql/Connection.h"
#include "shell/DbOperation.h"
#include "shell/HostKeyQuestion.h"
#include "shell/ManagerContext.h"
#include "shell/PreferenceKeys.h"
#include "db/ConnectionOptions.h"
#include "db/ServerList.h"
#include "db/TunnelRoute.h"
#include "ui/BlockingCall.h"
#include "ui/StatusLine.h"
#include "ui/TerminationSignals.h"
#include "ui/WindowFrames.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QHeaderView>

#include <functional>

namespace veldry::manager::console {

using ui::ResultTextView;

namespace {

QString str(const char *key)
{
    return QString::fromLatin1(key);
}

// The status text a run ends with when a statement ended it.
QString endingStatus(RunEnd end)
{
    switch (end) {
    case RunEnd::Continue:
        break;
    case RunEnd::Stopped:
        return DbOperation::stoppedText();
    case RunEnd::StopUnconfirmed:
        return QStringLiteral("Stopped; the server did not confirm it.");
    case RunEnd::LostInTransaction:
        return QStringLiteral(
            "The session was lost inside a transaction; nothing after it was run.");
    case RunEnd::LostSessionState:
        return QStringLiteral(
            "The session was lost with its temporary tables; nothing after it was run.");
    case RunEnd::LostSettings:
        return QStringLiteral(
            "The session was lost with the settings the script had set; nothing after it was run.");
    case RunEnd::Quit:
        return QStringLiteral("The script ended at its quit command.");
    case RunEnd::RefusedCommand:
        return QStringLiteral("Ended at a client command the console does not run; nothing after "
                              "it was run.");
    }
    return {};
}

QString unclosedQuoteText(int line)
{
    return QStringLiteral("The script ends inside a quoted text or name that opens at line %1; "
                          "nothing was run.")
        .arg(line);
}

QString unclosedRestText(int line)
{
    return QStringLiteral("Read in the mode the script set, the rest of it ends inside a quoted "
                          "text or name that opens at line %1; nothing from there on was run.")
        .arg(line);
}

// Shift+Return would put a line separator (U+2028) into the script: it looks like a line break,
// but the server would get that character. It starts a new line, as Return does.
class LineBreakKeys : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
                && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier) {
                if (auto *edit = qobject_cast<QPlainTextEdit *>(watched)) {
                    QTextCursor cursor = edit->textCursor();
                    cursor.insertBlock();
                    edit->setTextCursor(cursor);
                    return true;
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// The steps of a script run one after another in one session, from the run's worker thread:
// statements go to the server, a sourced file's steps run in its place, refused commands are
// reported. The server reads the script's backslashes by its session's sql_mode, and a statement
// may change that (a dump's SET SQL_MODE): before each step the rest is read in the mode the
// session has then, as the standard client reads each line in the mode of the last reply.
class ScriptRun
{
public:
    // Output for the result view, with the database a "use" statement selected.
    using Deliver = std::function<void(QByteArray, std::optional<QString>)>;
    // A result set of the run, for its grid, with the statement that returned it.
    struct Grid
    {
        std::shared_ptr<mysql::StoredResult> result;
        QString statement;
    };
    struct Outcome
    {
        QByteArray output;
        std::vector<Grid> grids;
        qint64 rows = 0; // in all results
        QString error; // the first error reported
        RunEnd end = RunEnd::Continue;
        int unclosedQuoteLine = 0; // the main script's tail ends inside a quote opening there
        bool ranSome = false; // steps before that tail had run
    };
    static constexpr int MaxSourceDepth = 16;
    // A script is read this many steps at a time while it runs, so a long one is never held as
    // all its statements at once.
    static constexpr qsizetype ChunkSteps = 64;

    ScriptRun(ScriptSession &session,
              const std::atomic_bool &stopRun,
              std::function<void()> showAccessing,
              Deliver deliver)
        : m_session(session)
        , m_stopRun(stopRun)
        , m_showAccessing(std::move(showAccessing))
        , m_deliver(std::move(deliver))
    { }

    // `from`: where `reading` begins in `script`.
    Outcome runMain(const QString &script, const ScriptReading &reading, const QString &folder,
                    const ReadPoint &from = {})
    {
        m_main = true;
        runText(script, reading, from, std::nullopt, folder, 0);
        return m_outcome;
    }

private:
    // Runs `script`, first read as `reading` (from its start); returns where the reading stood
    // at its end (its terminator and sandbox mode), which a sourced file passes on.
    ReadPoint runText(const QString &script,
                      ScriptReading read,
                      const ReadPoint &from,
                      std::optional<Backslashes> readIn,
                      const QString &folder,
                      int depth)
    {
        const bool main = std::exchange(m_main, false);
        ReadPoint restFrom = from; // where `read` begins in the script
        for (qsizetype i = 0; !m_stopRun && !ended();) {
            const bool refused = i < read.steps.size()
                && (read.steps[i].kind == ScriptStep::Kind::Refused
                    || read.steps[i].kind == ScriptStep::Kind::Quit);
            if (read.backslashInLiteral && !refused) {
                std::optional<bool> plain = m_session.currentNoBackslashEscapes();
                if (!plain) {
                    m_showAccessing();
                    plain = m_session.noBackslashEscapes(); // connects, as the statement would
                }
                if (plain) {
                    const Backslashes mode = *plain ? Backslashes::Plain : Backslashes::Escape;
                    if (mode != readIn.value_or(Backslashes::Escape)) {
                        if (i > 0)
                            restFrom = read.after[i - 1];
                        read = readScript(script, mode, restFrom, ChunkSteps);
                        i = 0;
                    }
                    readIn = mode;
                }
            }
            if (i >= read.steps.size() && !read.complete) {
                restFrom = read.end; // the next steps
                read = readScript(script, readIn.value_or(Backslashes::Escape), restFrom,
                                  ChunkSteps);
                i = 0;
                continue;
            }
            if (i >= read.steps.size()) {
                // Read in the session's mode, the tail has lost its end: it is not run.
                if (read.unclosedQuoteLine > 0) {
                    if (main) {
                        m_outcome.unclosedQuoteLine = read.unclosedQuoteLine;
                        m_outcome.ranSome = m_ranAny;
                    } else {
                        m_deliver("ERROR: The file ends inside a quoted text or name that opens "
                                  "at line "
                                      + QByteArray::number(read.unclosedQuoteLine)
                                      + "; nothing from there on was run.\n\n",
                                  std::nullopt);
                    }
                }
                return read.end;
            }
            const ScriptStep &step = read.steps[i];
            if (step.kind == ScriptStep::Kind::Statement) {
                runStatement(step);
            } else if (step.kind == ScriptStep::Kind::Refused) {
                m_deliver(step.echo.toUtf8() + "\nERROR: " + step.text.toUtf8() + "\n\n",
                          std::nullopt);
                if (step.endsRun)
                    m_outcome.end = RunEnd::RefusedCommand;
            } else if (step.kind == ScriptStep::Kind::Quit) {
                // Also from a sourced file: the client's quit ends everything.
                m_deliver(step.echo.toUtf8() + "\nNOTE: " + step.text.toUtf8() + "\n\n",
                          std::nullopt);
                m_outcome.end = RunEnd::Quit;
            } else {
                const ReadPoint at = read.after[i];
                const std::optional<ReadPoint> left = source(step, folder, depth, at);
                if (left && (left->delimiter != at.delimiter || left->sandbox != at.sandbox)) {
                    // The file changed the terminator or the sandbox mode: the rest is read
                    // again with them, as the client goes on.
                    restFrom = at;
                    restFrom.delimiter = left->delimiter;
                    restFrom.sandbox = left->sandbox;
                    read = readScript(script, readIn.value_or(Backslashes::Escape), restFrom,
                                      ChunkSteps);
                    i = 0;
                    continue;
                }
            }
            ++i;
        }
        return read.end;
    }

    bool ended() const { return m_outcome.end != RunEnd::Continue; }

    void runStatement(const ScriptStep &step)
    {
        if (!m_ranAny && !m_session.currentNoBackslashEscapes())
            m_showAccessing();
        m_ranAny = true;
        StatementOutcome outcome = m_session.run(scriptBytes(step.text), step.echo.toUtf8());
        std::optional<QString> database;
        if (outcome.database) {
            database = scriptFromBytes(*outcome.database);
        } else if (outcome.mayUse) {
            database = useStatementDatabase(step.text);
            if (database)
                m_session.setDatabase(scriptBytes(*database));
        }
        for (std::shared_ptr<mysql::StoredResult> &result : outcome.results) {
            m_outcome.rows += qint64(result->rowCount());
            if (m_outcome.grids.size() < size_t(ResultTabs::MaxGrids)) {
                result->indexRows(); // here, so the window never waits on a large result
                m_outcome.grids.push_back({ std::move(result), step.echo });
            }
        }
        if (m_outcome.error.isEmpty()) {
            const qsizetype at = outcome.text.indexOf("\nERROR: ");
            if (at >= 0) {
                const qsizetype end = outcome.text.indexOf('\n', at + 1);
                m_outcome.error = QString::fromUtf8(outcome.text.mid(at + 1, end - at - 1));
            }
        }
        m_deliver(std::move(outcome.text), database);
        if (outcome.endsRun())
            m_outcome.end = outcome.end;
    }

    // Runs the file a source step names; nullopt when it did not run.
    std::optional<ReadPoint>
    source(const ScriptStep &step, const QString &folder, int depth, const ReadPoint &at)
    {
        m_ranAny = true;
        const QByteArray echo = step.echo.toUtf8() + '\n';
        QString path = step.text;
        if (QDir::isRelativePath(path)) {
            if (folder.isEmpty()) {
                m_deliver(echo
                              + "ERROR: A relative file name is read from the folder of the "
                                "script's file, and this script was not opened from a file: "
                                "source was not run.\n\n",
                          std::nullopt);
                return std::nullopt;
            }
            path = QDir(folder).filePath(path);
        }
        if (depth >= MaxSourceDepth) {
            m_deliver(echo + "ERROR: Sourced files nest more than "
                          + QByteArray::number(MaxSourceDepth)
                          + " deep here: source was not run.\n\n",
                      std::nullopt);
            return std::nullopt;
        }
        QFile file(path);
        QByteArray bytes;
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
        if (!file.isOpen() || file.error() != QFileDevice::NoError) {
            m_deliver(echo + "ERROR: Couldn't read " + path.toUtf8() + " ("
                          + file.errorString().toUtf8() + "): source was not run.\n\n",
                      std::nullopt);
            return std::nullopt;
        }
        const QString text = scriptFromBytes(bytes);
        const ReadPoint from { 0, 1, at.delimiter, at.sandbox };
        // Read in the mode of the session, when one is open; otherwise as the main script was.
        const std::optional<bool> plain = m_session.currentNoBackslashEscapes();
        std::optional<Backslashes> mode;
        if (plain)
            mode = *plain ? Backslashes::Plain : Backslashes::Escape;
        const ScriptReading scanned
            = readScript(text, mode.value_or(Backslashes::Escape), from, NoSteps);
        if (scanned.unclosedQuoteLine > 0 && !scanned.backslashInLiteral) {
            m_deliver(echo + "ERROR: The file ends inside a quoted text or name that opens at line "
                          + QByteArray::number(scanned.unclosedQuoteLine)
                          + "; nothing of it was run.\n\n",
                      std::nullopt);
            return std::nullopt;
        }
        return runText(text, readScript(text, mode.value_or(Backslashes::Escape), from, ChunkSteps),
                       from, mode, QFileInfo(path).absolutePath(), depth + 1);
    }

    ScriptSession &m_session;
    const std::atomic_bool &m_stopRun;
    std::function<void()> m_showAccessing;
    Deliver m_deliver;
    bool m_main = false;
    bool m_ranAny = false;
    Outcome m_outcome;
};

} // namespace

SQLConsoleController::SQLConsoleController(QWidget *parent)
    : QMainWindow(parent)
{ }

SQLConsoleController::~SQLConsoleController() = default;

bool SQLConsoleController::initWithServer(const QString &)
{
    if (m_ui)
        return true;
    m_ui = std::make_unique<Ui::SQLConsole>();
    m_ui->setupUi(this);

    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_ui->sqlQuery->setFont(fixed);
    m_ui->sqlResult->setFont(fixed);
    m_ui->consoleSplitter->setStretchFactor(0, 1);
    m_ui->consoleSplitter->setStretchFactor(1, 3);
    m_ui->settingRows->setMaximumWidth(80);
    m_ui->settingPort->setMaximumWidth(90);
    m_ui->sqlQuery->installEventFilter(new LineBreakKeys(m_ui->sqlQuery));
    m_tabs = new ResultTabs(m_ui->sqlResultTabs);
    connect(m_tabs, &ResultTabs::currentChanged, this,
            [this] { m_ui->sqlExportButton->setEnabled(m_tabs->currentGrid() != nullptr); });
    m_completion = new CompletionCatalogue(this);
    m_ui->sqlQuery->setWordSource(
        [this](const QString &qualifier) { return m_completion->words(qualifier); });
    connect(m_ui->sqlQuery, &SqlEditor::completionWanted, this, [this] {
        if (DbOperation::validPort(m_ui->settingPort->text()))
            m_completion->ensure(connectParams());
    });
    connect(m_completion, &CompletionCatalogue::namesChanged, m_ui->sqlQuery,
            &SqlEditor::refreshCompletion);
    m_recovery = new ScriptRecovery(ScriptRecovery::defaultFolder(), this);
    connect(m_recovery, &ScriptRecovery::saveFailed, this, [](const QString &reason) {
        qCWarning(lcConsole).noquote() << "the unsaved script could not be kept:" << reason;
    });
    connect(m_ui->sqlQuery->document(), &QTextDocument::contentsChanged, this, [this] {
        m_recovery->changed([this] { return rawScript(); });
    });
    // A script typed or pasted over the whole text no longer comes from the file it replaced.
    connect(m_ui->sqlQuery->document(), &QTextDocument::contentsChange, this,
            [this](int position, int removed, int added) {
                const int before = m_ui->sqlQuery->document()->characterCount() - added + removed;
                if (!m_settingScript && position == 0 && removed > 0 && removed >= before - 1)
                    m_scriptFolder.clear();
            });

    m_queryModel = new SavedQueriesModel(m_queries, this);
    m_ui->drawerQueryTable->setModel(m_queryModel);
    m_ui->drawerQueryTable->horizontalHeader()->setHighlightSections(false);

    connect(m_ui->serverSelectionPopUp, &QComboBox::activated, this,
            &SQLConsoleController::serverSelectionChanged);
    connect(m_ui->sqlRunButton, &QPushButton::clicked, this, &SQLConsoleController::sqlRun);
    connect(m_ui->sqlRunSelectionButton, &QPushButton::clicked, this,
            &SQLConsoleController::sqlRunSelection);
    connect(m_ui->sqlRunStatementButton, &QPushButton::clicked, this,
            &SQLConsoleController::sqlRunStatement);
    connect(m_ui->sqlHistoryButton, &QPushButton::clicked, this, &SQLConsoleController::sqlHistory);
    connect(m_ui->sqlQuery, &SqlEditor::runStatementRequested, this,
            &SQLConsoleController::sqlRunStatement);
    connect(m_ui->sqlExportButton, &QPushButton::clicked, this, &SQLConsoleController::sqlExport);
    connect(m_ui->sqlClearButton, &QPushButton::clicked, this, &SQLConsoleController::sqlClear);
    connect(m_ui->sqlPanelButton, &QPushButton::clicked, this, &SQLConsoleController::sqlPanel);
    connect(m_ui->sqlSaveButton, &QPushButton::clicked, this, &SQLConsoleController::sqlSave);
    connect(m_ui->sqlLoadButton, &QPushButton::clicked, this, &SQLConsoleController::sqlLoad);
    connect(m_ui->drawerAddQueryButton, &QPushButton::clicked, this,
            &SQLConsoleController::drawerAddQuery);
    connect(m_ui->drawerRemoveQueryButton, &QPushButton::clicked, this,
            &SQLConsoleController::drawerRemoveQuery);
    connect(m_ui->drawerNewQueryName, &QLineEdit::returnPressed, this,
            &SQLConsoleController::drawerAddQuery);
    connect(m_ui->drawerQueryTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &SQLConsoleController::drawerSelectionChanged);
    connect(m_ui->settingLogSwitch, &QCheckBox::toggled, this,
            &SQLConsoleController::settingLogChanged);
    connect(m_ui->settingLogFile, &QLineEdit::editingFinished, this,
            &SQLConsoleController::settingLogChanged);
    for (const QKeySequence &keys :
         { QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter) }) {
        auto *run = new QShortcut(keys, this);
        connect(run, &QShortcut::activated, this, &SQLConsoleController::sqlRunStatement);
    }
    for (const QKeySequence &keys : { QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return),
                                      QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Enter) }) {
        auto *run = new QShortcut(keys, this);
        connect(run, &QShortcut::activated, this, &SQLConsoleController::sqlRun);
    }

    auto *historyModel = new QStandardItemModel(0, 5, this);
    historyModel->setHorizontalHeaderLabels(
        { tr("Run"), tr("Server"), tr("Database"), tr("Outcome"), tr("Script") });
    m_historyModel = historyModel;
    m_ui->historyList->setModel(historyModel);
    m_ui->historyList->horizontalHeader()->setHighlightSections(false);
    connect(m_ui->historyList, &QTableView::doubleClicked, this,
            &SQLConsoleController::historyRestore);
    connect(m_ui->historyFilter, &QLineEdit::textChanged, this,
            &SQLConsoleController::reloadHistory);
    auto *refreshNames = new QAction(tr("Refresh Completion Names"), m_ui->sqlQuery);
    refreshNames->setObjectName(QStringLiteral("sqlRefreshCompletionAction"));
    connect(refreshNames, &QAction::triggered, this, &SQLConsoleController::sqlRefreshCompletion);
    m_ui->sqlQuery->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_ui->sqlQuery, &QWidget::customContextMenuRequested, this,
            [this, refreshNames](const QPoint &at) {
                QMenu *menu = m_ui->sqlQuery->createStandardContextMenu(at);
                menu->addSeparator();
                menu->addAction(refreshNames);
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->popup(m_ui->sqlQuery->viewport()->mapToGlobal(at));
            });

    auto &store = ManagerContext::preferences();
    store.synchronize();
    const ServerList servers = ServerList::loadShared(ui::StatusLine::forWindow(this));
    m_serverNames.clear();
    for (int i = 0; i < servers.count(); ++i)
        m_serverNames.append(servers.entry(i).displayName);
    fillServerPopUp();
    if (const auto first = servers.entryForKey(QStringLiteral("0"))) {
        m_ui->settingHost->setText(first->host);
        m_ui->settingUser->setText(first->user);
        m_ui->settingPassword->setText(first->password);
        m_ui->settingPort->setText(first->port);
        m_entry = *first;
        setWindowTitle(QStringLiteral("SQL Console - ") + first->displayName);
        m_entryName = first->displayName;
    } else {
        setWindowTitle(QStringLiteral("SQL Console - "));
    }
    m_ui->settingRows->setText(store.text(str(keys::ResultRows)));

    m_queries.merge(store.map(str(keys::SQLQuery)).value_or(prefs::TextMap {}),
                    store.map(str(keys::SQLCode)).value_or(prefs::TextMap {}));
    m_queryModel->reload();

    if (!ui::restoreFrame(store, str(FrameName), this))
        resize(1000, 680);
    resizeDocks({ m_ui->sqlDrawer, m_ui->sqlHistoryDrawer }, { 220, 320 }, Qt::Horizontal);
    m_ui->sqlDrawer->show();
    m_ui->sqlHistoryDrawer->hide();
    show();
    raise();
    if (auto *ending = qApp->findChild<ui::TerminationSignals *>())
        connect(ending, &ui::TerminationSignals::terminationRequested, this,
                [this] { m_sessionEnding = true; });
    offerLeftover();
    return true;
}

void SQLConsoleController::offerLeftover()
{
    const std::optional<ScriptRecovery::Leftover> leftover = m_recovery->takeLeftover();
    if (!leftover)
        return;
    auto *sheet = new QMessageBox(QMessageBox::Question, tr("SQL Console"),
                                  tr("A script was not saved when Veldry Manager last ended."),
                                  QMessageBox::NoButton, this);
    sheet->setObjectName(QStringLiteral("consoleRecoverSheet"));
    sheet->setInformativeText(
        tr("It was last kept at %1. Open it in this console?")
            .arg(QLocale().toString(leftover->saved, QLocale::ShortFormat)));
    sheet->setDetailedText(QString::fromUtf8(leftover->text.left(2000)));
    QPushButton *restore = sheet->addButton(tr("Open Script"), QMessageBox::AcceptRole);
    restore->setObjectName(QStringLiteral("consoleRecoverOpen"));
    QPushButton *discard = sheet->addButton(tr("Discard"), QMessageBox::DestructiveRole);
    discard->setObjectName(QStringLiteral("consoleRecoverDiscard"));
    sheet->setDefaultButton(restore);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QMessageBox::buttonClicked, this,
            [this, restore, left = *leftover](QAbstractButton *button) {
                if (button == restore) {
                    setScript(scriptFromBytes(left.text));
                    m_scriptFolder.clear();
                    m_savedScript = QString();
                    m_scriptPath.clear();
                    // Kept under this console's name before the old goes; while that cannot be
                    // written, the old file stays (claimed, so no other console offers it).
                    if (!m_recovery->flush())
                        return;
                }
                m_recovery->removeLeftover(left);
            });
    sheet->open();
}

void SQLConsoleController::fillServerPopUp()
{
    QComboBox *popUp = m_ui->serverSelectionPopUp;
    const QSignalBlocker blocker(popUp);
    const int current = popUp->currentIndex();
    popUp->clear();
    popUp->addItem(tr("Choose a server…"));
    popUp->addItems(m_serverNames);
    popUp->setCurrentIndex(current > 0 && current < popUp->count() ? current : 0);
}

void SQLConsoleController::activateDoc()
{
    show();
    raise();
    activateWindow();
    if (m_ui)
        m_ui->drawerQueryTable->viewport()->update();
}

void SQLConsoleController::serverSelectionChanged()
{
    const int index = m_ui->serverSelectionPopUp->currentIndex();
    if (index <= 0) // item 0 is the list's own title
        return;
    const ServerList servers = ServerList::loadShared(ui::StatusLine::forWindow(this));
    QStringList names;
    for (int i = 0; i < servers.count(); ++i)
        names.append(servers.entry(i).displayName);
    if (names != m_serverNames) {
        m_serverNames = names;
        fillServerPopUp();
    }
    const auto entry = servers.entryForKey(QString::number(index - 1));
    if (!entry)
        return;
    m_ui->settingHost->setText(entry->host);
    m_ui->settingUser->setText(entry->user);
    m_ui->settingPassword->setText(entry->password);
    m_ui->settingPort->setText(entry->port);
    m_entry = *entry;
    setWindowTitle(QStringLiteral("SQL Console - ") + entry->displayName);
    m_entryName = entry->displayName;
}

int SQLConsoleController::rowLimit() const
{
    return prefs::textToInt(m_ui->settingRows->text());
}

QByteArray SQLConsoleController::append_table_data(mysql::StoredResult &result) const
{
    return TextTableFormatter::table(result, rowLimit());
}

QString SQLConsoleController::removeSpaces(const QString &text)
{
    return console::removeSpaces(text);
}

ServerEntry SQLConsoleController::fieldsEntry() const
{
    // The fields as typed, with the socket, TLS and SSH settings of the entry they came from.
    ServerEntry entry = m_entry;
    entry.host = m_ui->settingHost->text();
    entry.user = m_ui->settingUser->text();
    entry.password = m_ui->settingPassword->text();
    entry.port = m_ui->settingPort->text();
    return entry;
}

mysql::ConnectParams SQLConsoleController::connectParams() const
{
    // Callers refuse a port outside 0..65535 first: a wrapped number would reach another port.
    mysql::ConnectParams params = db::connectParams(fieldsEntry(), QString());
    params.database = scriptBytes(m_ui->settingDatabase->text());
    return params;
}

namespace {

// The host key of the SSH server the run found unknown, for the question once the run is over.
using UnknownHostKey = std::shared_ptr<std::optional<db::SshHostKeys::Unknown>>;

// The tunnel of an entry reached through SSH is up, or the run reports why not, as a failed
// connection: the reason in the output. Worker thread.
std::optional<StatementOutcome> tunnelFailure(const db::TunnelRoute &route,
                                              const UnknownHostKey &hostKey)
{
    const db::TunnelRoute::Waited up = route.wait();
    if (up.up)
        return std::nullopt;
    *hostKey = up.unknownKey;
    StatementOutcome failed;
    if (up.stopped) {
        failed.end = RunEnd::Stopped;
        return failed;
    }
    failed.text = "ERROR: Couldn't connect to engine!\n" + up.reason.toUtf8() + "\n\n";
    return failed;
}

} // namespace

QString SQLConsoleController::accessingText() const
{
    return QStringLiteral("Accessing Server ") + m_ui->settingHost->text() + u':'
        + m_ui->settingPort->text() + QStringLiteral(" with user ") + m_ui->settingUser->text();
}

bool SQLConsoleController::refuseInvalidPort()
{
    const QString port = m_ui->settingPort->text();
    if (DbOperation::validPort(port))
        return false;
    ui::StatusLine::forWindow(this).showText(DbOperation::invalidPortText(port));
    return true;
}

QString SQLConsoleController::sqlExecuteCommand(const QString &statement)
{
    if (refuseInvalidPort())
        return {};
    ui::StatusLine status = ui::StatusLine::forWindow(this);
    status.startSpinner();
    status.showText(accessingText());
    mysql::ConnectParams params = connectParams();
    const db::TunnelRoute route = db::TunnelRoute::open(fieldsEntry(), params);
    auto session = std::make_shared<ScriptSession>(std::move(params), rowLimit());
    ui::StopControl stop = status.stopControl([session, route] {
        session->stop();
        route.cancel();
    });
    const auto hostKey = std::make_shared<std::optional<db::SshHostKeys::Unknown>>();
    StatementOutcome outcome = ui::runBlocking(stop, [session, route, hostKey,
                                                      sql = scriptBytes(statement)] {
        if (auto failed = tunnelFailure(route, hostKey))
            return *failed;
        StatementOutcome o = session->run(sql);
        o.text += session->close();
        return o;
    });
    if (outcome.mayUse) {
        if (const auto database = useStatementDatabase(statement))
            m_ui->settingDatabase->setText(*database);
    }
    if (outcome.endsRun())
        status.showText(endingStatus(outcome.end));
    status.stopSpinner();
    if (*hostKey)
        HostKeyQuestion::ask(this, **hostKey);
    return QString::fromUtf8(outcome.text);
}

void SQLConsoleController::sqlRun()
{
    if (!m_ui)
        return;
    const auto op = m_op.begin();
    if (!op)
        return;
    runScript(scriptText());
}

void SQLConsoleController::sqlRunSelection()
{
    if (!m_ui)
        return;
    QString selected = m_ui->sqlQuery->textCursor().selectedText();
    if (selected.isEmpty())
        return;
    // The cursor's text marks line breaks as paragraph separators.
    selected.replace(QChar::ParagraphSeparator, u'\n');
    const auto op = m_op.begin();
    if (!op)
        return;
    runScript(selected);
}

void SQLConsoleController::sqlRunStatement()
{
    if (!m_ui)
        return;
    const QString script = rawScript();
    const qsizetype cursor = m_ui->sqlQuery->textCursor().position();
    // The statement is cut as a whole run would cut it, so a DELIMITER or a quote earlier in the
    // script counts; the step under the cursor runs alone, read from where it begins.
    const ScriptReading reading = readScript(script);
    // In the tail that ends inside a quote: that statement has lost its end, and the one before
    // it is not the one meant.
    if (reading.unclosedQuoteLine > 0 && !reading.backslashInLiteral) {
        const qsizetype tail = reading.steps.isEmpty() ? 0 : reading.after.last().position;
        if (cursor >= tail
            && !QStringView(script).mid(tail, cursor - tail).trimmed().isEmpty()) {
            refuseUnclosedQuote(reading.unclosedQuoteLine);
            return;
        }
    }
    if (reading.steps.isEmpty())
        return;
    qsizetype step = reading.steps.size() - 1;
    for (qsizetype i = 0; i < reading.steps.size(); ++i) {
        if (cursor < reading.after[i].position) {
            step = i;
            break;
        }
    }
    // The cursor just past a terminator, with only blanks (or a line comment) after it on its
    // line, means the statement it ended.
    if (step > 0) {
        const qsizetype start = reading.after[step - 1].position;
        const QStringView gap = QStringView(script).mid(start, std::max<qsizetype>(0, cursor - start));
        QStringView rest = gap.trimmed();
        if (rest.startsWith(u'#') || (rest.startsWith(u"--") && (rest.size() == 2 || rest[2].isSpace())))
            rest = {};
        if (!gap.contains(u'\n') && rest.isEmpty()) {
            qsizetype back = start - 1;
            while (back >= 0 && (script[back] == u' ' || script[back] == u'\t'))
                --back;
            if (back >= 0 && script[back] != u'\n')
                --step;
        }
    }
    const ReadPoint from = step > 0 ? reading.after[step - 1] : ReadPoint {};
    const auto op = m_op.begin();
    if (!op)
        return;
    runScript(script.left(reading.after[step].position), from);
}

void SQLConsoleController::runScript(const QString &script, const ReadPoint &from)
{
    if (refuseInvalidPort())
        return;
    QElapsedTimer clock;
    clock.start();
    const QDateTime started = QDateTime::currentDateTimeUtc();
    ui::StatusLine status = ui::StatusLine::forWindow(this);
    status.startSpinner();
    status.showText(QStringLiteral("Processing script..."));
    // Read whole here only for what it says of the script's end; its steps are read as it runs.
    const ScriptReading reading = readScript(script, Backslashes::Escape, from, NoSteps);
    // A script that ends inside a literal has lost its end (an apostrophe in a value opened one):
    // run, it would do the first half of what the user wrote. Whether it does depends on the
    // session's backslashes when one stands in a literal; otherwise it is refused at once.
    if (reading.unclosedQuoteLine > 0 && !reading.backslashInLiteral) {
        refuseUnclosedQuote(reading.unclosedQuoteLine);
        return;
    }
    status.showText(QStringLiteral("Running script statements..."));

    // Nothing the user types reaches the window while the run waits, so the fields hold still;
    // only the "use" rule changes the database field, and the session carries that change along.
    const bool live = m_ui->settingDisplayWhileExec->isChecked();
    const QString accessing = accessingText();
    mysql::ConnectParams params = connectParams();
    // As the command-line client: a text of several statements under another delimiter
    // ("a; b//") runs them all, each result shown.
    params.multiStatements = true;
    const db::TunnelRoute route = db::TunnelRoute::open(fieldsEntry(), params);
    auto session = std::make_shared<ScriptSession>(std::move(params), rowLimit());
    session->setKeepResults(true);
    // The grids of the last run go now, so their results are freed before the new ones come.
    m_tabs->clear();
    const QString database = m_ui->settingDatabase->text();
    m_stopRun = false;
    ui::StopControl stop = status.stopControl([session, route] {
        session->stop();
        route.cancel();
    });
    stop.setWindowHandlesClose(true); // closeEvent() remembers it and ends the run
    m_lastLiveRepaint.invalidate();
    // Shown while it runs: the statements' output waits in `relay` and the window takes it at
    // most once a frame, so a script of short statements neither wakes the window for each nor
    // spends its time painting.
    const auto takeLive = [this](const std::shared_ptr<LiveOutput> &relay) {
        LiveOutput::Taken taken = relay->take();
        if (taken.database)
            m_ui->settingDatabase->setText(*taken.database);
        m_ui->sqlResult->appendUtf8Moved(std::move(taken.text)); // a big table is not copied
        showLiveOutput({}, false);
    };
    const auto wake = [this, takeLive](std::shared_ptr<LiveOutput> r) {
        QMetaObject::invokeMethod(this, [this, takeLive, r] {
            const qint64 wait = m_lastLiveRepaint.isValid() ? 16 - m_lastLiveRepaint.elapsed() : 0;
            if (wait <= 0)
                takeLive(r);
            else
                QTimer::singleShot(wait, this, [takeLive, r] { takeLive(r); });
        });
    };
    const auto relay = std::make_shared<LiveOutput>(wake);
    const QString folder = m_scriptFolder;
    const auto hostKey = std::make_shared<std::optional<db::SshHostKeys::Unknown>>();
    ScriptRun::Outcome held = ui::runBlocking(
        stop, [this, session, route, hostKey, script, live, accessing, folder, from, relay] {
            if (auto failed = tunnelFailure(route, hostKey)) {
                ScriptRun::Outcome outcome;
                outcome.end = failed->end;
                if (live)
                    QMetaObject::invokeMethod(this, [this, text = std::move(failed->text)] {
                        showLiveOutput(text, false);
                    });
                else
                    outcome.output = std::move(failed->text);
                return outcome;
            }
            QByteArray output; // held back until the end (display while running off)
            ScriptRun::Deliver deliver = [this, live, &output, relay](
                                             QByteArray text, std::optional<QString> database) {
                if (live) {
                    relay->add(std::move(text), std::move(database));
                    return;
                }
                if (database) {
                    QMetaObject::invokeMethod(
                        this, [this, database] { m_ui->settingDatabase->setText(*database); });
                }
                output += text;
            };
            const auto showAccessing = [this, accessing] {
                QMetaObject::invokeMethod(this, [this, accessing] {
                    ui::StatusLine::forWindow(this).showText(accessing);
                });
            };
            ScriptRun run(*session, m_stopRun, showAccessing, deliver);
            ScriptRun::Outcome result = run.runMain(
                script, readScript(script, Backslashes::Escape, from, ScriptRun::ChunkSteps),
                folder, from);
            // Here, so a slow goodbye to the server never holds the window. A transaction left
            // open ends with the session: the output says so, since what it showed as done is
            // undone.
            deliver(session->close(), std::nullopt);
            result.output = std::move(output);
            return result;
        });
    if (live)
        takeLive(relay); // what came after the window last took

    if (*hostKey)
        HostKeyQuestion::ask(this, **hostKey);
    std::vector<ResultTabs::Result> grids;
    grids.reserve(held.grids.size());
    for (ScriptRun::Grid &grid : held.grids)
        grids.push_back({ std::move(grid.result), grid.statement });
    m_tabs->setResults(std::move(grids));
    QString error = held.error;
    if (error.isEmpty() && held.end != RunEnd::Continue)
        error = endingStatus(held.end);
    if (held.unclosedQuoteLine > 0 && error.isEmpty())
        error = unclosedQuoteText(held.unclosedQuoteLine);
    recordRun(script.mid(from.position), started, clock.elapsed(), held.rows, error);
    if (held.unclosedQuoteLine > 0 && !held.ranSome) {
        status.stopSpinner();
        refuseUnclosedQuote(held.unclosedQuoteLine);
        return;
    }
    if (!live) {
        ResultTextView *view = m_ui->sqlResult;
        view->appendUtf8Moved(std::move(held.output));
        view->scrollToEnd();
        view->viewport()->repaint();
    } else {
        showLiveOutput({}, true);
    }
    if (held.end != RunEnd::Continue)
        status.showText(endingStatus(held.end));
    status.stopSpinner();
    if (held.unclosedQuoteLine > 0) // the mode a statement set left the rest without its end
        refuseUnclosedQuote(held.unclosedQuoteLine, true);
}

void SQLConsoleController::recordRun(const QString &script, const QDateTime &started, qint64 ms,
                                     qint64 rows, const QString &error)
{
    RunHistory::Run run;
    run.at = started;
    run.entry = m_entryName;
    run.database = m_ui->settingDatabase->text();
    run.script = script;
    run.durationMs = ms;
    run.rows = rows;
    run.error = error;
    auto &store = ManagerContext::preferences();
    const int limit = prefs::textToInt(store.text(str(keys::ConsoleHistoryLimit)));
    // Written on the history's own thread: the run is over for the user before the disk is.
    m_history.recordLater(std::move(run), limit > 0 ? limit : RunHistory::DefaultLimit, this,
                          [this] {
                              if (m_ui && !m_ui->sqlHistoryDrawer->isHidden())
                                  reloadHistory();
                          });
}

void SQLConsoleController::reloadHistory()
{
    auto *model = static_cast<QStandardItemModel *>(m_historyModel);
    model->removeRows(0, model->rowCount());
    const QList<RunHistory::Run> runs = m_history.runs(m_ui->historyFilter->text());
    for (const RunHistory::Run &run : runs) {
        QList<QStandardItem *> row;
        auto *when = new QStandardItem(QLocale().toString(run.at.toLocalTime(), QLocale::ShortFormat));
        when->setData(run.id, Qt::UserRole);
        when->setData(run.script, Qt::UserRole + 1);
        row << when << new QStandardItem(run.entry) << new QStandardItem(run.database);
        const QString outcome = run.error.isEmpty()
            ? tr("%n row(s), %1 s", nullptr, int(std::min<qint64>(run.rows, INT_MAX)))
                  .arg(double(run.durationMs) / 1000.0, 0, 'f', 2)
            : run.error;
        row << new QStandardItem(outcome);
        auto *script = new QStandardItem(run.script.simplified().left(200));
        script->setToolTip(run.script.left(2000));
        row << script;
        model->appendRow(row);
    }
}

void SQLConsoleController::sqlHistory()
{
    if (m_ui->sqlHistoryDrawer->isHidden()) {
        reloadHistory();
        m_ui->sqlHistoryDrawer->show();
        m_ui->historyFilter->setFocus();
    } else {
        m_ui->sqlHistoryDrawer->hide();
    }
}

void SQLConsoleController::historyRestore()
{
    const QModelIndex current = m_ui->historyList->currentIndex();
    if (!current.isValid())
        return;
    const QString script = m_historyModel->index(current.row(), 0).data(Qt::UserRole + 1).toString();
    setScript(script);
    m_scriptFolder.clear();
    m_savedScript = QString();
    m_scriptPath.clear();
}

void SQLConsoleController::sqlRefreshCompletion()
{
    if (DbOperation::validPort(m_ui->settingPort->text()))
        m_completion->refresh(connectParams());
}

void SQLConsoleController::sqlExport()
{
    QTableView *grid = m_tabs->currentGrid();
    if (!grid)
        return;
    const int index = m_ui->sqlResultTabs->currentIndex() - 1;
    auto *sheet = new QFileDialog(this, tr("Export Result"), QDir::homePath());
    sheet->setObjectName(QStringLiteral("sqlExportSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setAcceptMode(QFileDialog::AcceptSave);
    sheet->setFileMode(QFileDialog::AnyFile);
    const QStringList filters { tr("CSV (*.csv)"), tr("JSON (*.json)"), tr("SQL INSERT statements (*.sql)") };
    sheet->setNameFilters(filters);
    sheet->setDefaultSuffix(QStringLiteral("csv"));
    connect(sheet, &QFileDialog::filterSelected, sheet, [sheet, filters](const QString &filter) {
        static const char *suffixes[] = { "csv", "json", "sql" };
        sheet->setDefaultSuffix(QLatin1String(suffixes[std::max<qsizetype>(0, filters.indexOf(filter))]));
    });
    connect(sheet, &QFileDialog::fileSelected, this,
            [this, index](const QString &path) { exportResultTo(index, path); });
    sheet->open();
}

bool SQLConsoleController::exportResultTo(int grid, const QString &path)
{
    ResultSetModel *model = m_tabs ? m_tabs->model(grid) : nullptr;
    if (!model)
        return false;
    ui::StatusLine status = ui::StatusLine::forWindow(this);
    QString error;
    if (!ResultExport::write(*model, ResultExport::formatOf(path), path, &error)) {
        QApplication::beep();
        status.showText(QStringLiteral("ERROR: Couldn't export the result to ") + path
                        + QStringLiteral(" (") + error + QStringLiteral(")."));
        return false;
    }
    status.showText(tr("Exported %n row(s) to %1.", nullptr, model->rowCount()).arg(path));
    return true;
}

bool SQLConsoleController::hasUnsavedChanges() const
{
    return m_ui && !m_savedScript.isNull() && scriptText() != m_savedScript;
}

void SQLConsoleController::markScriptSaved(const QString &path)
{
    m_savedScript = scriptText();
    m_scriptPath = path;
}

void SQLConsoleController::refuseUnclosedQuote(int line, bool ranSome)
{
    const QString text = ranSome ? unclosedRestText(line) : unclosedQuoteText(line);
    ResultTextView *view = m_ui->sqlResult;
    view->appendUtf8("ERROR: " + text.toUtf8() + "\n\n");
    view->scrollToEnd();
    view->viewport()->repaint();
    ui::StatusLine status = ui::StatusLine::forWindow(this);
    // Shorter, to fit the status line beside the buttons.
    status.showText(
        QStringLiteral("Not run: the script ends inside a quote that opens at line %1.").arg(line));
    status.stopSpinner();
}

QString SQLConsoleController::rawScript() const
{
    // The document's own text: toPlainText() would turn a no-break space into a blank and a line
    // separator into a line feed, inside literals too.
    QString text = m_ui->sqlQuery->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

QString SQLConsoleController::scriptText() const
{
    // The editor turns every carriage return of a loaded script into a line break; as long as the
    // script is as it was set, its own text is what the user wrote.
    if (!m_scriptAsSet.isNull()) {
        const QString raw = rawScript();
        return raw == m_scriptAsShown ? m_scriptAsSet : raw;
    }
    return rawScript();
}

void SQLConsoleController::setScript(const QString &text)
{
    {
        const QScopedValueRollback setting(m_settingScript, true);
        m_ui->sqlQuery->setPlainText(text);
    }
    m_scriptAsShown = rawScript();
    // Kept only where the editor changed it: otherwise the document says the same.
    m_scriptAsSet = m_scriptAsShown == text ? QString() : text;
}

void SQLConsoleController::showLiveOutput(const QByteArray &output, bool last)
{
    ResultTextView *view = m_ui->sqlResult;
    view->appendUtf8(output);
    // Redrawn at once, but no more often than the screen can show it: a script of short
    // statements would otherwise spend its time painting.
    if (last || !m_lastLiveRepaint.isValid() || m_lastLiveRepaint.elapsed() >= 16) {
        view->scrollToEnd();
        view->viewport()->repaint();
        m_lastLiveRepaint.start();
    }
}

void SQLConsoleController::sqlClear()
{
    m_ui->sqlResult->setPlainText(QStringLiteral("Content cleared.\n"));
}

bool SQLConsoleController::isDrawerOpen() const
{
    return m_ui && !m_ui->sqlDrawer->isHidden();
}

void SQLConsoleController::sqlPanel()
{
    m_ui->sqlDrawer->setVisible(!isDrawerOpen());
}

void SQLConsoleController::drawerAddQuery()
{
    if (m_queryModel->add(m_ui->drawerNewQueryName->text(), scriptText())) {
        m_queriesChanged = true;
        markScriptSaved({});
    }
    m_ui->drawerNewQueryName->clear();
    m_ui->drawerQueryTable->viewport()->update();
}

void SQLConsoleController::drawerRemoveQuery()
{
    const QModelIndexList rows = m_ui->drawerQueryTable->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    const int row = rows.first().row();
    m_ui->drawerQueryTable->clearSelection();
    if (m_queryModel->remove(row))
        m_queriesChanged = true;
    m_ui->drawerQueryTable->clearSelection();
    m_ui->drawerQueryTable->viewport()->update();
}

void SQLConsoleController::drawerSelectionChanged()
{
    const QModelIndexList rows = m_ui->drawerQueryTable->selectionModel()->selectedRows();
    if (rows.size() == 1) {
        setScript(m_queries.code(rows.first().row()));
        m_scriptFolder.clear();
        markScriptSaved({});
    }
}

void SQLConsoleController::sqlSave()
{
    auto *sheet = new QFileDialog(this, tr("Save Script"), QDir::homePath());
    sheet->setObjectName(QStringLiteral("sqlSaveSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setAcceptMode(QFileDialog::AcceptSave);
    sheet->setFileMode(QFileDialog::AnyFile);
    sheet->setDefaultSuffix(QStringLiteral("sql"));
    sheet->setNameFilter(tr("SQL scripts (*.sql)"));
    connect(sheet, &QFileDialog::fileSelected, this, [this](const QString &chosen) {
        if (chosen.endsWith(QLatin1String(".sql"))) {
            saveScriptTo(chosen);
            return;
        }
        // The sheet asked about replacing the name it returned, not about the one extended here.
        const QString path = chosen + QStringLiteral(".sql");
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
            QApplication::beep();
            ui::StatusLine::forWindow(this).showText(
                QStringLiteral("ERROR: The script was not saved: %1 exists already (choose it by "
                               "that name to replace it).")
                    .arg(path));
            return;
        }
        saveScriptTo(path);
    });
    sheet->open();
}

bool SQLConsoleController::saveScriptTo(const QString &path)
{
    // QSaveFile writes beside the target and renames it into place, so a failed write leaves the
    // old file whole.
    QSaveFile file(path);
    const QByteArray text = scriptBytes(scriptText());
    const bool ok
        = file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
    if (!ok) {
        QApplication::beep();
        ui::StatusLine::forWindow(this).showText(
            QStringLiteral("ERROR: Couldn't save the script to ") + path + QStringLiteral(" (")
            + file.errorString() + QStringLiteral(")."));
    } else {
        markScriptSaved(path);
    }
    return ok;
}

void SQLConsoleController::sqlLoad()
{
    auto *sheet = new QFileDialog(this, tr("Open Scripts"), QDir::homePath());
    sheet->setObjectName(QStringLiteral("sqlLoadSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setAcceptMode(QFileDialog::AcceptOpen);
    sheet->setFileMode(QFileDialog::ExistingFiles);
    sheet->setNameFilters({ tr("SQL scripts (*.sql)"), tr("All files (*)") });
    connect(sheet, &QFileDialog::filesSelected, this, &SQLConsoleController::loadScriptsFrom);
    sheet->open();
}

void SQLConsoleController::loadScriptsFrom(const QStringList &paths)
{
    for (const QString &path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue; // an unreadable file changes nothing
        const QByteArray data = file.readAll();
        if (file.error() != QFileDevice::NoError)
            continue;
        setScript(scriptFromBytes(data));
        m_scriptFolder = QFileInfo(path).absolutePath();
        markScriptSaved(path);
    }
}

void SQLConsoleController::settingLogChanged() { }

void SQLConsoleController::windowWillClose()
{
    if (!m_ui)
        return;
    auto &store = ManagerContext::preferences();
    // Several consoles may have changed the list since this one read it: this one's additions and
    // removals are made to the list as stored now, so none of theirs is lost.
    if (m_queriesChanged) {
        store.synchronize();
        const SavedQueries merged
            = m_queries.rebasedOnto(store.map(str(keys::SQLQuery)).value_or(prefs::TextMap {}),
                                    store.map(str(keys::SQLCode)).value_or(prefs::TextMap {}));
        store.setMap(str(keys::SQLQuery), merged.queryDictionary());
        store.setMap(str(keys::SQLCode), merged.codeDictionary());
    }
    ui::saveFrame(store, str(FrameName), this);
    if (!store.flush())
        reportSaveFailure(store.filePath());
    // Closed on purpose: nothing to offer back at the next start. Closed by the session's end
    // with a changed script (or one typed that was never saved anywhere): it stays, to be
    // offered then.
    const bool changed = m_savedScript.isNull() ? !rawScript().isEmpty() : hasUnsavedChanges();
    if (m_sessionEnding && changed)
        m_recovery->flush();
    else
        m_recovery->discard();
}

void SQLConsoleController::reportSaveFailure(const QString &path)
{
    qCWarning(lcConsole).noquote() << "the saved queries could not be written to" << path;
    // The console is closing, so the alert stands on its own.
    auto *alert = new QMessageBox(QMessageBox::Warning, tr("SQL Console"),
                                  tr("The saved queries could not be saved."), QMessageBox::Ok);
    alert->setObjectName(QStringLiteral("consoleSaveAlert"));
    alert->setInformativeText(
        tr("Veldry Manager cannot write %1. The queries added or removed in this console are "
           "lost.")
            .arg(path));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->open();
}

void SQLConsoleController::closeEvent(QCloseEvent *event)
{
    if (m_op.deferClose(event)) {
        // The run in progress stops after its current statement and closes the window then.
        m_stopRun = true;
        return;
    }
    // At the session's end nobody is there to answer; the script is kept (windowWillClose).
    if (hasUnsavedChanges() && !m_closeConfirmed && !m_sessionEnding) {
        event->ignore();
        askBeforeClosing();
        return;
    }
    m_closeConfirmed = false;
    windowWillClose();
    QMainWindow::closeEvent(event);
}

void SQLConsoleController::askBeforeClosing()
{
    if (findChild<QMessageBox *>(QStringLiteral("consoleCloseSheet")))
        return;
    auto *sheet = new QMessageBox(QMessageBox::Warning, tr("SQL Console"),
                                  tr("The script has changed since it was opened."),
                                  QMessageBox::NoButton, this);
    sheet->setObjectName(QStringLiteral("consoleCloseSheet"));
    sheet->setInformativeText(tr("Close the console and lose the changes?"));
    QPushButton *close = sheet->addButton(tr("Close Without Saving"), QMessageBox::DestructiveRole);
    close->setObjectName(QStringLiteral("consoleCloseDiscard"));
    // The file it came from can take the changes; a saved query is stored anew with Add.
    QPushButton *save = nullptr;
    if (!m_scriptPath.isEmpty()) {
        save = sheet->addButton(tr("Save"), QMessageBox::AcceptRole);
        save->setObjectName(QStringLiteral("consoleCloseSave"));
        sheet->setInformativeText(tr("Save it to %1 before closing?").arg(m_scriptPath));
    }
    QPushButton *cancel = sheet->addButton(QMessageBox::Cancel);
    cancel->setObjectName(QStringLiteral("consoleCloseCancel"));
    sheet->setDefaultButton(cancel);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QMessageBox::buttonClicked, this, [this, close, save](QAbstractButton *button) {
        if (button == save && !saveScriptTo(m_scriptPath))
            return; // the status line says why; the console stays open
        if (button != close && button != save)
            return;
        m_closeConfirmed = true;
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    });
    sheet->open();
}

} // namespace veldry::manager::console
