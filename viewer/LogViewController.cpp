#include "LogViewController.h"

#include "LogFileTableModel.h"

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
#include <QDialogButtonBox>
#include <QFile>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTextDocument>
#include <QToolBar>
#include <QVBoxLayout>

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

QPushButton *namedButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    return button;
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
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(program.mainTitle);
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
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(8, 8, 8, 6);

    auto *top = new QHBoxLayout;
    logSelector = new QComboBox(central);
    logSelector->setObjectName(QStringLiteral("logSelector"));
    logSelector->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    logSelector->setMinimumContentsLength(24);
    connect(logSelector, &QComboBox::activated, this, &LogViewController::logSelectorChanged);
    top->addWidget(logSelector);
    auto *reload = namedButton(tr("Reload"), QStringLiteral("logReloadButton"), central);
    connect(reload, &QPushButton::clicked, this, &LogViewController::logReload);
    top->addWidget(reload);
    if (m_program.editsFiles) {
        auto *save = namedButton(tr("Save"), QStringLiteral("logSaveButton"), central);
        connect(save, &QPushButton::clicked, this, &LogViewController::logSave);
        top->addWidget(save);
    }
    top->addStretch(1);
    layout->addLayout(top);

    if (m_program.editsFiles) {
        m_logEditor = new QPlainTextEdit(central);
        m_logEditor->setObjectName(QStringLiteral("logText"));
        m_logEditor->setLineWrapMode(QPlainTextEdit::NoWrap);
        m_logEditor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        layout->addWidget(m_logEditor, 1);
    } else {
        m_logView = new ui::ResultTextView(central);
        m_logView->setObjectName(QStringLiteral("logText"));
        layout->addWidget(m_logView, 1);
    }

    auto *status = new QHBoxLayout;
    statusProgress = new ui::Spinner(central);
    statusProgress->setObjectName(QStringLiteral("statusProgress"));
    status->addWidget(statusProgress);
    statusText = new QLabel(central);
    statusText->setObjectName(QStringLiteral("statusText"));
    statusText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status->addWidget(statusText, 1);
    // The windows of the suite that wait share one status row; nothing here can be stopped.
    auto *stop = namedButton(tr("Stop"), QStringLiteral("stopButton"), central);
    stop->hide();
    status->addWidget(stop);
    layout->addLayout(status);
    setCentralWidget(central);

    QMenu *file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("&Reload"), QKeySequence::Refresh, this, &LogViewController::logReload);
    if (m_program.editsFiles)
        file->addAction(tr("&Save"), QKeySequence::Save, this, &LogViewController::logSave);
    file->addSeparator();
    // Not every desktop binds a key to the standard preferences command.
    const QKeySequence prefsKey = QKeySequence(QKeySequence::Preferences).isEmpty()
        ? QKeySequence(tr("Ctrl+,"))
        : QKeySequence(QKeySequence::Preferences);
    QAction *prefs = file->addAction(tr("&Preferences..."), prefsKey, this,
                                     &LogViewController::menuPreferences);
    prefs->setMenuRole(QAction::PreferencesRole);
    file->addSeparator();
    file->addAction(tr("&Quit"), QKeySequence::Quit, qApp, &QCoreApplication::quit);
    resize(860, 600);
}

