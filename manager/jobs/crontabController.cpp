/*
 * Edits the user's crontab in a window by running the crontab command. A reading fills m_model and
 * m_readText, the grids and the two text fields show the model, and a save writes the model to a
 * temporary file that the command installs. m_read and m_readText join the two ends: a save goes
 * ahead when the last reading succeeded and a fresh one gives the same bytes. Loading, saving and
 * deleting hold m_op's guard while they run, and the add and delete buttons do nothing while it is
 * busy. initWithServer() has to run before the editing slots, as it creates the widgets and grid
 * models they use.
 */
#include "crontabController.h"
#include "ui_Crontab.h"

#include "CrontabGridModel.h"
#include "ToolProcess.h"

#include "files/Files.h"
#include "prefs/SystemPaths.h"
#include "shell/ManagerContext.h"
#include "ui/StatusLine.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace veldry::manager::jobs {

namespace {

// Least widths in pixels for entry columns 0 to 6. initWithServer() takes the larger of this and
// the header's own need: a title needing 52 in column 1 gives 52, not 40.
constexpr int EntryColumnWidths[] = { 35, 40, 40, 40, 40, 70, 265 };
constexpr int RowHeight = 20;

// An exclusive, owner-only file from the crontab name pattern, holding `content`. Returns its path,
// or an empty text and the reason.
QString writeTemporaryCrontab(const QByteArray &content, QString *error)
{
    // The caller owns the file: menuSave() removes it once the command has ended.
    return files::writeTemporary(userToolPath(prefs::SystemPath::TempDir),
                                 QStringLiteral("cron.XXXXXX"), content, error);
}

} // namespace

// Leaves the window empty. Until initWithServer() has run m_ui is null, which activateDoc() allows
// for.
crontabController::crontabController(QWidget *parent)
    : QMainWindow(parent)
{ }

// Defined here because the header only declares Ui::Crontab, and m_ui can be destroyed only where
// that type is complete.
crontabController::~crontabController() = default;

