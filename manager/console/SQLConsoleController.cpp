#include "SQLConsoleController.h"
#include "ConsoleLog.h"
#include "ui_SQLConsole.h"

#include "ScriptSession.h"
#include "ScriptSplitter.h"
#include "TextTableFormatter.h"

#include "mysql/Connection.h"
#include "shell/DbOperation.h"
#include "shell/ManagerContext.h"
#include "shell/PreferenceKeys.h"
#include "shell/ServerList.h"
#include "ui/BlockingCall.h"
#include "ui/StatusLine.h"
#include "ui/WindowFrames.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QShortcut>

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

    m_queryModel = new SavedQueriesModel(m_queries, this);
    m_ui->drawerQueryTable->setModel(m_queryModel);
    m_ui->drawerQueryTable->horizontalHeader()->setHighlightSections(false);

    connect(m_ui->serverSelectionPopUp, &QComboBox::activated, this,
            &SQLConsoleController::serverSelectionChanged);
    connect(m_ui->sqlRunButton, &QPushButton::clicked, this, &SQLConsoleController::sqlRun);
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
        connect(run, &QShortcut::activated, this, &SQLConsoleController::sqlRun);
    }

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
        setWindowTitle(QStringLiteral("SQL Console - ") + first->displayName);
    } else {
        setWindowTitle(QStringLiteral("SQL Console - "));
    }
    m_ui->settingRows->setText(store.text(str(keys::ResultRows)));

    m_queries.merge(store.map(str(keys::SQLQuery)).value_or(prefs::TextMap {}),
                    store.map(str(keys::SQLCode)).value_or(prefs::TextMap {}));
    m_queryModel->reload();

    if (!ui::restoreFrame(store, str(FrameName), this))
        resize(1000, 680);
    resizeDocks({ m_ui->sqlDrawer }, { 220 }, Qt::Horizontal);
    m_ui->sqlDrawer->show();
    show();
    raise();
    return true;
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
    setWindowTitle(QStringLiteral("SQL Console - ") + entry->displayName);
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

