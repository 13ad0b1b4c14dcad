/*
 * Runs one window that shows the file chosen in a selector, in one of two modes fixed by the
 * program's settings: a read-only view that can follow a growing log, or an editor whose text is
 * saved through a privileged helper. The constructor only builds the widgets; awakeFromNib() must
 * follow to fill the lists and start the first load. A load goes from logReload() through the
 * question about unsaved edits to reloadNow(), a save ends in saveShownFile(), and both hold
 * m_busy so that neither runs inside the other. m_shownPath names the file the text stands for,
 * and following, saving and reselecting rely on it. The preferences window edits m_list, while the
 * selector works from the copy m_selectorList until that window closes.
 */
#include "LogViewController.h"

#include "auth/HelperProtocol.h"

#include "JournalFollower.h"
#include "LogFileTableModel.h"
#include "LogTextView.h"
#include "ui_AddLogFileSheet.h"
#include "ui_DeleteLogFileSheet.h"
#include "ui_LogViewer.h"
#include "ui_LogViewerPreferences.h"

#include "auth/Authorization.h"
#include "prefs/PreferencesStore.h"
#include "ui/BlockingCall.h"
#include "ui/Spinner.h"
#include "ui/WindowFrames.h"
#include "ui/WindowPlacement.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTextDocument>
#include <QTimer>

namespace veldry::viewer {

namespace {

// Both the restore at start and storeFrame() use this key, so a frame stored under another name
// would no longer be found.
const QString FrameName = QStringLiteral("WindowSize");

QString loadingText()
{
    return QStringLiteral("Loading log file...");
}
QString idleText()
{
    return QStringLiteral("Status: Idle");
}
QString openErrorText()
{
    return QStringLiteral("Error opening System log file.");
}

// The fixed text, then which file and why, so the user can tell a missing file from a denied one.
QString openErrorText(const QString &path, const QString &reason)
{
    // With no path there is nothing to name in the longer message, so this case gets a sentence of
    // its own.
    if (path.isEmpty())
        return openErrorText() + QLatin1Char(' ') + QObject::tr("No file is set for this entry.");
    // The three-argument arg() fills all places in one pass, so a path that itself holds "%3" is
    // shown as it is. Chained arg() calls would replace that part of the name with the reason.
    return QStringLiteral("%1 %2: %3.").arg(openErrorText(), path, reason);
}

// Gives the words for a failed read. loadForEditing() handles TooBig with its own message and asks
// here only when the outcome is not Read, so in practice the general text at the end stands for
// Failed.
QString reasonOf(FileRead::Outcome outcome)
{
    switch (outcome) {
    case FileRead::Missing:
        return QObject::tr("No such file or directory");
    case FileRead::NotPermitted:
        return QObject::tr("Permission denied");
    case FileRead::NotRegular:
        return QObject::tr("not a regular file");
    case FileRead::TooBig:
    case FileRead::Failed:
    case FileRead::Read:
        break;
    }
    return QObject::tr("it could not be read");
}

// The last line of what the helper said, as the reason of a failed save.
QString lastLineOf(const QByteArray &text)
{
    // Trimming comes before the split, so a final line feed leaves no empty last line: "a\nb\n"
    // gives "b". Empty output splits into one empty string, and the caller then adds no reason.
    const QStringList lines = QString::fromUtf8(text).trimmed().split(QLatin1Char('\n'));
    return lines.isEmpty() ? QString() : lines.last().trimmed();
}

QString changedOnDiskText()
{
    return QObject::tr("Not saved: the file has changed on disk since it was loaded. Reload it to "
                       "see the new version.");
}

// A digest is enough to tell later whether the file changed, without keeping a second copy of up
// to MaxEditableSize bytes.
QByteArray digestOf(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// Names and paths go into two maps tied together by the same decimal key: entry 0 is "0" in both.
// QVariantMap sorts its keys as strings, so with eleven entries "10" comes before "2", and the
// number in the key, not the map's order, tells the position.
QVariantMap builtInDefaults(const LogViewProgram &program)
{
    QVariantMap names, paths;
    // Registered anew at every start, so a file installed since shows up at its place.
    const QList<LogViewProgram::Entry> entries = program.builtInEntriesHere();
    for (int i = 0; i < entries.size(); ++i) {
        names.insert(QString::number(i), entries[i].displayName);
        paths.insert(QString::number(i), entries[i].path);
    }
    return { { LogFileList::DisplayNameKey, names }, { LogFileList::PathKey, paths } };
}

} // namespace

LogViewController::LogViewController(const LogViewProgram &program, QWidget *parent)
    : QMainWindow(parent)
    , m_program(program)
    , m_ui(std::make_unique<Ui::LogViewer>())
    , m_prefsUi(std::make_unique<Ui::LogViewerPreferences>())
    , m_addUi(std::make_unique<Ui::AddLogFileSheet>())
    , m_delUi(std::make_unique<Ui::DeleteLogFileSheet>())
    , m_journal(new JournalFollower(this))
{
    // The order matters: buildSheets() parents its dialogs to the window that
    // buildPreferencesWindow() creates.
    buildMainWindow();
    buildPreferencesWindow();
    buildSheets();
    // The journal's reader ended by itself: what it showed stays, the status says so.
    connect(m_journal, &JournalFollower::ended, this, &LogViewController::showStatus);
}

// Defined here, where the generated Ui headers are included, because the unique_ptr members need
// the complete types to delete what they hold.
LogViewController::~LogViewController() = default;

prefs::PreferencesStore &LogViewController::store() const
{
    return prefs::PreferencesStore::shared(m_program.programId);
}

void LogViewController::buildMainWindow()
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(m_program.mainTitle);
    logSelector = m_ui->logSelector;
    statusProgress = m_ui->statusProgress;
    statusText = m_ui->statusText;
    // activated fires only when the user picks an entry, not on setCurrentIndex() or while
    // rebuildSelector() fills the box. selectShownEntry() can therefore put the selector back
    // without starting another load.
    connect(logSelector, &QComboBox::activated, this, &LogViewController::logSelectorChanged);
    connect(m_ui->logReloadButton, &QPushButton::clicked, this, &LogViewController::logReload);

