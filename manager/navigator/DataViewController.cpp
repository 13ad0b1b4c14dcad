/*
 * Drives the navigator window: a row chosen among servers, databases or tables loads what lies
 * below it, down to a page of rows, the field grid and the filter grid. selectionDidChange() takes
 * m_op's guard and enters this cascade at the level that changed; the server and database levels
 * refill the next list and then call the next level themselves. Paging, record editing and
 * structure changes are handed to m_paging, m_editor and m_structure. initWithServer() has to run
 * first. A close waits for a running operation and then saves the window frames once.
 */
#include "DataViewController.h"

#include "BlobPanel.h"
#include "BrowseListModel.h"
#include "FilterPanel.h"
#include "TableDropTarget.h"
#include "ui_RowStyleDataViewer.h"

#include "db/TableQueries.h"
#include "grid/GridView.h"
#include "grid/PageModel.h"
#include "grid/ResultGridModel.h"
#include "launch/AppLauncher.h"
#include "prefs/PreferencesStore.h"
#include "shell/ManagerContext.h"
#include "shell/PreferenceKeys.h"
#include "shell/ToolRegistry.h"
#include "ui/StatusLine.h"
#include "ui/WindowFrames.h"
#include "ui/WindowPlacement.h"

#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <utility>

namespace veldry::manager::navigator {

using namespace db; // the table statements of the database layer

namespace {

// The names under which the three frames are stored. restoreFrames() and windowWillClose() must
// use the same ones, and a changed name loses the position a user has stored.
const QString WindowFrame = QStringLiteral("VeldryNavigatorWindow");
const QString FilterFrame = QStringLiteral("VeldryNavigatorFilter");
const QString BlobFrame = QStringLiteral("VeldryNavigatorBLOB");
// Stands for the row range and the total while no table is loaded.
const QString Dash = QStringLiteral("-");

prefs::PreferencesStore &store()
{
    return ManagerContext::preferences();
}

// Menu texts carry "&" before their shortcut letter: "&Schema" has to compare equal to "Schema".
QString withoutMnemonics(QString text)
{
    return text.remove(u'&');
}

// "Create Table..." under "Schema" > "Manage Tables", or the action named after the command.
QAction *findCreateTableAction(const QList<QAction *> &actions, int depth)
{
    // Indexed by depth: path[0] is looked for in the menu bar, path[1] in its menu and path[2] in
    // the submenu.
    static const QStringList path { QStringLiteral("Schema"), QStringLiteral("Manage Tables"),
                                    QStringLiteral("Create Table...") };
    for (QAction *action : actions) {
        // The object name counts at each depth that is searched, the text only at depth 2.
        // Submenus are entered only along the path.
        if (action->objectName() == QLatin1String("menuCreateTable"))
            return action;
        const QString text = withoutMnemonics(action->text());
        if (depth == 2 && text == path[2])
            return action;
        if (depth < 2 && text == path[depth] && action->menu()) {
            // A submenu without the action does not end the search; the loop goes on with the next
            // one.
            if (QAction *found = findCreateTableAction(action->menu()->actions(), depth + 1))
                return found;
        }
    }
    return nullptr;
}

} // namespace

DataViewController::DataViewController(QWidget *parent)
    : QMainWindow(parent)
{
    // An accepted close deletes the controller, so a pointer to it must not be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
}

DataViewController::~DataViewController() = default;

// Builds the window once; a later call changes nothing and also returns true.
bool DataViewController::initWithServer(const QString &)
{
    if (ui)
        return true;
    ui = std::make_unique<Ui::RowStyleDataViewer>();
    ui->setupUi(this);
    setUpWindow();
    return true;
}

const RowPage &DataViewController::results() const
{
    return m_resultsModel->page();
}

const ResultGrid &DataViewController::fieldDefinitions() const
{
    return m_fieldsModel->grid();
}

const ResultGrid &DataViewController::filterSettings() const
{
    return m_filter->settings();
}

// --- frames -----------------------------------------------------------------------------------

void DataViewController::restoreFrames()
{
    ui::WindowPlacement::restoreFrame(store(), WindowFrame, this);
    ui::WindowPlacement::restoreFrame(store(), FilterFrame, m_filter);
    ui::WindowPlacement::restoreFrame(store(), BlobFrame, m_blob);
}


// --- selection cascade ------------------------------------------------------------------------

void DataViewController::selectionDidChange(Level level)
{
    // Done before any test, so the old range and total also go when the change is of no listed
    // level or another operation is running.
    showPagingTexts(Dash, Dash);
    if (level == Level::Other)
        return;
    // Held to the end of the function, so one guard covers the whole cascade. A change that comes
    // while another operation runs loads nothing.
    auto op = m_op.begin();
    if (!op)
        return;
    switch (level) {
    case Level::Server:
        serverLevelChanged();
        break;
    case Level::Database:
        databaseLevelChanged();
        break;
    case Level::Table:
        tableLevelChanged();
        break;
    case Level::Other:
        break;
    }
}

void DataViewController::serverLevelChanged()
{
    // A selected row is turned into a name through these dictionaries, so each must change
    // together with its list model. Without a server the list is empty.
    theDatabaseDictionary = selectedServer() ? reader().databases() : KeyedList();
    theTableDictionary.clear();
    theRowDictionary.clear();
    m_resultsModel->clear();
    m_fieldsModel->clearRows();
    // New lists drop their selection without a signal: run the level below as for a cleared one.
    m_databaseModel->setValues(theDatabaseDictionary);
    databaseLevelChanged();
    showPagingTexts(Dash, Dash);
}

void DataViewController::databaseLevelChanged()
{
    const QString database = selectedDatabase();
    // The test is for null, which selectedDatabase() gives when no row is selected; a text that is
    // merely empty still counts as a name.
    theTableDictionary = !database.isNull() ? reader().tables(database) : KeyedList();
    theRowDictionary.clear();
    m_resultsModel->clear();
    m_fieldsModel->clearRows();
    m_tableModel->setValues(theTableDictionary);
    // The list was just refilled and has no selection, so this takes the branch that clears the
    // table's data.
    tableLevelChanged();
    showPagingTexts(Dash, Dash);
    m_filter->setActive(false);
    // Another database hides the panel, and the button with it: a button left on would bring
    // the panel back at the next table.
    ui->viewFilterButton->setChecked(false);
    m_filter->hide();
}

// Loads all that is shown of the selected table, or clears it when there is none. Takes no guard
// itself: selectionDidChange(), menuRefresh() and filterClear() hold one when they get here.
void DataViewController::tableLevelChanged()
{
    m_paging.toFirstPage();
    const int p = pageSize();
    const QString database = selectedDatabase();
    const QString table = selectedTable();
    if (table.isNull()) {
        m_paging.forgetTable();
        theRowDictionary.clear();
        m_resultsModel->clear();
        m_fieldsModel->clearRows();
        showPagingTexts(Dash, Dash);
    } else {
        // Switched off before the reads: until setSettings() below, the panel still holds the
        // settings of the load before.
        m_filter->setActive(false);
        // The grids are filled once all five reads are done, so they are drawn once.
        theRowDictionary = reader().fieldNames(database, table);
        std::optional<RowPage> page;
        // The count comes before the page: how the table is paged depends on its size.
        const qlonglong total = m_paging.readNewTable(database, table, page);
        auto fields = reader().fieldGrid(database, table);
        auto filter = reader().filterGrid(database, table);
        m_paging.show(std::move(page));
        // A failed read gives an empty grid, not the rows of the table before. The titles are
        // passed back in so that the columns keep their headings.
        if (fields)
            m_fieldsModel->setGrid(std::move(*fields), m_fieldsModel->titles());
        else
            m_fieldsModel->clearRows();
        if (filter)
            m_filter->setSettings(std::move(*filter));
        else
            m_filter->clearRows();
        showPagingTexts(rangeText(0, p), QString::number(total));
        // Shows the panel again if its button is still on.
        viewFilter();
    }
    m_rowModel->setValues(theRowDictionary); // a new list has no selection
    blobUpdateFieldlist();
}

// --- readers ----------------------------------------------------------------------------------

DbOperation DataViewController::operation()
{
    return m_op.db();
}

ui::StatusLine DataViewController::statusLine()
{
    return m_op.status();
}

// Made anew for each use, so it works with the server selected at that moment.
TableReader DataViewController::reader()
{
    return TableReader(operation(), selectedServer());
}

// --- result grid and paging -------------------------------------------------------------------

void DataViewController::clearPagingTexts()
{
    showPagingTexts(Dash, Dash);
}

void DataViewController::showPagingTexts(const QString &range, const QString &total)
{
    ui->resultsRowsText->setText(range);
    ui->resultsTotalText->setText(total);
}

void DataViewController::loadSelectedTable() { m_paging.loadSelectedTable(); }

void DataViewController::navBegin() { m_paging.navBegin(); }

void DataViewController::navPrev() { m_paging.navPrev(); }

void DataViewController::navNext() { m_paging.navNext(); }

void DataViewController::navEnd() { m_paging.navEnd(); }

// --- record editing ---------------------------------------------------------------------------

bool DataViewController::isAddingRecord() const
{
    return m_editor.isAdding();
}

void DataViewController::addRecord() { m_editor.addRecord(); }

void DataViewController::addRecordSave() { m_editor.addRecordSave(); }

void DataViewController::addRecordCancel() { m_editor.addRecordCancel(); }

void DataViewController::delRecord() { m_editor.delRecord(); }

void DataViewController::delRecordCancel() { m_editor.delRecordCancel(); }

void DataViewController::delRecordDoDelete() { m_editor.delRecordDoDelete(); }


// --- filter panel -----------------------------------------------------------------------------

void DataViewController::viewFilter()
{
    // Showing and hiding both switch the filter off. The page on view is not read again here.
    m_filter->setActive(false);
    if (ui->viewFilterButton->isChecked()) {
        filterPinChanged();
        m_filter->present();
    } else {
        m_filter->hide();
    }
}

void DataViewController::filterPinChanged()
{
    m_filter->applyPin();
}

void DataViewController::filterApply()
{
    // A condition still being typed has to be in the settings before the page is read with them.
    m_filter->commitOpenEditor();
    // A page read now would replace the row being typed, as paging would.
    if (m_editor.isAdding())
        return;
    loadSelectedTable();
    // The first matching rows, not the place the grid had scrolled to before.
    ui->resultsList->showFirstRows();
}

// Clears by loading the table anew: tableLevelChanged() switches the filter off, goes to the first
// page and replaces the settings with fresh ones. Refused while a record is being added, as the
// reload would take the typed row away.
void DataViewController::filterClear()
{
    auto op = m_op.begin();
    if (!op || m_editor.isAdding())
        return;
    tableLevelChanged();
    ui->resultsList->showFirstRows();
}

// --- index creation and drops -------------------------------------------------------------------

void DataViewController::menuCreateIndex() { m_structure.menuCreateIndex(); }

void DataViewController::createIndexCreate() { m_structure.createIndexCreate(); }

void DataViewController::createIndexCancel() { m_structure.createIndexCancel(); }

void DataViewController::createIndexErrorDismiss() { m_structure.createIndexErrorDismiss(); }

void DataViewController::menuDropTable() { m_structure.menuDropTable(); }

void DataViewController::dropTableDoDrop() { m_structure.dropTableDoDrop(); }

void DataViewController::dropTableCancel() { m_structure.dropTableCancel(); }

void DataViewController::dropDBDoDrop() { m_structure.dropDBDoDrop(); }

void DataViewController::dropDBCancel() { m_structure.dropDBCancel(); }

// --- BLOB panel ---------------------------------------------------------------------------------

void DataViewController::viewBLOB()
{
    if (ui->viewBLOBButton->isChecked()) {
        m_blob->present();
        blobPinChanged();
        blobUpdateFieldlist();
    } else {
        m_blob->hide();
    }
}

void DataViewController::blobPinChanged()
{
    m_blob->applyPin();
}

// With no table selected the pop-up holds just its title. As showFields() also restores the
// placeholder, choosing another table or showing the panel again discards a pasted image.
void DataViewController::blobUpdateFieldlist()
{
    m_blob->showFields(selectedRow(ui->tableList) >= 0 ? theRowDictionary : QStringList());
}

void DataViewController::blobFieldSelected() { }

void DataViewController::blobDatatypeSelected() { }

void DataViewController::blobActionSelected()
{
    // Index 0 is the pop-up's title, so choosing it does nothing.
    if (m_blob->chosenAction() == BlobPanel::PasteAction)
        m_blob->pasteFromClipboard();
}

// --- commands and window handling -------------------------------------------------------------

void DataViewController::activateDoc()
{
    show();
    raise();
    activateWindow();
}

// Drops a half-typed new row, loads the servers again and runs the cascade from the top. The
// server stays chosen, but database and table have to be chosen again.
void DataViewController::menuRefresh()
{
    auto op = m_op.begin();
    if (!op)
        return;
    m_editor.dropNewRow();
    // Taken before loadServers(), whose reset drops the selection.
    const int selected = selectedRow(ui->serverList);
    store().flush();
    loadServers();
    // The reset dropped the selection; the row the user had chosen stays chosen if it exists.
    if (selected >= 0 && selected < m_servers.count()) {
        // Blocked so that restoring the row does not start a cascade of its own;
        // serverLevelChanged() below runs once in either case. The row is kept by position: row 2
        // stays row 2, and with just two servers left nothing is selected.
        const QSignalBlocker blocker(ui->serverList->selectionModel());
        ui->serverList->selectionModel()->setCurrentIndex(m_serverModel->index(selected),
                                                          QItemSelectionModel::ClearAndSelect);
    }
    serverLevelChanged();
}

void DataViewController::launchTool(const QString &controllerName)
{
    // The name must be one the registry knows; when opening fails, the status line shows it.
    if (!ToolRegistry::open(controllerName))
        statusLine().showText(QStringLiteral("Error Loading ") + controllerName);
}

void DataViewController::menuSQLConsole()
{
    launchTool(QStringLiteral("SQLConsoleController"));
}

void DataViewController::menuBackup()
{
    launchTool(QStringLiteral("DBBackupController"));
}

void DataViewController::menuCreate()
{
    launchTool(QStringLiteral("CreateTableController"));
}

// Opens the same tool as menuCreate().
void DataViewController::menuCreateTable()
{
    launchTool(QStringLiteral("CreateTableController"));
}

void DataViewController::menuCreateDB()
{
    launchTool(QStringLiteral("CreateDBController"));
}

void DataViewController::menuCreateUser()
{
    launchTool(QStringLiteral("CreateUserController"));
}

void DataViewController::menuViewLogs()
{
    // Starts a separate application, where the commands above open tools through the registry.
    launch::AppLauncher::instance().launch(QStringLiteral("Tollam Log Viewer"));
}

void DataViewController::windowDidBecomeKey()
{
    // The application routes the item to the navigator that is active; it only has to be on.
    if (auto *bar = qobject_cast<QMenuBar *>(menuWidget())) {
        // Searched at each activation, so no pointer to the action is kept that a rebuilt menu
        // could make stale.
        if (QAction *createTable = findCreateTableAction(bar->actions(), 0))
            createTable->setEnabled(true);
    }
}

void DataViewController::windowDidResignKey() { }

// Saves the three frames once: m_framesSaved turns a second call away. Without ui no window was
// built, so there is nothing to save.
void DataViewController::windowWillClose()
{
    if (!ui || m_framesSaved)
        return;
    m_framesSaved = true;
    ui::saveFrame(store(), WindowFrame, this);
    ui::saveFrame(store(), FilterFrame, m_filter);
    ui::saveFrame(store(), BlobFrame, m_blob);
    store().flush();
}

void DataViewController::closeEvent(QCloseEvent *event)
{
    // Closing deletes this object, which must not happen under an operation that still uses it.
    if (m_op.deferClose(event))
        return; // closes once the running operation is over
    // The frames are saved before the panels are hidden.
    windowWillClose();
    if (m_filter)
        m_filter->hide();
    if (m_blob)
        m_blob->hide();
    QMainWindow::closeEvent(event);
}

void DataViewController::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Comes for both gaining and losing activation; isActiveWindow() tells which.
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow())
            windowDidBecomeKey();
        else
            windowDidResignKey();
    }
}