// Builds the window once, then reads the crontab. A later call returns true at once, so the
// buttons are not connected twice and unsaved edits are not read over.
bool crontabController::initWithServer(const QString &)
{
    if (m_ui)
        return true;
    m_ui = std::make_unique<Ui::Crontab>();
    m_ui->setupUi(this);

    // Both grids work over the one m_model. Code here that changes the model directly has to call
    // reload() on the grid concerned afterwards.
    m_entries = new CrontabGridModel(m_model, CrontabGridModel::Grid::Entries, this);
    m_variables = new CrontabGridModel(m_model, CrontabGridModel::Grid::Variables, this);
    m_ui->entryList->setModel(m_entries);
    m_ui->variablesList->setModel(m_variables);
    for (QTableView *view : { m_ui->entryList, m_ui->variablesList }) {
        // The vertical header still governs row heights after it is hidden: Fixed holds the rows
        // at the default section size set next.
        view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view->verticalHeader()->setDefaultSectionSize(RowHeight);
        view->verticalHeader()->hide();
        view->horizontalHeader()->setHighlightSections(false);
        // A single click is left out, so a row can be selected for deletion without opening an
        // editor.
        view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                              | QAbstractItemView::AnyKeyPressed);
    }
    // The documented widths, or the header title's own when this desktop's font needs more.
    QHeaderView *header = m_ui->entryList->horizontalHeader();
    // Has to follow setModel(): without a model the header has no sections to measure or size.
    for (int c = 0; c < int(std::size(EntryColumnWidths)); ++c)
        m_ui->entryList->setColumnWidth(c,
                                        std::max(EntryColumnWidths[c], header->sectionSizeHint(c)));
    m_ui->entryList->horizontalHeader()->setStretchLastSection(true);
    m_ui->variablesList->setColumnWidth(0, 120);
    m_ui->variablesList->horizontalHeader()->setStretchLastSection(true);

    for (CrontabGridModel *grid : { m_entries, m_variables })
        connect(grid, &CrontabGridModel::lineBreakRefused, this, [this] {
            m_op.status().showText(
                tr("A crontab value cannot hold a line break; the cell keeps its value."));
        });
    // A value is written back as read unless it was changed: the field must hold it whole.
    for (QLineEdit *field : { m_ui->mailtoText, m_ui->shellText })
        field->setMaxLength(std::numeric_limits<int>::max());

    connect(m_ui->addEntryButton, &QPushButton::clicked, this, &crontabController::addEntry);
    connect(m_ui->delEntryButton, &QPushButton::clicked, this, &crontabController::delEntry);
    connect(m_ui->addVariableButton, &QPushButton::clicked, this, &crontabController::addVariable);
    connect(m_ui->delVariableButton, &QPushButton::clicked, this, &crontabController::delVariable);
    connect(m_ui->refreshButton, &QPushButton::clicked, this, &crontabController::menuRefresh);
    connect(m_ui->saveButton, &QPushButton::clicked, this, &crontabController::menuSave);
    connect(m_ui->deleteButton, &QPushButton::clicked, this, &crontabController::menuDelete);

    QMenu *menu = menuBar()->addMenu(tr("&Crontab"));
    menu->setObjectName(QStringLiteral("menuCrontab_"));
    menu->addAction(tr("&Save and Activate"), QKeySequence::Save, this,
                    &crontabController::menuSave);
    menu->addAction(tr("&Refresh"), QKeySequence::Refresh, this, &crontabController::menuRefresh);
    menu->addSeparator();
    menu->addAction(tr("&Delete Crontab…"), this, &crontabController::menuDelete);

    buildDeleteSheet();
    // The tool's path may have been set in the preferences since the program started.
    ManagerContext::preferences().synchronize();
    // Shown before the reading, so that the wait for the command and its Stop have a visible
    // window.
    show();
    raise();
    loadCrontab();
    // Also true when the crontab could not be read: that shows in the status line and in
    // crontabRead().
    return true;
}

// Builds the question once; menuDelete() opens the same dialog each time. The button box is not
// connected to the dialog, so a click hides it through delCTCancel() or delCTDelete().
void crontabController::buildDeleteSheet()
{
    m_delCTWindow = new QDialog(this, Qt::Sheet);
    m_delCTWindow->setObjectName(QStringLiteral("_delCTWindow"));
    m_delCTWindow->setWindowTitle(tr("Delete Crontab"));
    auto *layout = new QVBoxLayout(m_delCTWindow);
    auto *text = new QLabel(tr("Delete your crontab?\n\nEvery entry and variable of it is removed, "
                               "including the lines this window does not show. This cannot be "
                               "undone."),
                            m_delCTWindow);
    text->setObjectName(QStringLiteral("delCTText"));
    text->setWordWrap(true);
    layout->addWidget(text);
    auto *buttons = new QDialogButtonBox(m_delCTWindow);
    QPushButton *cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("delCTCancelButton"));
    // Return cancels. Delete gives up auto-default below, or it would become the default button as
    // soon as it had the focus.
    cancel->setDefault(true);
    QPushButton *remove = buttons->addButton(tr("Delete"), QDialogButtonBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("delCTDeleteButton"));
    remove->setAutoDefault(false);
    layout->addWidget(buttons);
    connect(cancel, &QPushButton::clicked, this, &crontabController::delCTCancel);
    connect(remove, &QPushButton::clicked, this, &crontabController::delCTDelete);
    // Escape and the window's close box cancel.
    connect(m_delCTWindow, &QDialog::rejected, m_delCTWindow, &QDialog::hide);
}

void crontabController::activateDoc()
{
    show();
    raise();
    activateWindow();
    // Redisplay only: reading again here would throw away unsaved edits.
    if (m_ui) {
        m_ui->entryList->viewport()->update();
        m_ui->variablesList->viewport()->update();
    }
}