    // Just one of m_logEditor and m_logView is made, and other methods tell the mode by which of
    // the two is set. Code that touches either has to check the mode first.
    if (m_program.editsFiles) {
        m_logEditor = new QPlainTextEdit(m_ui->centralWidget);
        m_logEditor->setObjectName(QStringLiteral("logText"));
        m_logEditor->setLineWrapMode(QPlainTextEdit::NoWrap);
        m_logEditor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        m_ui->logTextLayout->addWidget(m_logEditor);
        connect(m_ui->logSaveButton, &QPushButton::clicked, this, &LogViewController::logSave);
        connect(m_ui->actionSave, &QAction::triggered, this, &LogViewController::logSave);
        m_ui->actionSave->setShortcut(QKeySequence::Save);
    } else {
        m_logView = new LogTextView(m_ui->centralWidget);
        m_logView->setObjectName(QStringLiteral("logText"));
        m_ui->logTextLayout->addWidget(m_logView);
        delete m_ui->logSaveButton;
        // The Ui object would otherwise keep a pointer to the deleted button.
        m_ui->logSaveButton = nullptr;
        m_ui->actionSave->setVisible(false);
        m_followTimer = new QTimer(this);
        // Polls four times a second, but only once logFollowChanged() has started the timer.
        m_followTimer->setInterval(250);
        connect(m_followTimer, &QTimer::timeout, this, &LogViewController::followFile);
        connect(m_ui->logFollow, &QCheckBox::toggled, this, &LogViewController::logFollowChanged);
    }
    if (m_program.editsFiles) {
        // The check box exists only in viewing mode, so whatever reads logFollow must run only
        // there, as loadForViewing() does.
        delete m_ui->logFollow;
        m_ui->logFollow = nullptr;
    }