void LogViewController::buildPreferencesWindow()
{
    m_preferencesWindow = new QWidget(this, Qt::Window);
    m_preferencesWindow->setObjectName(QStringLiteral("preferencesWindow"));
    m_preferencesWindow->setWindowTitle(m_program.preferencesTitle);
    m_preferencesWindow->installEventFilter(this);
    auto *layout = new QVBoxLayout(m_preferencesWindow);

    dbTable = new QTableView(m_preferencesWindow);
    dbTable->setObjectName(QStringLiteral("dbTable"));
    m_tableModel = new LogFileTableModel(m_list, dbTable);
    dbTable->setModel(m_tableModel);
    dbTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    dbTable->verticalHeader()->hide();
    dbTable->horizontalHeader()->setStretchLastSection(true);
    dbTable->setColumnWidth(LogFileTableModel::DisplayNameColumn, 200);
    layout->addWidget(dbTable, 1);

    auto *buttons = new QHBoxLayout;
    auto *add = namedButton(tr("Add..."), QStringLiteral("serverAddButton"), m_preferencesWindow);
    connect(add, &QPushButton::clicked, this, &LogViewController::serverAdd);
    auto *del
        = namedButton(tr("Delete..."), QStringLiteral("serverDeleteButton"), m_preferencesWindow);
    connect(del, &QPushButton::clicked, this, &LogViewController::serverDelete);
    buttons->addWidget(add);
    buttons->addWidget(del);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    m_preferencesWindow->resize(620, 360);
}

void LogViewController::buildSheets()
{
    addServerWindow = new QDialog(m_preferencesWindow, Qt::Sheet);
    addServerWindow->setObjectName(QStringLiteral("addServerWindow"));
    addServerWindow->setWindowTitle(tr("Add File"));
    auto *form = new QFormLayout(addServerWindow);
    addServerDisplayName = new QLineEdit(addServerWindow);
    addServerDisplayName->setObjectName(QStringLiteral("addServerDisplayName"));
    addServerPath = new QLineEdit(addServerWindow);
    addServerPath->setObjectName(QStringLiteral("addServerPath"));
    addServerPath->setMinimumWidth(320);
    form->addRow(tr("Display Name:"), addServerDisplayName);
    form->addRow(tr("Path:"), addServerPath);
    auto *addButtons = new QDialogButtonBox(addServerWindow);
    QPushButton *addOK = addButtons->addButton(QDialogButtonBox::Ok);
    addOK->setObjectName(QStringLiteral("addServerOKButton"));
    QPushButton *addCancel = addButtons->addButton(QDialogButtonBox::Cancel);
    addCancel->setObjectName(QStringLiteral("addServerCancelButton"));
    connect(addOK, &QPushButton::clicked, this, &LogViewController::addServerOK);
    connect(addCancel, &QPushButton::clicked, this, &LogViewController::addServerCancel);
    form->addRow(addButtons);

    delServerWindow = new QDialog(m_preferencesWindow, Qt::Sheet);
    delServerWindow->setObjectName(QStringLiteral("delServerWindow"));
    delServerWindow->setWindowTitle(tr("Delete File"));
    auto *delLayout = new QVBoxLayout(delServerWindow);
    delLayout->addWidget(
        new QLabel(tr("Delete the selected entry from the list?"), delServerWindow));
    auto *delButtons = new QDialogButtonBox(delServerWindow);
    QPushButton *delOK = delButtons->addButton(tr("Delete"), QDialogButtonBox::AcceptRole);
    delOK->setObjectName(QStringLiteral("delServerOKButton"));
    delOK->setDefault(true);
    QPushButton *delCancel = delButtons->addButton(QDialogButtonBox::Cancel);
    delCancel->setObjectName(QStringLiteral("delServerCancelButton"));
    connect(delOK, &QPushButton::clicked, this, &LogViewController::delServerOK);
    connect(delCancel, &QPushButton::clicked, this, &LogViewController::delServerCancel);
    delLayout->addWidget(delButtons);
    // Escape and the window's close button cancel, as the Cancel buttons do.
    connect(addServerWindow, &QDialog::rejected, addServerWindow, &QDialog::hide);
    connect(delServerWindow, &QDialog::rejected, delServerWindow, &QDialog::hide);
}

void LogViewController::awakeFromNib()
{
    if (m_program.editsFiles)
        authorizationRef = std::make_unique<auth::Authorization>();
    prefs::PreferencesStore &prefs = store();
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
    // bytes that are not UTF-8, mixed line ends or a byte-order mark would come back changed.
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
