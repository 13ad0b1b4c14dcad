#include "LogViewController.h"

#include "LogFileTableModel.h"
#include "ui_AddLogFileSheet.h"
#include "ui_DeleteLogFileSheet.h"
#include "ui_LogViewer.h"
#include "ui_LogViewerPreferences.h"

#include "auth/Authorization.h"
#include "prefs/PreferencesStore.h"
#include "ui/BlockingCall.h"
#include "ui/ResultTextView.h"
#include "ui/Spinner.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFontDatabase>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTextDocument>

namespace veldry::viewer {

namespace {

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

QVariantMap builtInDefaults(const LogViewProgram &program)
{
    QVariantMap names, paths;
    for (int i = 0; i < program.builtInEntries.size(); ++i) {
        names.insert(QString::number(i), program.builtInEntries[i].displayName);
        paths.insert(QString::number(i), program.builtInEntries[i].path);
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
{
    buildMainWindow();
    buildPreferencesWindow();
    buildSheets();
}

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
    connect(logSelector, &QComboBox::activated, this, &LogViewController::logSelectorChanged);
    connect(m_ui->logReloadButton, &QPushButton::clicked, this, &LogViewController::logReload);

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
        m_logView = new ui::ResultTextView(m_ui->centralWidget);
        m_logView->setObjectName(QStringLiteral("logText"));
        m_ui->logTextLayout->addWidget(m_logView);
        delete m_ui->logSaveButton;
        m_ui->logSaveButton = nullptr;
        m_ui->actionSave->setVisible(false);
    }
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
    connect(m_ui->actionQuit, &QAction::triggered, qApp, &QCoreApplication::quit);
}

void LogViewController::buildPreferencesWindow()
{
    m_preferencesWindow = new QWidget(this, Qt::Window);
    m_prefsUi->setupUi(m_preferencesWindow);
    m_preferencesWindow->setObjectName(QStringLiteral("preferencesWindow"));
    m_preferencesWindow->setWindowTitle(m_program.preferencesTitle);
    m_preferencesWindow->installEventFilter(this);
    dbTable = m_prefsUi->dbTable;
    m_tableModel = new LogFileTableModel(m_list, dbTable);
    dbTable->setModel(m_tableModel);
    connect(m_prefsUi->serverAddButton, &QPushButton::clicked, this, &LogViewController::serverAdd);
    connect(m_prefsUi->serverDeleteButton, &QPushButton::clicked, this,
            &LogViewController::serverDelete);
}

void LogViewController::buildSheets()
{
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

void LogViewController::awakeFromNib()
{
    if (m_program.editsFiles)
        authorizationRef = std::make_unique<auth::Authorization>();
    prefs::PreferencesStore &prefs = store();
    m_readProblem = PreferencesReadProblem::of(prefs);
    prefs.synchronize();
    prefs.registerDefaults(builtInDefaults(m_program));
    prefs.synchronize();
    m_list.read(prefs);
    m_selectorList = m_list;
    m_tableModel->reload();
    dbTable->selectRow(0);
    hasBeenOnScreen = false;
    rebuildSelector();
    showStatus(QStringLiteral("Loading..."));
    prefs.restoreFrame(FrameName, this);
    connect(qApp, &QCoreApplication::aboutToQuit, this,
            &LogViewController::applicationWillTerminate, Qt::UniqueConnection);
    show();
    raise();
    activateWindow();
    logReload();
}

void LogViewController::rebuildSelector()
{
    logSelector->clear();
    for (int i = 0; i < m_selectorList.count(); ++i)
        logSelector->addItem(m_selectorList.displayName(i));
}

void LogViewController::showStatus(const QString &text)
{
    statusText->setText(text);
    statusText->repaint();
}

void LogViewController::logReload()
{
    // A save waits for the password and for the helper while events run; the first activation
    // of the window could otherwise load another file under it.
    ui::BusyGuard guard(m_busy);
    if (!guard)
        return;
    statusProgress->start();
    showStatus(loadingText());
    const QString path = m_selectorList.path(logSelector->currentIndex());
    const bool loaded
        = !path.isEmpty() && (m_program.editsFiles ? loadForEditing(path) : loadForViewing(path));
    if (!loaded)
        showStatus(openErrorText());
    statusProgress->stop();
}

bool LogViewController::loadForViewing(const QString &path)
{
    if (!m_logView->showFile(path))
        return false;
    m_shownPath = path;
    m_logView->repaint();
    showStatus(idleText());
    return true;
}

bool LogViewController::loadForEditing(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    m_fileText = EditableFileText::fromFileBytes(bytes);
    m_logEditor->setPlainText(m_fileText.text());
    m_shownPath = path;
    // What the editor would write back for the untouched text decides whether it may save at all:
    // bytes that are not UTF-8, mixed line ends or a U+2029 would come back changed.
    m_savable = m_fileText.fileBytes(m_logEditor->document()->toRawText()) == bytes;
    m_logEditor->setReadOnly(!m_savable);
    m_logEditor->repaint();
    showStatus(m_savable ? idleText()
                         : tr("Read only: this file is not UTF-8 text with one kind of line end, "
                              "so it could not be saved unchanged."));
    return true;
}

void LogViewController::logSelectorChanged()
{
    logReload();
}

void LogViewController::logClearFile() { }

void LogViewController::logSave()
{
    ui::BusyGuard guard(m_busy);
    if (!m_program.editsFiles || !guard)
        return;
    const QString path = m_selectorList.path(logSelector->currentIndex());
    // After a failed load the view still holds the previous file's text: saving it under the
    // selected entry would write one configuration file over another.
    if (path.isEmpty() || path != m_shownPath) {
        showStatus(tr("Not saved: the text shown is not the file of the selected entry."));
        return;
    }
    if (!m_savable) {
        showStatus(tr("Not saved: this file cannot be written back unchanged."));
        return;
    }
    if (authorizationRef->acquireRight() != auth::Authorization::Success) {
        showStatus(QStringLiteral("Authorization failed."));
        return;
    }
    const QByteArray bytes = m_fileText.fileBytes(m_logEditor->document()->toRawText());
    statusProgress->start();
    auth::ToolOutput output;
    const auto status = authorizationRef->writeFile(path, bytes, output);
    auth::printToolOutput(output.text);
    statusProgress->stop();
    const bool saved = status == auth::Authorization::Success && output.exitStatus == 0;
    showStatus(saved ? QStringLiteral("File successfully saved.")
                     : QStringLiteral("Failure saving file."));
}

bool LogViewController::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        windowDidBecomeKey();
    return QMainWindow::event(event);
}

void LogViewController::windowDidBecomeKey()
{
    if (hasBeenOnScreen)
        return;
    logReload();
    hasBeenOnScreen = true;
}

void LogViewController::menuPreferences()
{
    store().synchronize();
    const QModelIndexList selected = dbTable->selectionModel()->selectedRows();
    const int row = selected.size() == 1 ? selected.first().row() : 0;
    m_list.read(store());
    m_tableModel->reload();
    if (row < m_list.count())
        dbTable->selectRow(row);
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
    if (selected.size() != 1 || selected.first().row() < 0)
        return;
    const int row = selected.first().row();
    m_list.remove(row);
    m_tableModel->reload();
    const int rows = m_list.count();
    if (rows > 0)
        dbTable->selectRow(std::min(row, rows - 1));
    delServerWindow->hide();
}

void LogViewController::delServerCancel()
{
    delServerWindow->hide();
}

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
    if (watched == m_preferencesWindow && event->type() == QEvent::Close)
        preferencesSaveSettings();
    return QMainWindow::eventFilter(watched, event);
}

void LogViewController::storeFrame()
{
    store().synchronize();
    store().saveFrame(FrameName, this);
    store().synchronize();
}

void LogViewController::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    storeFrame();
    QCoreApplication::quit();
}

void LogViewController::applicationWillTerminate()
{
    storeFrame();
}

} // namespace veldry::viewer