    m_ui->actionFind->setShortcut(QKeySequence::Find);
    m_ui->actionFindNext->setShortcuts(QKeySequence::FindNext);
    m_ui->actionFindPrevious->setShortcuts(QKeySequence::FindPrevious);
    connect(m_ui->actionFind, &QAction::triggered, this, &LogViewController::logFind);
    connect(m_ui->actionFindNext, &QAction::triggered, this, &LogViewController::logFindNext);
    connect(m_ui->actionFindPrevious, &QAction::triggered, this,
            &LogViewController::logFindPrevious);
    connect(m_ui->logFindNextButton, &QPushButton::clicked, this, &LogViewController::logFindNext);
    connect(m_ui->logFindPreviousButton, &QPushButton::clicked, this,
            &LogViewController::logFindPrevious);
    connect(m_ui->logFindDoneButton, &QPushButton::clicked, this, &LogViewController::closeFindBar);
    // Enter finds the next match, Shift+Enter the one before, Escape puts the bar away.
    m_ui->logFindText->installEventFilter(this);
    // The cast gives both branches of the conditional a common type; the two view classes are
    // otherwise unrelated pointers to the compiler.
    QWidget::setTabOrder(m_ui->logReloadButton,
                         m_logEditor ? static_cast<QWidget *>(m_logEditor) : m_logView);