// --- helpers ----------------------------------------------------------------------------------

void DataViewController::loadServers()
{
    // A slow keyring shows its wait (and Stop) in this window's status line.
    m_servers = ServerList::loadShared(statusLine());
    QStringList names;
    // Row i of the list is entry i of m_servers, which selectedServer() relies on.
    for (int i = 0; i < m_servers.count(); ++i)
        names.append(m_servers.entry(i).displayName);
    m_serverModel->setValues(names);
}

// A stored -5 gives 0, while 25 stays 25.
int DataViewController::pageSize() const
{
    // A negative size reads as 0, like any other size that gives no rows: empty pages.
    return std::max(0, store().integer(QString::fromLatin1(keys::ResultRows)));
}

// Gives a negative row when nothing is selected, which callers must test before using it as an
// index. The assertion works in debug builds only.
int DataViewController::selectedRow(const QAbstractItemView *view) const
{
    const int row = LevelBrowser::selectedRow(view);
    Q_ASSERT(row < view->model()->rowCount());
    return row;
}

std::optional<ServerEntry> DataViewController::selectedServer() const
{
    const int row = selectedRow(ui->serverList);
    if (row < 0)
        return std::nullopt;
    Q_ASSERT(row < m_servers.count());
    // The key is the row number as text: row 2 is looked up as "2".
    return m_servers.entryForKey(QString::number(row));
}

// Returns a null text when no row is selected; callers test isNull() for that.
QString DataViewController::selectedDatabase() const
{
    const int row = selectedRow(ui->databaseList);
    if (row < 0)
        return QString();
    Q_ASSERT(row < theDatabaseDictionary.size());
    return theDatabaseDictionary.value(row);
}

QString DataViewController::selectedTable() const
{
    const int row = selectedRow(ui->tableList);
    if (row < 0)
        return QString();
    Q_ASSERT(row < theTableDictionary.size());
    return theTableDictionary.value(row);
}

// True only with a row chosen at all three levels.
bool DataViewController::hasTableSelected() const
{
    return selectedServer() && !selectedDatabase().isNull() && !selectedTable().isNull();
}

// Blocking the signals keeps the selection cascade from starting. The view misses the change for
// the same reason, so it has to be told to repaint.
void DataViewController::clearSelection(QAbstractItemView *view)
{
    const QSignalBlocker blocker(view->selectionModel());
    view->clearSelection();
    view->viewport()->update();
}

} // namespace veldry::manager::navigator
