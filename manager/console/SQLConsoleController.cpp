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
#include "db/ServerList.h"
#include "ui/BlockingCall.h"
#include "ui/StatusLine.h"
#include "ui/WindowFrames.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QSyntaxHighlighter>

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

// A byte of a loaded script that is not UTF-8 is held as one character (see scriptFromBytes) that
// fonts draw as a box or not at all: marked, it shows where such a byte stands.
class HeldByteMarks : public QSyntaxHighlighter
{
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    void highlightBlock(const QString &text) override
    {
        QTextCharFormat mark;
        mark.setBackground(QColor(0xff, 0xb0, 0x40));
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (isHeldByte(text[i]))
                setFormat(int(i), 1, mark);
        }
    }
};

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
    struct Outcome
    {
        QByteArray output;
        RunEnd end = RunEnd::Continue;
        int unclosedQuoteLine = 0; // the main script's tail ends inside a quote opening there
        bool ranSome = false; // steps before that tail had run
    };
    static constexpr int MaxSourceDepth = 16;

    ScriptRun(ScriptSession &session,
              const std::atomic_bool &stopRun,
              std::function<void()> showAccessing,
              Deliver deliver)
        : m_session(session)
        , m_stopRun(stopRun)
        , m_showAccessing(std::move(showAccessing))
        , m_deliver(std::move(deliver))
    { }

    Outcome runMain(const QString &script, const ScriptReading &reading, const QString &folder)
    {
        m_main = true;
        runText(script, reading, ReadPoint {}, std::nullopt, folder, 0);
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
                        read = readScript(script, mode, restFrom);
                        i = 0;
                    }
                    readIn = mode;
                }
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
                    read = readScript(script, readIn.value_or(Backslashes::Escape), restFrom);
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
        const ScriptReading reading = readScript(text, mode.value_or(Backslashes::Escape), from);
        if (reading.unclosedQuoteLine > 0 && !reading.backslashInLiteral) {
            m_deliver(echo + "ERROR: The file ends inside a quoted text or name that opens at line "
                          + QByteArray::number(reading.unclosedQuoteLine)
                          + "; nothing of it was run.\n\n",
                      std::nullopt);
            return std::nullopt;
        }
        return runText(text, reading, from, mode, QFileInfo(path).absolutePath(), depth + 1);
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
    new HeldByteMarks(m_ui->sqlQuery->document());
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
    params.database = scriptBytes(m_ui->settingDatabase->text());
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
    StatementOutcome outcome = ui::runBlocking(stop, [session, sql = scriptBytes(statement)] {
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
    const auto op = m_op.begin();
    if (!op)
        return;
    runScript();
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
    mysql::ConnectParams params = connectParams();
    // As the command-line client: a text of several statements under another delimiter
    // ("a; b//") runs them all, each result shown.
    params.multiStatements = true;
    auto session = std::make_shared<ScriptSession>(std::move(params), rowLimit());
    m_stopRun = false;
    ui::StopControl stop = status.stopControl([session] { session->stop(); });
    stop.setWindowHandlesClose(true); // closeEvent() remembers it and ends the run
    m_lastLiveRepaint.invalidate();
    const QString folder = m_scriptFolder;
    const ScriptRun::Outcome held = ui::runBlocking(
        stop, [this, session, script, reading, live, accessing, folder] {
            QByteArray output; // held back until the end (display while running off)
            ScriptRun::Deliver deliver = [this, live, &output](QByteArray text,
                                                               std::optional<QString> database) {
                if (live || database) {
                    QMetaObject::invokeMethod(
                        this, [this, database, live, text = live ? std::move(text) : QByteArray()] {
                            if (database)
                                m_ui->settingDatabase->setText(*database);
                            if (live)
                                showLiveOutput(text, false);
                        });
                }
                if (!live)
                    output += text;
            };
            const auto showAccessing = [this, accessing] {
                QMetaObject::invokeMethod(this, [this, accessing] {
                    ui::StatusLine::forWindow(this).showText(accessing);
                });
            };
            ScriptRun run(*session, m_stopRun, showAccessing, deliver);
            ScriptRun::Outcome result = run.runMain(script, reading, folder);
            // Here, so a slow goodbye to the server never holds the window. A transaction left
            // open ends with the session: the output says so, since what it showed as done is
            // undone.
            deliver(session->close(), std::nullopt);
            if (live)
                QMetaObject::invokeMethod(this, [this] { showLiveOutput({}, true); });
            result.output = std::move(output);
            return result;
        });

    if (held.unclosedQuoteLine > 0 && !held.ranSome) {
        status.stopSpinner();
        refuseUnclosedQuote(held.unclosedQuoteLine);
        return;
    }
    if (!live) {
        ResultTextView *view = m_ui->sqlResult;
        view->appendUtf8(held.output);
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
    if (rows.size() == 1) {
        setScript(m_queries.code(rows.first().row()));
        m_scriptFolder.clear();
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
    if (m_op.deferClose(event)) {
        // The run in progress stops after its current statement and closes the window then.
        m_stopRun = true;
        return;
    }
    windowWillClose();
    QMainWindow::closeEvent(event);
}

} // namespace veldry::manager::console