    m_ui->actionReload->setShortcuts(QKeySequence::Refresh);
    connect(m_ui->actionReload, &QAction::triggered, this, &LogViewController::logReload);
    // Not every desktop binds a key to the standard preferences command.
    m_ui->actionPreferences->setShortcut(QKeySequence(QKeySequence::Preferences).isEmpty()
                                             ? QKeySequence(tr("Ctrl+,"))
                                             : QKeySequence(QKeySequence::Preferences));
    connect(m_ui->actionPreferences, &QAction::triggered, this,
            &LogViewController::menuPreferences);
    m_ui->actionQuit->setShortcut(QKeySequence::Quit);
    // Through the window's close, which asks about unsaved edits and then quits.
    connect(m_ui->actionQuit, &QAction::triggered, this, &QWidget::close);
}

void LogViewController::buildPreferencesWindow()
{
    // The Qt::Window flag makes this a top-level window of its own, although the main window owns
    // it and deletes it.
    m_preferencesWindow = new QWidget(this, Qt::Window);
    m_prefsUi->setupUi(m_preferencesWindow);
    m_preferencesWindow->setObjectName(QStringLiteral("preferencesWindow"));
    m_preferencesWindow->setWindowTitle(m_program.preferencesTitle);
    // eventFilter() waits for this window's Close event, which is the moment the edited list is
    // stored and reaches the selector.
    m_preferencesWindow->installEventFilter(this);
    dbTable = m_prefsUi->dbTable;
    // Whoever changes m_list must call m_tableModel->reload() afterwards, as the methods here do,
    // or the table and the list drift apart.
    m_tableModel = new LogFileTableModel(m_list, dbTable);
    dbTable->setModel(m_tableModel);
    connect(m_prefsUi->serverAddButton, &QPushButton::clicked, this, &LogViewController::serverAdd);
    connect(m_prefsUi->serverDeleteButton, &QPushButton::clicked, this,
            &LogViewController::serverDelete);
}

void LogViewController::buildSheets()
{
    // Both dialogs are built once and reused, so serverAdd() has to empty the fields before each
    // showing.
    addServerWindow = new QDialog(m_preferencesWindow, Qt::Sheet);
    m_addUi->setupUi(addServerWindow);
    addServerWindow->setObjectName(QStringLiteral("addServerWindow"));
    addServerDisplayName = m_addUi->addServerDisplayName;
    addServerPath = m_addUi->addServerPath;
    connect(m_addUi->addServerOKButton, &QPushButton::clicked, this,
            &LogViewController::addServerOK);
    connect(m_addUi->addServerCancelButton, &QPushButton::clicked, this,
            &LogViewController::addServerCancel);

    delServerWindow = new QDialog(m_preferencesWindow, Qt::Sheet);
    m_delUi->setupUi(delServerWindow);
    delServerWindow->setObjectName(QStringLiteral("delServerWindow"));
    connect(m_delUi->delServerOKButton, &QPushButton::clicked, this,
            &LogViewController::delServerOK);
    connect(m_delUi->delServerCancelButton, &QPushButton::clicked, this,
            &LogViewController::delServerCancel);
    // Escape and the window's close button cancel, as the Cancel buttons do.
    connect(addServerWindow, &QDialog::rejected, addServerWindow, &QDialog::hide);
    connect(delServerWindow, &QDialog::rejected, delServerWindow, &QDialog::hide);
}

// Second half of the set-up. The built-in defaults are registered before the list is read, so that
// they can take part in it, and the selector is filled before logReload(), which takes its path
// from the selector's current row. The frame is restored before show(), so the window does not
// appear in one place and then jump.
void LogViewController::awakeFromNib()
{
    // Only editing needs the right to write. In viewing mode authorizationRef stays empty, and
    // saveShownFile() returns on editsFiles before it would use it.
    if (m_program.editsFiles)
        authorizationRef = std::make_unique<auth::Authorization>();
    prefs::PreferencesStore &prefs = store();
    m_readProblem = PreferencesReadProblem::of(prefs);
    prefs.synchronize();
    prefs.registerDefaults(builtInDefaults(m_program));
    prefs.synchronize();
    m_list.read(prefs);
    // From here on the two lists may differ: entries added or deleted in the preferences do not
    // shift the selector's rows while that window is open.
    m_selectorList = m_list;
    m_tableModel->reload();
    dbTable->selectRow(0);
    hasBeenOnScreen = false;
    rebuildSelector();
    showStatus(QStringLiteral("Loading..."));
    ui::WindowPlacement::restoreFrame(prefs, FrameName, this);
    ui::WindowPlacement::placeNew(this);
    ui::WindowPlacement::finishStartup();
    // UniqueConnection keeps a second call of this method from connecting the slot twice.
    connect(qApp, &QCoreApplication::aboutToQuit, this,
            &LogViewController::applicationWillTerminate, Qt::UniqueConnection);
    show();
    raise();
    activateWindow();
    logReload();
}

// Row i of the selector must stand for entry i of m_selectorList, as loading and saving look up
// the path by the current row. clear() also forgets which entry was chosen, so a reload belongs
// after a rebuild, as both callers do.
void LogViewController::rebuildSelector()
{
    logSelector->clear();
    for (int i = 0; i < m_selectorList.count(); ++i)
        logSelector->addItem(m_selectorList.displayName(i));
}

void LogViewController::showStatus(const QString &text)
{
    statusText->setText(text);
    // Loads and saves run on the UI thread, and an ordinary update() would wait for the event
    // loop. Painting at once lets "Loading log file..." be seen while the work goes on.
    statusText->repaint();
}

void LogViewController::logReload()
{
    // By the time this asks, the user may already have moved the selector. If the edits are kept,
    // selectShownEntry() moves it back to the file whose text is still in view.
    askBeforeDroppingEdits([this] { reloadNow(); }, [this] { selectShownEntry(); });
}

void LogViewController::reloadNow()
{
    // A save waits for the password and for the helper while events run; the first activation
    // of the window could otherwise load another file under it.
    const auto guard = m_busy.begin();
    if (!guard)
        return;
    statusProgress->start();
    showStatus(loadingText());
    // Stopped before any load, also one of another entry, so that the journal's reader does not go
    // on adding lines to the file shown next.
    m_journal->stop();
    const QString path = m_selectorList.path(logSelector->currentIndex());
    QString failure;
    const bool loaded = !path.isEmpty()
        && (m_program.editsFiles ? loadForEditing(path, failure) : loadForViewing(path, failure));
    if (!loaded) {
        if (m_program.editsFiles) {
            // The text stays in view but no longer stands for any file: saving it could put back
            // what another program has just replaced or removed.
            m_shownPath.clear();
            m_savable = false;
            m_logEditor->setReadOnly(true);
            // Together with read-only this makes hasUnsavedEdits() false, so closing the window
            // does not offer to save text that has no file any more.
            m_logEditor->document()->setModified(false);
        }
        // The failure is empty only when the path was, as no load was tried then; openErrorText()
        // turns that into "No file is set for this entry."
        showStatus(failure.isEmpty() ? openErrorText(path, QString()) : failure);
    }
    statusProgress->stop();
}

// Shows either the journal, fed by its follower, or a mapped file. m_shownPath changes only after
// success: when showFile() fails the view keeps its old text, and the old path still belongs to
// it.
bool LogViewController::loadForViewing(const QString &path, QString &failure)
{
    QString error;
    if (JournalFollower::isJournalPath(path)) {
        if (!m_journal->start(path, m_logView, error)) {
            failure = openErrorText(path, error);
            return false;
        }
    } else if (!m_logView->showFile(path, &error)) {
        failure = openErrorText(path, error);
        return false;
    }
    m_shownPath = path;
    if (m_ui->logFollow->isChecked())
        m_logView->scrollToEnd();
    m_logView->repaint();
    showStatus(idleText());
    return true;
}

// Reads the whole file into memory, up to MaxEditableSize. On any outcome but Read it returns
// before touching the editor or the stored digest and identity; reloadNow() then locks the editor.
bool LogViewController::loadForEditing(const QString &path, QString &failure)
{
    const FileRead read = readRegularFile(path, MaxEditableSize);
    if (read.outcome == FileRead::TooBig)
        failure = tr("Not opened: this file is larger than 16 MB, too big to edit here.");
    else if (read.outcome != FileRead::Read)
        failure = openErrorText(path, reasonOf(read.outcome));
    if (read.outcome != FileRead::Read)
        return false;
    const QByteArray &bytes = read.bytes;
    // The digest and the identity are what unchangedOnDisk() later compares with, so they must
    // come from the same read as the text shown.
    m_loadedDigest = digestOf(bytes);
    m_loadedIdentity = read.identity;
    m_fileText = EditableFileText::fromFileBytes(bytes);
    m_logEditor->setPlainText(m_fileText.text());
    m_shownPath = path;
    // What the editor would write back for the untouched text decides whether it may save at all:
    // bytes that are not UTF-8, mixed line ends or a U+2029 would come back changed.
    m_savable = m_fileText.fileBytes(m_logEditor->document()->toRawText()) == bytes;
    m_logEditor->setReadOnly(!m_savable);
    m_logEditor->document()->setModified(false);
    m_logEditor->repaint();
    showStatus(m_savable ? idleText()
                         : tr("Read only: this file is not UTF-8 text with one kind of line end, "
                              "so it could not be saved unchanged."));
    return true;
}

void LogViewController::logFind()
{
    m_ui->logFindBar->show();
    m_ui->logFindText->setFocus();
    // The last search text stays in the field, selected, so that typing replaces it and Enter
    // repeats it.
    m_ui->logFindText->selectAll();
}

void LogViewController::logFindNext()
{
    findInView(false);
}

void LogViewController::logFindPrevious()
{
    findInView(true);
}

// Searches whichever view exists and brings both results to one local enum, so that the status
// text is chosen in a single place. With nothing to search for it opens the bar instead, which
// makes Find Next usable before any search.
void LogViewController::findInView(bool backwards)
{
    const QString text = m_ui->logFindText->text();
    if (text.isEmpty()) {
        logFind();
        return;
    }
    m_ui->logFindBar->show();
    enum { No, Yes, AfterWrap } found = No;
    if (m_logView) {
        // The log view goes round the end by itself; only the editor needs the second try written
        // out below.
        switch (m_logView->find(text, backwards)) {
        case LogTextView::Found::No:
            found = No;
            break;
        case LogTextView::Found::Yes:
            found = Yes;
            break;
        case LogTextView::Found::AfterWrap:
            found = AfterWrap;
            break;
        }
    } else {
        const QTextDocument::FindFlags flags
            = backwards ? QTextDocument::FindBackward : QTextDocument::FindFlags();
        if (m_logEditor->find(text, flags)) {
            found = Yes;
        } else {
            // Round past the end (or the start), as the log view does.
            const QTextCursor was = m_logEditor->textCursor();
            // The second search covers the whole text, the current match included. If "abc" occurs
            // once and is selected, searching on fails, the cursor goes to the start, the same
            // "abc" is found again, and the status reads "Continued from the start".
            m_logEditor->moveCursor(backwards ? QTextCursor::End : QTextCursor::Start);
            found = m_logEditor->find(text, flags) ? AfterWrap : No;
            // A failed search must not cost the user his place or selection, which moveCursor()
            // has just dropped.
            if (found == No)
                m_logEditor->setTextCursor(was);
        }
    }
    m_ui->logFindStatus->setText(found == No        ? tr("Not found")
                                     : found == Yes ? QString()
                                     : backwards    ? tr("Continued from the end")
                                                    : tr("Continued from the start"));
}

void LogViewController::closeFindBar()
{
    m_ui->logFindBar->hide();
    // The field that had the focus is now hidden, so the keys go back to the text.
    if (m_logView)
        m_logView->setFocus();
    else
        m_logEditor->setFocus();
}

void LogViewController::logFollowChanged()
{
    if (!m_logView)
        return;
    if (m_ui->logFollow->isChecked()) {
        // Has to come before followFile(), which scrolls on only if the view already stands at the
        // end.
        m_logView->scrollToEnd();
        followFile(); // what came since the load, at once
        m_followTimer->start();
    } else {
        m_followTimer->stop();
    }
}

void LogViewController::followFile()
{
    // Nothing is polled while a load or save runs or before a file is shown. The journal is left
    // out because its own reader brings in new lines.
    if (!m_logView || m_busy.busy() || m_shownPath.isEmpty()
        || JournalFollower::isJournalPath(m_shownPath))
        return;
    // A reader at the end stays at the end; one who scrolled up to read stays where he is.
    const bool atEnd = m_logView->isAtEnd();
    // atEnd is taken before this call because growing moves the end: a last line that was on
    // screen may be followed by a hundred new ones.
    switch (m_logView->growFile()) {
    case LogTextView::Growth::Unchanged:
        return;
    case LogTextView::Growth::Grew:
        break;
    case LogTextView::Growth::Replaced: {
        // A rotated log: the new file under the name, from its end.
        QString error;
        // On failure, as when the new file is not there yet, the view keeps the old text and the
        // timer runs on, so the next tick asks again.
        if (!m_logView->showFile(m_shownPath, &error))
            return;
        m_logView->scrollToEnd();
        return;
    }
    }
    if (atEnd)
        m_logView->scrollToEnd();
}

void LogViewController::logSelectorChanged()
{
    logReload();
}

void LogViewController::logClearFile() { }

void LogViewController::logSave()
{
    if (!m_program.editsFiles || m_busy.busy())
        return;
    const QString path = m_selectorList.path(logSelector->currentIndex());
    // After a failed load the view still holds the previous file's text: saving it under the
    // selected entry would write one configuration file over another.
    if (path.isEmpty() || path != m_shownPath) {
        showStatus(tr("Not saved: the text shown is not the file of the selected entry."));
        return;
    }
    saveShownFile();
}

// Read-only text never counts as edited, so a file that could not be written back unchanged raises
// no question.
bool LogViewController::hasUnsavedEdits() const
{
    return m_logEditor && !m_logEditor->isReadOnly() && m_logEditor->document()->isModified();
}

// Compares contents, not times: a file merely touched still counts as unchanged. One that is gone,
// has become too big or fails to read counts as changed, which refuses the save.
bool LogViewController::unchangedOnDisk() const
{
    const FileRead now = readRegularFile(m_shownPath, MaxEditableSize);
    if (now.outcome == FileRead::Read)
        return digestOf(now.bytes) == m_loadedDigest;
    // The helper would write a file the user can no longer read, but it offers no way to read one
    // back; its identity still shows any change, as no program can set the change time back.
    if (now.outcome == FileRead::NotPermitted) {
        const std::optional<FileIdentity> identity = identityOf(m_shownPath);
        return identity && *identity == m_loadedIdentity;
    }
    return false;
}

// Saves the text to m_shownPath and returns true only when the helper has written it. The
// unsaved-edits question calls this directly, without logSave()'s check of the selector, and goes
// on to drop the text only on true.
bool LogViewController::saveShownFile()
{
    const auto guard = m_busy.begin();
    if (!m_program.editsFiles || !guard || m_shownPath.isEmpty())
        return false;
    if (!m_savable) {
        showStatus(tr("Not saved: this file cannot be written back unchanged."));
        return false;
    }
    // Checked before the password is asked for, and again after it: answering can take a while.
    if (!unchangedOnDisk()) {
        showStatus(changedOnDiskText());
        return false;
    }
    // The helper takes one message of at most kMaxFrame bytes (the path and the text); a larger
    // one would end it, and the save would fail without saying why.
    if (m_fileText.fileBytes(m_logEditor->document()->toRawText()).size()
            + m_shownPath.toUtf8().size() + 1024
        > qint64(auth::protocol::kMaxFrame)) {
        showStatus(tr("Not saved: the text is larger than 16 MB, too big to save here."));
        return false;
    }
    if (authorizationRef->acquireRight() != auth::Authorization::Success) {
        showStatus(QStringLiteral("Authorization failed."));
        return false;
    }
    if (!unchangedOnDisk()) {
        showStatus(changedOnDiskText());
        return false;
    }
    const QString path = m_shownPath;
    // toRawText() is used because toPlainText() turns no-break spaces into ordinary ones, which
    // would alter the file. loadForEditing() made its round-trip test on the same form.
    const QByteArray bytes = m_fileText.fileBytes(m_logEditor->document()->toRawText());
    statusProgress->start();
    auth::ToolOutput output;
    const auto status = authorizationRef->writeFile(path, bytes, output);
    auth::printToolOutput(output.text);
    statusProgress->stop();
    // Both are needed: the call itself must succeed and the tool must report exit status 0.
    const bool saved = status == auth::Authorization::Success && output.exitStatus == 0;
    if (saved) {
        // The helper put a new file in place: that one is what the next save compares with.
        m_loadedDigest = digestOf(bytes);
        // If the new file's identity cannot be read, an empty one is stored; the digest still
        // serves for as long as the user can read the file.
        m_loadedIdentity = identityOf(path).value_or(FileIdentity {});
        m_logEditor->document()->setModified(false);
    }
    // A refusal (a folder on the way that others may write, a file that is not root's) or a failed
    // write says why after the fixed words; the whole answer still goes to standard output.
    QString failure = QStringLiteral("Failure saving file.");
    // With helper output "checking\ndenied\n" the status becomes "Failure saving file. denied";
    // with no output the fixed words stand alone.
    const QString why = lastLineOf(output.text);
    if (!saved && !why.isEmpty())
        failure += QLatin1Char(' ') + why;
    showStatus(saved ? QStringLiteral("File successfully saved.") : failure);
    return saved;
}

// Runs `proceed` at once if nothing would be lost, otherwise asks and returns while the question
// is still open. Callers must therefore put everything that depends on the answer into the two
// functions and do nothing more after the call. `stay` may be empty.
void LogViewController::askBeforeDroppingEdits(std::function<void()> proceed,
                                               std::function<void()> stay)
{
    if (!hasUnsavedEdits()) {
        proceed();
        return;
    }
    // One question at a time; whatever asked while it is open keeps the text as it is.
    if (m_unsavedAlert) {
        if (stay)
            stay();
        return;
    }
    auto *alert
        = new QMessageBox(QMessageBox::Warning, m_program.mainTitle,
                          tr("Do you want to save the changes you made to \"%1\"?")
                              .arg(QFileInfo(m_shownPath).fileName()),
                          QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    alert->setObjectName(QStringLiteral("unsavedChangesAlert"));
    alert->setInformativeText(tr("Your changes are lost if you don't save them."));
    alert->setDefaultButton(QMessageBox::Save);
    // Escape then counts as Cancel, so dismissing the question keeps the edits.
    alert->setEscapeButton(QMessageBox::Cancel);
    alert->setWindowModality(Qt::WindowModal);
    m_unsavedAlert = alert;
    // With `this` as context the connection goes away with the controller, so the captured
    // functions do not run after it.
    connect(alert, &QMessageBox::finished, this,
            [this, alert, proceed = std::move(proceed), stay = std::move(stay)] {
                const QMessageBox::StandardButton choice
                    = alert->standardButton(alert->clickedButton());
                alert->deleteLater();
                // Cleared before the functions run: they may lead to a new question, which would
                // be turned away while this one still seemed open.
                m_unsavedAlert.clear();
                // Save goes on only if the save succeeded; after a refused password or a changed
                // file the text stays. Discard goes on without saving, and Cancel or no button at
                // all gives false.
                const bool go = choice == QMessageBox::Save ? saveShownFile()
                                                            : choice == QMessageBox::Discard;
                if (go)
                    proceed();
                else if (stay)
                    stay();
            });
    alert->open();
}

// Puts the selector back on the entry of the text in view. If two entries have the same path, the
// current one is kept if it matches, else the first is taken; if none matches, the selector stays
// where it is.
void LogViewController::selectShownEntry()
{
    if (m_shownPath.isEmpty() || m_selectorList.path(logSelector->currentIndex()) == m_shownPath)
        return;
    for (int i = 0; i < m_selectorList.count(); ++i) {
        if (m_selectorList.path(i) == m_shownPath) {
            logSelector->setCurrentIndex(i);
            return;
        }
    }
}

bool LogViewController::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        windowDidBecomeKey();
    return QMainWindow::event(event);
}

void LogViewController::windowDidBecomeKey()
{
    // Only the first activation loads; coming back to the window later leaves the text and the
    // scroll position alone.
    if (hasBeenOnScreen)
        return;
    logReload();
    hasBeenOnScreen = true;
}

void LogViewController::menuPreferences()
{
    store().synchronize();
    const QModelIndexList selected = dbTable->selectionModel()->selectedRows();
    // Remembers the selected row, since the list is read anew below. With none or several selected
    // it falls back to row 0.
    const int row = selected.size() == 1 ? selected.first().row() : 0;
    m_list.read(store());
    m_tableModel->reload();
    // The list just read may be shorter than before, so the remembered row is checked against it.
    if (row < m_list.count())
        dbTable->selectRow(row);
    // A window already open stays where the user put it.
    if (!m_preferencesWindow->isVisible())
        ui::WindowPlacement::placeBeside(m_preferencesWindow, this);
    m_preferencesWindow->show();
    m_preferencesWindow->raise();
    m_preferencesWindow->activateWindow();
}

void LogViewController::serverAdd()
{
    addServerDisplayName->clear();
    addServerPath->clear();
    addServerDisplayName->setFocus();
    addServerWindow->open();
}

void LogViewController::addServerOK()
{
    addServerWindow->hide();
    // Changes the list in memory only; it is stored when the preferences window closes. An empty
    // path is accepted and shows up at load time as an entry with no file set.
    m_list.append(addServerDisplayName->text(), addServerPath->text());
    m_tableModel->reload();
}

void LogViewController::addServerCancel()
{
    addServerWindow->hide();
}

void LogViewController::serverDelete()
{
    delServerWindow->open();
}

void LogViewController::delServerOK()
{
    const QModelIndexList selected = dbTable->selectionModel()->selectedRows();
    // Exactly one row must be selected; with none or several, nothing is removed.
    if (selected.size() != 1 || selected.first().row() < 0)
        return;
    const int row = selected.first().row();
    m_list.remove(row);
    m_tableModel->reload();
    const int rows = m_list.count();
    // Keeps a selection near the removed row. Of three rows, removing row 2 leaves two and selects
    // min(2, 1) = 1, the new last; removing row 0 selects row 0 again, now the entry that moved
    // up.
    if (rows > 0)
        dbTable->selectRow(std::min(row, rows - 1));
    delServerWindow->hide();
}

void LogViewController::delServerCancel()
{
    delServerWindow->hide();
}

// Stores the edited list first, then hands it to the selector and reloads, since the rows may now
// stand for other files. Unsaved edits still bring up the question through logReload().
void LogViewController::preferencesSaveSettings()
{
    m_list.write(store());
    store().synchronize();
    m_selectorList = m_list;
    rebuildSelector();
    logReload();
}

bool LogViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui->logFindText && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Shift held down makes the flag test true, which means backwards.
            findInView(key->modifiers() & Qt::ShiftModifier);
            // Returning true consumes the key, so the line edit and the window do not act on it as
            // well.
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            closeFindBar();
            return true;
        }
    }
    // The event is passed on after the settings are stored, so the window still closes.
    if (watched == m_preferencesWindow && event->type() == QEvent::Close)
        preferencesSaveSettings();
    return QMainWindow::eventFilter(watched, event);
}

// Runs from closeEvent() and again at aboutToQuit, which also covers a quit that did not go
// through closing the window.
void LogViewController::storeFrame()
{
    store().synchronize();
    ui::saveFrame(store(), FrameName, this);
    store().synchronize();
}

void LogViewController::closeEvent(QCloseEvent *event)
{
    if (m_busy.deferClose(event))
        return; // closes once the running load or save is over
    // After Discard the document is still marked as modified, so the close() below would ask the
    // same question again without this flag.
    if (!m_closeConfirmed && hasUnsavedEdits()) {
        // Keeps the window open while the question waits for its answer; the function passed below
        // closes it later. No `stay` is given, as keeping the edits needs no further step.
        event->ignore();
        askBeforeDroppingEdits([this] {
            m_closeConfirmed = true;
            close();
        });
        return;
    }
    QMainWindow::closeEvent(event);
    storeFrame();
    QCoreApplication::quit();
}

void LogViewController::applicationWillTerminate()
{
    storeFrame();
}

} // namespace veldry::viewer