mysql::ConnectParams SQLConsoleController::connectParams() const
{
    mysql::ConnectParams params;
    params.host = m_ui->settingHost->text().toUtf8();
    params.user = m_ui->settingUser->text().toUtf8();
    params.password = m_ui->settingPassword->text().toUtf8();
    params.database = m_ui->settingDatabase->text().toUtf8();
    // Callers refuse a port outside 0..65535 first: a wrapped number would reach another port.
    params.port = DbOperation::validPort(m_ui->settingPort->text()).value_or(0);
    return params;
}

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
    auto session = std::make_shared<ScriptSession>(connectParams(), rowLimit());
    ui::StopControl stop = status.stopControl([session] { session->stop(); });
    StatementOutcome outcome = ui::runBlocking(stop, [session, sql = statement.toUtf8()] {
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
    return QString::fromUtf8(outcome.text);
}

void SQLConsoleController::sqlRun()
{
    if (!m_ui)
        return;
    {
        ui::BusyGuard guard(m_busy);
        if (!guard)
            return;
        runScript();
    }
    if (m_closeRequested)
        close();
}

void SQLConsoleController::runScript()
{
    if (refuseInvalidPort())
        return;
    ui::StatusLine status = ui::StatusLine::forWindow(this);
    status.startSpinner();
    status.showText(QStringLiteral("Processing script..."));
    const QString script = scriptText();
    ScriptReading reading = readScript(script);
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
    auto session = std::make_shared<ScriptSession>(connectParams(), rowLimit());
    m_stopRun = false;
    ui::StopControl stop = status.stopControl([session] { session->stop(); });
    stop.setWindowHandlesClose(true); // closeEvent() remembers it and ends the run
    m_lastLiveRepaint.invalidate();
    // The output held back until the end (display while running off), and whether Stop ended a
    // statement (a Stop that came after the last statement had finished stops nothing).
    struct Held
    {
        QByteArray output;
        RunEnd end = RunEnd::Continue;
        int unclosedQuoteLine = 0;
        bool ranSome = false; // statements before the quote's reading had run
    };
    const Held held = ui::runBlocking(stop, [this, session, script, reading, live, accessing] {
        Held result;
        QByteArray &output = result.output;
        const auto showAccessing = [this, accessing] {
            QMetaObject::invokeMethod(
                this, [this, accessing] { ui::StatusLine::forWindow(this).showText(accessing); });
        };
        // The server reads the script's backslashes by its session's sql_mode, and a statement
        // of the script may change that (a dump's SET SQL_MODE): before each statement the rest is
        // read in the mode the session has then. Until a connection has told its mode the rest
        // is not read in one assumed.
        ScriptReading read = reading;
        std::optional<Backslashes> readIn; // the mode `read` was read in, once a session told it
        ReadPoint restFrom; // where `read` begins in the script
        int ran = 0;
        for (qsizetype i = 0; !m_stopRun; ++i) {
            if (i > 0 && i >= read.statements.size())
                break;
            bool begins = i == 0; // a reading of the rest begins here
            if (read.backslashInLiteral) {
                std::optional<bool> plain = session->currentNoBackslashEscapes();
                if (!plain) {
                    showAccessing();
                    plain = session->noBackslashEscapes(); // connects, as the statement would
                }
                if (plain) {
                    const Backslashes mode = *plain ? Backslashes::Plain : Backslashes::Escape;
                    if (mode != readIn.value_or(Backslashes::Escape)) {
                        if (i > 0)
                            restFrom = read.after[i - 1];
                        read = readScript(script, mode, restFrom);
                        i = 0;
                        begins = true;
                    }
                    readIn = mode;
                }
            }
            // Read in the session's mode, the rest has lost its end: none of it runs.
            if (begins && read.unclosedQuoteLine > 0) {
                result.unclosedQuoteLine = read.unclosedQuoteLine;
                result.ranSome = ran > 0;
                break;
            }
            if (i >= read.statements.size())
                break;
            ++ran;
            const QString &statement = read.statements[i];
            if (i == 0 && restFrom.position == 0 && !read.backslashInLiteral)
                showAccessing();
            StatementOutcome outcome = session->run(statement.toUtf8());
            std::optional<QString> database;
            if (outcome.mayUse) {
                database = useStatementDatabase(statement);
                if (database)
                    session->setDatabase(database->toUtf8());
            }
            const bool last = outcome.endsRun() || i + 1 == read.statements.size();
            if (live || database) {
                QMetaObject::invokeMethod(this,
                                          [this, database, live, last,
                                           text = live ? std::move(outcome.text) : QByteArray()] {
                                              if (database)
                                                  m_ui->settingDatabase->setText(*database);
                                              if (live)
                                                  showLiveOutput(text, last);
                                          });
            }
            if (!live)
                output += outcome.text;
            if (outcome.endsRun()) {
                result.end = outcome.end;
                break;
            }
        }
        // Here, so a slow goodbye to the server never holds the window. A transaction left open
        // ends with the session: the output says so, since what it showed as done is undone.
        const QByteArray closing = session->close();
        if (!closing.isEmpty()) {
            if (live)
                QMetaObject::invokeMethod(this, [this, closing] { showLiveOutput(closing, true); });
            else
                output += closing;
        }
        return result;
    });

    if (held.unclosedQuoteLine > 0 && !held.ranSome) {
        status.stopSpinner();
        refuseUnclosedQuote(held.unclosedQuoteLine);
        return;
    }
    if (!live || reading.statements.isEmpty()) {
        ResultTextView *view = m_ui->sqlResult;
        view->appendUtf8(held.output);
        view->scrollToEnd();
        view->viewport()->repaint();
    } else if (m_stopRun) {
        showLiveOutput({}, true);
    }
    if (held.end != RunEnd::Continue)
        status.showText(endingStatus(held.end));
    status.stopSpinner();
    if (held.unclosedQuoteLine > 0) // the mode a statement set left the rest without its end
        refuseUnclosedQuote(held.unclosedQuoteLine, true);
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
    m_ui->sqlQuery->setPlainText(text);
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
    if (m_queryModel->add(m_ui->drawerNewQueryName->text(), scriptText()))
        m_queriesChanged = true;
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
    if (rows.size() == 1)
        setScript(m_queries.code(rows.first().row()));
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
    connect(sheet, &QFileDialog::fileSelected, this, [this](const QString &path) {
        saveScriptTo(path.endsWith(QLatin1String(".sql")) ? path : path + QStringLiteral(".sql"));
    });
    sheet->open();
}

bool SQLConsoleController::saveScriptTo(const QString &path)
{
    // QSaveFile writes beside the target and renames it into place, so a failed write leaves the
    // old file whole.
    QSaveFile file(path);
    const QByteArray text = scriptText().toUtf8();
    const bool ok
        = file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
    if (!ok) {
        QApplication::beep();
        ui::StatusLine::forWindow(this).showText(
            QStringLiteral("ERROR: Couldn't save the script to ") + path + QStringLiteral(" (")
            + file.errorString() + QStringLiteral(")."));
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
        setScript(QString::fromUtf8(data));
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
    if (m_busy) {
        // The run in progress stops after its current statement and closes the window then.
        m_closeRequested = true;
        m_stopRun = true;
        event->ignore();
        return;
    }
    windowWillClose();
    QMainWindow::closeEvent(event);
}

} // namespace veldry::manager::console