// Carries the model to the widgets, one way. Text typed into the MAILTO and SHELL fields reaches
// the model in menuSave(), so calling this earlier discards it.
void crontabController::showModel()
{
    m_entries->reload();
    m_variables->reload();
    m_ui->mailtoText->setText(m_model.mailto);
    m_ui->shellText->setText(m_model.shell);
    // Zero clears the note of an earlier reading, one takes the singular text, and a count such as
    // 3 fills %1 in the plural.
    const int kept = m_model.keptLineCount();
    m_ui->keptLinesNote->setText(
        kept == 0 ? QString()
            : kept == 1
            ? tr("1 line of the crontab (a comment or a special schedule) is not shown; saving "
                 "keeps it as it is.")
            : tr("%1 lines of the crontab (comments, special schedules) are not shown; saving "
                 "keeps them as they are.")
                  .arg(kept));
}

// Runs the command and blocks until it ends or is stopped, so callers hold m_op's guard. Both
// streams are captured: the reading needs the output, and saysNoCrontab() and failureText() need
// the error output.
ToolRun crontabController::runCrontab(const QStringList &arguments)
{
    const ui::StatusLine status = m_op.status();
    return runTool(userToolPath(prefs::SystemPath::Crontab), arguments,
                   QProcessEnvironment::systemEnvironment(), Capture::Both, status.stopControl({}));
}

// Decides between "nothing there" and "not readable". The user name after the prefix is not
// compared. delCTDelete() uses it too, to count a crontab already gone as deleted.
bool crontabController::saysNoCrontab(const ToolRun &run)
{
    // Debian's cron says so with status 1. Anything else is a failure to read, and a crontab not
    // read must not be replaced by what the grids hold.
    return run.started && !run.stopped && run.normalExit && run.exitStatus == 1
        && run.errorOutput.startsWith("no crontab for ");
}

// For a run that did not succeed. The order matters: a program that did not start has no output or
// status to report, and a stopped one was ended on request, so it must not be called a crash. The
// tool's own words come before the bare facts; with blank error output and status 2 the text is
// "exit status 2".
QString crontabController::failureText(const ToolRun &run)
{
    if (!run.started)
        return run.startError;
    if (run.stopped)
        return tr("stopped");
    const QString text = QString::fromLocal8Bit(run.errorOutput).trimmed();
    if (!text.isEmpty())
        return text;
    if (!run.normalExit)
        return tr("the command crashed");
    return tr("exit status %1").arg(run.exitStatus);
}

// Takes the guard that readCrontab() leaves to its callers; menuSave() and delCTDelete() call
// readCrontab() under the guard they already hold. While another operation runs, nothing is read.
void crontabController::loadCrontab()
{
    const auto guard = m_op.begin();
    if (guard)
        readCrontab();
}

// Leaves the model and m_readText alone, so menuSave() can compare before anything is replaced.
// *error is set only together with nullopt.
std::optional<QByteArray> crontabController::crontabInForce(QString *error)
{
    const ToolRun run = runCrontab({ QStringLiteral("-l") });
    if (run.succeeded())
        return run.output;
    // No crontab gives the same empty bytes at each reading, so the first save of a user without
    // one passes the comparison in menuSave().
    if (saysNoCrontab(run))
        return QByteArray();
    *error = failureText(run);
    return std::nullopt;
}

// After a failure the model is filled from empty bytes, and the window looks as it does for an
// empty crontab. m_read is what tells the two apart and keeps menuSave() from installing that
// emptiness over the real crontab.
void crontabController::readCrontab()
{
    QString error;
    const std::optional<QByteArray> text = crontabInForce(&error);
    m_read = text.has_value();
    m_readText = text.value_or(QByteArray());
    m_model.read(m_readText);
    if (!m_read)
        m_op.status().showText(tr("Crontab not read: ") + error);
    showModel();
}

// Ends the edit in the current cell as the view itself would: the delegate writes the value to the
// model, then the editor is closed. Without a current cell or an open editor nothing happens.
void crontabController::commitOpenEditor(QTableView *view)
{
    // The grids open no persistent editors: a widget on the current cell is an edit under way.
    const QModelIndex index = view->currentIndex();
    QWidget *editor = view->indexWidget(index);
    QAbstractItemDelegate *delegate = view->itemDelegateForIndex(index);
    if (!editor || !delegate)
        return;
    emit delegate->commitData(editor);
    // Closing moves the focus away from the editor; the delegate would take that for another
    // end of the edit and commit a second time once the editor is gone.
    editor->removeEventFilter(delegate);
    // NoHint closes the editor without opening one on a neighbouring cell.
    emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

// Covers both grids, since the edit under way may be in the grid that the pressed button does not
// concern.
void crontabController::commitOpenEditors()
{
    commitOpenEditor(m_ui->entryList);
    commitOpenEditor(m_ui->variablesList);
}

// Adds a row to the model alone; the crontab in force changes at the next save.
void crontabController::addEntry()
{
    if (m_op.busy())
        return;
    commitOpenEditors();
    m_model.addEntry();
    m_entries->reload();
    // The new entry is the last: with three entries before, entryCount() is now 4 and row 3 is
    // selected. The reload comes first because the view can select only rows its model already
    // reports.
    m_ui->entryList->selectRow(m_model.entryCount() - 1);
}

void crontabController::addVariable()
{
    if (m_op.busy())
        return;
    commitOpenEditors();
    m_model.addVariable();
    m_variables->reload();
    m_ui->variablesList->selectRow(m_model.variableCount() - 1);
}

namespace {
// The row to delete, or -1 when nothing is selected. selectedRows() lists rows selected across all
// their columns, so a single selected cell is found by the second look. Of several selected rows
// the first listed is used, and one press deletes one row.
int selectedRow(const QTableView *view)
{
    const QModelIndexList rows = view->selectionModel()->selectedRows();
    if (!rows.isEmpty())
        return rows.first().row();
    const QModelIndexList cells = view->selectionModel()->selectedIndexes();
    return cells.isEmpty() ? -1 : cells.first().row();
}
} // namespace

void crontabController::delEntry()
{
    if (m_op.busy())
        return;
    // Committed first: the reload after the renumbering closes every editor and drops what it
    // holds.
    commitOpenEditors();
    const int row = selectedRow(m_ui->entryList);
    if (row < 0)
        return;
    m_model.removeEntry(row);
    m_entries->reload();
}

// Keeps the order of delEntry(): commit, find the row, remove, reload. With no row selected the
// committed text still stays in the model.
void crontabController::delVariable()
{
    if (m_op.busy())
        return;
    commitOpenEditors();
    const int row = selectedRow(m_ui->variablesList);
    if (row < 0)
        return;
    m_model.removeVariable(row);
    m_variables->reload();
}

// Replaces unsaved edits without asking. It is also the way back to saving after a failed reading.
void crontabController::menuRefresh()
{
    loadCrontab();
}

// The order carries the protection: first it is shown that the crontab in force is the one read,
// then the model is checked, and only then is a file written and installed. A refused check
// returns before the file exists, so the edits and the crontab in force stay as they were.
void crontabController::menuSave()
{
    const auto guard = m_op.begin();
    if (!guard)
        return;
    commitOpenEditors();
    ui::StatusLine status = m_op.status();
    if (!m_read) {
        status.showText(tr("Crontab not saved: it could not be read, and saving would replace it. "
                           "Refresh to read it again."));
        return;
    }
    status.showText(QStringLiteral("Saving new Crontab...."));
    // What another program (crontab -e, a package) put in since the reading would be lost.
    QString error;
    const std::optional<QByteArray> now = crontabInForce(&error);
    if (!now) {
        status.showText(tr("Crontab not saved: it could not be read again: ") + error);
        return;
    }
    // Compares raw bytes, so even a changed comment or blank counts as a change.
    if (*now != m_readText) {
        status.showText(tr("Crontab not saved: another program changed it since it was read. "
                           "Refresh to read it again."));
        return;
    }
    // Must come before the checks and write() below, which look at the model and not at the
    // fields.
    m_model.mailto = m_ui->mailtoText->text();
    m_model.shell = m_ui->shellText->text();
    if (m_model.holdsLineBreak()) {
        status.showText(tr("Crontab not saved: MAILTO and SHELL cannot hold a line break."));
        return;
    }
    // The result is a row from 0 and negative for none, so 0 is a real finding. Row 2 is reported
    // as entry 3.
    if (const int row = m_model.firstMisreadEntry(); row >= 0) {
        status.showText(tr("Crontab not saved: entry %1 would not read back as five time fields "
                           "and a command (a time field holds a blank, is empty or is no time "
                           "field).")
                            .arg(row + 1));
        return;
    }
    if (const int row = m_model.firstMisreadVariable(); row >= 0) {
        status.showText(
            tr("Crontab not saved: the name of variable %1 is empty or holds a blank or \"=\".")
                .arg(row + 1));
        return;
    }
    if (!m_model.fitsEncoding()) {
        status.showText(tr("Crontab not saved: it is written in Latin-1, which has no place for "
                           "some of the characters typed."));
        return;
    }
    if (m_model.writesUnreadableBytes()) {
        status.showText(tr("Crontab not saved: it holds \"\\r\", which crontab -l also prints "
                           "for a carriage return, so the bytes in force cannot be known and "
                           "saving could change them. Delete that line here, or edit it with "
                           "crontab -e."));
        return;
    }
    // An empty path means that no file was made, so there is nothing to remove on that way out.
    const QString file = writeTemporaryCrontab(m_model.write(), &error);
    if (file.isEmpty()) {
        status.showText(tr("Crontab not saved: ") + error);
        return;
    }
    status.showText(QStringLiteral("Activating new Crontab...."));
    status.startSpinner();
    // Given a file name, crontab replaces the user's whole crontab with its content, which is why
    // write() must also give the lines the grids do not show.
    const ToolRun run = runCrontab({ file });
    status.stopSpinner();
    // Removed before the result is looked at, so that success and failure both pass here.
    QFile::remove(file);
    if (!run.succeeded()) {
        // The crontab in force is still the one read: the edits stay, to be corrected.
        status.showText(QStringLiteral("Crontab not activated: ") + failureText(run));
        return;
    }
    // Reading back makes m_readText the bytes now in force. With the old ones kept, the next save
    // would take this one for another program's change.
    readCrontab();
    if (m_read)
        status.showText(QStringLiteral("Crontab saved and activated."));
}

// open() returns at once; the deletion happens in delCTDelete() if the user confirms.
void crontabController::menuDelete()
{
    if (m_op.busy())
        return;
    m_delCTWindow->open();
}

void crontabController::delCTCancel()
{
    m_delCTWindow->hide();
}

// Needs no successful reading, unlike a save, since nothing is written from the model. If another
// operation holds the window, the question stays open.
void crontabController::delCTDelete()
{
    const auto guard = m_op.begin();
    if (!guard)
        return;
    ui::StatusLine status = m_op.status();
    status.showText(QStringLiteral("Deleting Crontab...."));
    status.startSpinner();
    const ToolRun run = runCrontab({ QStringLiteral("-r") });
    status.stopSpinner();
    // Hidden whatever the outcome: the result is told in the status line of the window behind it.
    m_delCTWindow->hide();
    if (!run.succeeded() && !saysNoCrontab(run)) {
        status.showText(tr("Crontab not deleted: ") + failureText(run));
        return;
    }
    // Empties the grids and sets m_readText to match, so that a new crontab can be typed and saved
    // at once.
    readCrontab();
    if (m_read)
        status.showText(QStringLiteral("Crontab deleted."));
}

} // namespace veldry::manager::jobs
