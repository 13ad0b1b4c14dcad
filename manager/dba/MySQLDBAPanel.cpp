/*
 * Runs a browser of servers, databases, tables and columns in which a choice on one level reads
 * the next level from the server and fills a view in the results window. initWithServer has to
 * come first, because it creates the widgets, models and parts that the other methods dereference.
 * A selection then goes through selectionDidChange to the handler of its level, which gets its
 * lists from the query operations and picks the view to show. All levels share m_op, which is busy
 * while the server is awaited and makes selectionDidChange ignore what arrives meanwhile. Changes
 * go through runChange, and the reload methods then bring a level up to date while keeping the
 * chosen entry.
 */
#include "MySQLDBAPanel.h"

#include "DbaColumnActions.h"
#include "DbaInfoViews.h"
#include "DbaReplicationView.h"
#include "DbaTableActions.h"
#include "LevelListModel.h"
#include "ui_DBAPanel.h"

#include "db/Catalogue.h"
#include "db/FieldGrid.h"
#include "db/Statements.h"
#include "db/TableFields.h"
#include "db/TableQueries.h"
#include "db/VersionedChange.h"
#include "grid/ResultGridModel.h"
#include "mysql/StoredResult.h"
#include "prefs/PreferencesStore.h"
#include "privileges/PrivConPanel.h"
#include "shell/ManagerContext.h"
#include "ui/WindowFrames.h"
#include "ui/WindowPlacement.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QPushButton>
#include <QStackedWidget>

// Resources of a static library are registered by hand, from the global namespace.
static void initDbaResources()
{
    Q_INIT_RESOURCE(dba);
}

namespace veldry::manager::dba {

namespace {

// The two keys under which the window frames are stored. With another key the frames saved so far
// would no longer be found.
const QString PanelFrame = QStringLiteral("MySQLDBAResultsPanel");
const QString ResultsFrame = QStringLiteral("MySQLDBAResultsWindow");

prefs::PreferencesStore &store()
{
    return ManagerContext::preferences();
}

// An empty list and no list mean different things here: a database without tables still gives its
// two information entries, while a failed read gives an empty level.
KeyedList withInfoEntries(const QStringList &info, const std::optional<KeyedList> &entries)
{
    // The information entries belong to a level the server answered; a failed read gives none.
    if (!entries)
        return {};
    // The information entries take the first rows, so real entry n sits at info.size() + n. The
    // row tests against DatabaseInfoRows, TableInfoRows and ColumnInfoRows depend on this order.
    return info + *entries;
}

} // namespace

MySQLDBAPanel::MySQLDBAPanel(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    // An accepted close event deletes the panel, so it has to be created on the heap and pointers
    // to it end with the window.
    setAttribute(Qt::WA_DeleteOnClose);
}

// Defined here because the unique_ptr members point to types that the header only declares; their
// deleters need the full types included above.
MySQLDBAPanel::~MySQLDBAPanel() = default;

bool MySQLDBAPanel::initWithServer(const QString &)
{
    // A second call keeps the window, its models and its selection as they are and still reports
    // success.
    if (ui)
        return true;
    initDbaResources();
    ui = std::make_unique<Ui::DBAPanel>();
    ui->setupUi(this);
    m_status = ui::StatusLine(ui->statusText, ui->statusProgress, ui->stopButton);
    m_op.useStatusLine(m_status);
    // With the Ignored policy the width of the text does not count in the layout, so a long server
    // message cannot push the panel wider.
    ui->statusText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QSizePolicy stopPolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The hidden button keeps its place in the layout, so the status text does not jump when the
    // button comes and goes.
    stopPolicy.setRetainSizeWhenHidden(true);
    ui->stopButton->setSizePolicy(stopPolicy);

    // The panel works on its own too: the defaults are in memory only and never written.
    ServerList::registerDefaults(store());
    m_servers = ServerList::loadShared(m_status);

    const QIcon magnifier = levelIcon("Magnifier");
    const QIcon arrow = levelIcon("arrow", true);
    m_serverModel = new LevelListModel(0, {}, levelIcon("connect"), arrow, this);
    m_databaseModel
        = new LevelListModel(DatabaseInfoRows, magnifier, levelIcon("IconDatabase"), arrow, this);
    m_tableModel
        = new LevelListModel(TableInfoRows, magnifier, levelIcon("IconTable"), arrow, this);
    // No level follows the columns, so their entries get a null arrow.
    m_rowModel = new LevelListModel(ColumnInfoRows, magnifier, levelIcon("IconDBColumn"), {}, this);
    QStringList names;
    for (int i = 0; i < m_servers.count(); ++i)
        names.append(m_servers.entry(i).displayName);
    // The names are added in index order, so a row of the server level is also the index of its
    // server entry. selectedServerKey relies on this; sorting the names here would connect to the
    // wrong server.
    m_serverModel->setEntries(names);
    // m_tables and m_columns are still null at this point. The two handlers read them through
    // `this` only when an edit is committed, by which time the parts exist.
    m_tableModel->setEditable(TableInfoRows, [this](int row, const QString &text) {
        return m_tables->renameTable(row, text);
    });
    m_rowModel->setEditable(ColumnInfoRows, [this](int row, const QString &text) {
        return m_columns->renameColumn(row, text);
    });
    // These calls follow the order of the Level enum: addLevel numbers the views as they are
    // added, and that number is later used as the Level.
    setUpLevel(ui->serverList, m_serverModel, Level::Server);
    setUpLevel(ui->databaseList, m_databaseModel, Level::Database);
    setUpLevel(ui->tableList, m_tableModel, Level::Table);
    setUpLevel(ui->rowList, m_rowModel, Level::Column);
    ui->browserSplitter->setSizes({ 150, 190, 190, 190 });

    setUpResultsWindow();
    m_columns = std::make_unique<DbaColumnActions>(*this); // the sheets, over the results window
    connect(ui->panelPin, &QCheckBox::toggled, this, &MySQLDBAPanel::panelPinChanged);

    // Remembered until the end of the set-up, because only results without a saved frame are
    // placed beside the panel.
    const bool resultsPlaced
        = ui::WindowPlacement::restoreFrame(store(), ResultsFrame, resultsWindow_);
    ui::WindowPlacement::restoreFrame(store(), PanelFrame, this);
    // Takes over the initial state of the check box, which was set before the signal was
    // connected. The panel is still hidden, so this does not show it early.
    panelPinChanged();
    ui::WindowPlacement::placeNew(this);
    show();
    // The first time, the results open beside the panel rather than on top of it.
    if (!resultsPlaced)
        ui::WindowPlacement::placeBeside(resultsWindow_, this);
    raise();
    activateWindow();
    // The results window stays out of sight until a level handler has picked a view and calls
    // bringResultsToFront.
    resultsWindow_->hide();
    return true;
}

void MySQLDBAPanel::setUpLevel(QTableView *view, LevelListModel *model, Level level)
{
    // The model comes before the header settings, since the resize modes are set per column and
    // need the columns to exist.
    view->setModel(model);
    view->horizontalHeader()->hide();
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(22);
    view->setShowGrid(false);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    // The triggers hold for the whole view. Which cells really open an editor is up to the model,
    // through setEditable.
    view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                          | QAbstractItemView::SelectedClicked);
    view->setIconSize(QSize(16, 16));
    view->setWordWrap(false);
    QHeaderView *header = view->horizontalHeader();
    // Kept below the fixed widths of 24 and 22, because a larger minimum from the style could
    // widen the two icon columns.
    header->setMinimumSectionSize(20);
    header->setSectionResizeMode(LevelListModel::Front, QHeaderView::Fixed);
    header->setSectionResizeMode(LevelListModel::Value, QHeaderView::Stretch);
    header->setSectionResizeMode(LevelListModel::Back, QHeaderView::Fixed);
    header->resizeSection(LevelListModel::Front, 24);
    header->resizeSection(LevelListModel::Back, 22);
    // The call stands outside the assertion because Q_ASSERT drops its expression in release
    // builds, and the level would then never be added. The attribute silences the unused variable
    // there.
    [[maybe_unused]] const int added = m_browser.addLevel(view);
    Q_ASSERT(added == int(level));
    m_browser.onLevelChanged(int(level),
                             [this](int changed) { selectionDidChange(Level(changed)); });
}

void MySQLDBAPanel::setUpResultsWindow()
{
    // Created before the parts below, which receive the panel and work on its windows. As a child
    // of the panel it is destroyed with it.
    resultsWindow_ = new DbaResultsWindow(this);
    connect(resultsWindow_, &DbaResultsWindow::closing, this, &MySQLDBAPanel::windowWillClose);
    m_views = std::make_unique<DbaInfoViews>(*this);
    m_tables = std::make_unique<DbaTableActions>(*this); // the maintenance results window

    using V = DbaResultsWindow;
    // Adds one button to a view and connects it to a slot of the panel. Within a view the buttons
    // are added in the order of the calls below.
    const auto button = [this](V::View v, const char *action, const QString &text,
                               void (MySQLDBAPanel::*slot)()) {
        connect(resultsWindow_->addButton(v, QLatin1String(action), text), &QPushButton::clicked,
                this, slot);
    };
    button(V::ProcessList, "viewProcesslistDoKill", tr("Kill Process"),
           &MySQLDBAPanel::viewProcesslistDoKill);
    button(V::ProcessList, "viewProcesslist", tr("Refresh"), &MySQLDBAPanel::viewProcesslist);
    button(V::ServerStatus, "viewServerStatusList", tr("Refresh"),
           &MySQLDBAPanel::viewServerStatusList);
    button(V::ServerVariables, "viewServerVariablesList", tr("Refresh"),
           &MySQLDBAPanel::viewServerVariablesList);
    button(V::TableStatus, "viewTableStatusDoAnalyze", tr("Analyze"),
           &MySQLDBAPanel::viewTableStatusDoAnalyze);
    button(V::TableStatus, "viewTableStatusDoCheck", tr("Check"),
           &MySQLDBAPanel::viewTableStatusDoCheck);
    button(V::TableStatus, "viewTableStatusDoRepair", tr("Repair"),
           &MySQLDBAPanel::viewTableStatusDoRepair);
    button(V::TableStatus, "viewTableStatusDoOptimize", tr("Optimize"),
           &MySQLDBAPanel::viewTableStatusDoOptimize);
    button(V::TableStatus, "viewTableStatusDoDrop", tr("Drop Table..."),
           &MySQLDBAPanel::viewTableStatusDoDrop);
    // The action name and the slot differ for this Refresh button and the one of the table
    // definition: both go to a refresh slot, while the level handlers call the view slot directly.
    button(V::TableStatus, "viewTableStatusList", tr("Refresh"),
           &MySQLDBAPanel::refreshTableStatus);
    button(V::OpenTables, "viewOpenTablesList", tr("Refresh"), &MySQLDBAPanel::viewOpenTablesList);
    button(V::TableDefinition, "viewSchemaListDoAddColumn", tr("Add Column..."),
           &MySQLDBAPanel::viewSchemaListDoAddColumn);
    button(V::TableDefinition, "viewSchemaListDoEditColumn", tr("Change Column..."),
           &MySQLDBAPanel::viewSchemaListDoEditColumn);
    button(V::TableDefinition, "viewSchemaListDoDropColumn", tr("Drop Column..."),
           &MySQLDBAPanel::viewSchemaListDoDropColumn);
    button(V::TableDefinition, "viewSchemaList", tr("Refresh"),
           &MySQLDBAPanel::refreshTableDefinition);
    button(V::CreateTableCommand, "viewCreateTableList", tr("Refresh"),
           &MySQLDBAPanel::viewCreateTableList);
    button(V::IndexDefinition, "viewIndexListDoKill", tr("Delete Index..."),
           &MySQLDBAPanel::viewIndexListDoKill);
    button(V::IndexDefinition, "viewIndexList", tr("Refresh"), &MySQLDBAPanel::viewIndexList);
    m_replication = std::make_unique<DbaReplicationView>(*this);
    button(V::Replication, "viewReplicationDoStart", tr("Start Replica..."),
           &MySQLDBAPanel::viewReplicationDoStart);
    button(V::Replication, "viewReplicationDoStop", tr("Stop Replica..."),
           &MySQLDBAPanel::viewReplicationDoStop);
    button(V::Replication, "viewReplicationDoSkip", tr("Skip Event..."),
           &MySQLDBAPanel::viewReplicationDoSkip);
    button(V::Replication, "viewReplicationList", tr("Refresh"),
           &MySQLDBAPanel::viewReplicationList);

    // The field definitions: the key mark as a check box without title, then the definitions.
    const ResultView &schema = resultsWindow_->view(V::TableDefinition);
    schema.model->setCheckBoxColumn(db::DefPrimaryKey);
    // Titles and definition columns are matched by position, so a column added to the definitions
    // needs its title at the same place. The empty grid lets fields() be read before any table was
    // chosen.
    schema.model->setGrid(db::emptyGrid(db::DefinitionColumnCount),
                          { QString(), tr("Field"), tr("Type"), tr("Length"), tr("Null"), tr("Key"),
                            tr("Default"), tr("Extra"), tr("Visibility") });

    // The embedded privilege editor takes its server from the panel's server level and reports
    // in the panel's status line.
    privController = new privileges::PrivConPanel;
    privController->setObjectName(QStringLiteral("privController"));
    resultsWindow_->setPrivilegesEditor(privController);
    // A callback rather than a fixed value, so the editor can ask for the server that is selected
    // at that moment. Key "2" gives index 2; -1 means that no single server is selected.
    privController->setServerSource([this] {
        const QString key = selectedServerKey();
        return key.isEmpty() ? -1 : key.toInt();
    });
    privController->setStatusLine(m_status);
}

QWidget *MySQLDBAPanel::maintenanceWindow() const
{
    return m_tables->resultsWindow();
}

const ResultGrid &MySQLDBAPanel::fields() const
{
    return resultsWindow_->view(DbaResultsWindow::TableDefinition).model->grid();
}

const ResultGrid &MySQLDBAPanel::grid(DbaResultsWindow::View view) const
{
    // The method returns a reference, so a view without a grid model needs an empty grid that
    // outlives the call.
    static const ResultGrid none;
    const ResultView &v = resultsWindow_->view(view);
    return v.model ? v.model->grid() : none;
}

const ResultGrid &MySQLDBAPanel::maintenanceResults() const
{
    return m_tables->resultsWindow()->model()->grid();
}

// --- windows ----------------------------------------------------------------------------------

void MySQLDBAPanel::activateDoc()
{
    show();
    raise();
    activateWindow();
}

void MySQLDBAPanel::panelPinChanged()
{
    const bool pinned = ui->panelPin->isChecked();
    // Nothing to do when the flag already matches; setting it again would hide and show the window
    // for no change.
    if (bool(windowFlags() & Qt::WindowStaysOnTopHint) == pinned)
        return;
    // Read before the flag is set, because afterwards the window is hidden and the answer would
    // always be false.
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, pinned);
    // Changing the flags hides the window.
    if (visible)
        show();
}

// Runs when either window closes and saves both frames each time, so the order in which the user
// closes them does not matter.
void MySQLDBAPanel::windowWillClose()
{
    ui::saveFrame(store(), PanelFrame, this);
    ui::saveFrame(store(), ResultsFrame, resultsWindow_);
    store().flush();
}

void MySQLDBAPanel::closeEvent(QCloseEvent *event)
{
    // Accepting the close would delete the panel while one of its methods is still waiting for the
    // server and has yet to return into it.
    if (m_op.deferClose(event))
        return; // closes once the running operation is over
    windowWillClose();
    event->accept();
}

void MySQLDBAPanel::bringResultsToFront()
{
    // Grown for a view, or put back where a larger screen had it: it still fits this one.
    ui::WindowPlacement::fitToScreen(resultsWindow_);
    resultsWindow_->show();
    resultsWindow_->raise();
    resultsWindow_->box()->update();
}

// Only ever makes the window taller: a height of 400 becomes 470, and one of 600 is left alone.
void MySQLDBAPanel::growResultsWindowForPrivileges()
{
    // geometry() and setGeometry() both leave out the window frame, so the window does not shift
    // by the height of its title bar.
    const QRect frame = resultsWindow_->geometry();
    if (frame.height() >= PrivilegesViewHeight)
        return;
    if (resultsWindow_->minimumHeight() < PrivilegesViewHeight)
        resultsWindow_->setMinimumHeight(PrivilegesViewHeight);
    // The top edge stays where it was; the bottom edge moves down.
    resultsWindow_->setGeometry(frame.x(), frame.y(), frame.width(), PrivilegesViewHeight);
}

// --- browser ----------------------------------------------------------------------------------

int MySQLDBAPanel::selectedRow(const QAbstractItemView *view)
{
    return LevelBrowser::selectedRow(view);
}

void MySQLDBAPanel::selectRow(Level level, int row)
{
    m_browser.selectRow(int(level), row, LevelListModel::Value);
}

void MySQLDBAPanel::clearSelection(Level level)
{
    m_browser.clearSelection(int(level));
}

LevelListModel *MySQLDBAPanel::levelModel(Level level) const
{
    switch (level) {
    case Level::Server:
        return m_serverModel;
    case Level::Database:
        return m_databaseModel;
    case Level::Table:
        return m_tableModel;
    case Level::Column:
        return m_rowModel;
    }
    // Reached only with a value outside the enum; the four levels return above.
    return nullptr;
}

int MySQLDBAPanel::infoRows(Level level)
{
    switch (level) {
    case Level::Database:
        return DatabaseInfoRows;
    case Level::Table:
        return TableInfoRows;
    case Level::Column:
        return ColumnInfoRows;
    default:
        // The server level has no information entries: its row 0 is already a real server.
        return 0;
    }
}

// Keeps the choice across a model reset. An information entry is found again by its row, a real
// entry by its name, since its row may have moved: when a column above it is dropped, the chosen
// column goes from row 5 to row 4 and is still found.
bool MySQLDBAPanel::reloadLevel(Level level, const KeyedList &entries, const QString &renamedTo)
{
    const QAbstractItemView *view = m_browser.view(int(level));
    LevelListModel *model = levelModel(level);
    const int info = infoRows(level);
    // Row and name are read before setEntries, which drops the selection. Without a selected row
    // the name is empty, and the method ends below before using it.
    const int row = selectedRow(view);
    const QString chosen = model->entries().value(row);
    // A new list drops the selection without a signal.
    model->setEntries(entries);
    if (row < 0)
        return false;
    int again = -1;
    if (row < info) {
        // The information entries are there whenever the server answered.
        again = row < entries.size() ? row : -1;
    } else {
        // The search starts behind the information entries, so a table that is itself called "Open
        // Tables" is not mistaken for row 1. The old name is tried first, because it is still
        // listed after a refused rename.
        again = int(entries.indexOf(chosen, info));
        if (again < 0 && !renamedTo.isEmpty())
            again = int(entries.indexOf(renamedTo, info));
    }
    if (again >= 0) {
        // Selected quietly, so the level's handler does not run and no view is filled. The false
        // result tells the caller that the view is still its own task.
        m_browser.selectQuietly(int(level), again, LevelListModel::Value);
        return false;
    }
    // Called directly because the reset gave no signal. The handler finds no selected row and may
    // choose the first entry; after a failed read the level is empty, nothing gets chosen and the
    // result is false.
    selectionDidChange(level);
    return selectedRow(view) >= 0;
}

bool MySQLDBAPanel::reloadColumnLevel(const Target &target, const QString &renamedTo)
{
    // The sheet blocks only the results window, so the user may have moved to another table in the
    // browser since it opened. The target's columns would then be listed under the wrong table.
    if (selectedServerKey() != target.serverKey || selectedDatabase() != target.database
        || selectedTable() != target.table)
        return false;
    return reloadLevel(Level::Column, buildRowList(target.serverKey, target.database, target.table),
                       renamedTo);
}

bool MySQLDBAPanel::reloadTableLevel(const Target &target)
{
    if (selectedServerKey() != target.serverKey || selectedDatabase() != target.database)
        return false;
    // If the chosen table is the one just dropped, its name is no longer found and the level falls
    // back to its first entry, the table status.
    return reloadLevel(Level::Table, buildTableList(target.serverKey, target.database));
}

// Also entered again from inside the handlers, when they select a row on their own or the next
// level. That works because the query operations end their busy state on return, before the
// handler selects anything.
void MySQLDBAPanel::selectionDidChange(Level level)
{
    // The panel's own clearing of a level is not a choice made there.
    if (m_browser.changingQuietly(int(level)) || m_op.busy())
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
    case Level::Column:
        columnLevelChanged();
        break;
    }
}

// Leaves the database level without a selection, so no view is read until the user picks an entry
// there. The two lower levels are emptied here because the quiet reset of the database level does
// not reach them.
void MySQLDBAPanel::serverLevelChanged()
{
    const QString key = selectedServerKey();
    // New lists drop their selection without a signal.
    m_databaseModel->setEntries(key.isEmpty() ? KeyedList() : buildDBList(key));
    resultsWindow_->hide();
    m_tableModel->clear();
    m_rowModel->clear();
}

void MySQLDBAPanel::databaseLevelChanged()
{
    const int row = selectedRow(ui->databaseList);
    if (row < 0) {
        // A level the server answered has at least its five entries and a failed one has none, so
        // the test tells them apart. selectRow brings this handler back with row 0, and that pass
        // does the work.
        if (m_databaseModel->rowCount() > 2)
            selectRow(Level::Database, 0);
        return;
    }
    m_rowModel->clear();
    clearSelection(Level::Table);
    clearSelection(Level::Column);
    using V = DbaResultsWindow;
    if (row >= DatabaseInfoRows) {
        // entries() holds the information entries too, so the row is used without a shift: row 5
        // is the first real database.
        const QString database = m_databaseModel->entries().value(row);
        m_tableModel->setEntries(buildTableList(selectedServerKey(), database));
        bringResultsToFront();
        resultsWindow_->showView(V::TableStatus);
        viewTableStatusList();
        selectRow(Level::Table, 0);
        return;
    }
    m_tableModel->clear();
    // The cases are positions in the `info` list of buildDBList, and the default is row 4,
    // replication. Reordering that list means reordering these cases.
    switch (row) {
    case 0:
        resultsWindow_->showView(V::ProcessList);
        viewProcesslist();
        break;
    case 1:
        resultsWindow_->showView(V::ServerStatus);
        viewServerStatusList();
        break;
    case 2:
        resultsWindow_->showView(V::ServerVariables);
        viewServerVariablesList();
        break;
    case 3:
        growResultsWindowForPrivileges();
        resultsWindow_->showView(V::ServerPrivileges);
        bringResultsToFront();
        viewAccessPrivilegesList();
        break;
    default:
        resultsWindow_->showView(V::Replication);
        viewReplicationList();
        break;
    }
    bringResultsToFront();
}

void MySQLDBAPanel::tableLevelChanged()
{
    // Done before the row is looked at, so columns of the former table do not stay listed when the
    // table selection is lost.
    clearSelection(Level::Column);
    m_rowModel->clear();
    const int row = selectedRow(ui->tableList);
    if (row < 0) {
        if (m_tableModel->rowCount() > 2)
            selectRow(Level::Table, 0);
        return;
    }
    using V = DbaResultsWindow;
    if (row >= TableInfoRows) {
        const QString table = m_tableModel->entries().value(row);
        m_rowModel->setEntries(buildRowList(selectedServerKey(), selectedDatabase(), table));
        resultsWindow_->showView(V::TableDefinition);
        bringResultsToFront();
        viewSchemaList();
        selectRow(Level::Column, 0);
        return;
    }
    // Real tables have returned above, so only rows 0 and 1 of the information entries are left.
    if (row == 0) {
        resultsWindow_->showView(V::TableStatus);
        viewTableStatusList();
    } else {
        resultsWindow_->showView(V::OpenTables);
        viewOpenTablesList();
    }
    bringResultsToFront();
}

void MySQLDBAPanel::columnLevelChanged()
{
    const int row = selectedRow(ui->rowList);
    if (row < 0) {
        if (m_rowModel->rowCount() > 2)
            selectRow(Level::Column, 0);
        return;
    }
    using V = DbaResultsWindow;
    // Rows 1 and 2 have views of their own. Row 0 and the real columns, from row 3 on, share the
    // table definition, which shows the fields of the whole table.
    if (row == 1) {
        resultsWindow_->showView(V::CreateTableCommand);
        viewCreateTableList();
    } else if (row == 2) {
        resultsWindow_->showView(V::IndexDefinition);
        viewIndexList();
    } else {
        resultsWindow_->showView(V::TableDefinition);
        viewSchemaList();
    }
    bringResultsToFront();
}

// The key is the row as decimal text: the third server gives "2". The bound keeps a row without a
// server entry from becoming a key.
QString MySQLDBAPanel::selectedServerKey() const
{
    const int row = selectedRow(ui->serverList);
    return row >= 0 && row < m_servers.count() ? QString::number(row) : QString();
}

// The query operations ask here first. Without an entry they end before connecting and leave the
// status line as it is.
std::optional<ServerEntry> MySQLDBAPanel::entryForKey(const QString &key) const
{
    if (key.isEmpty())
        return std::nullopt;
    return m_servers.entryForKey(key);
}

QString MySQLDBAPanel::selectedDatabase() const
{
    const int row = selectedRow(ui->databaseList);
    // Row -1, for no single selection, is below DatabaseInfoRows as well and needs no test of its
    // own.
    return row >= DatabaseInfoRows ? m_databaseModel->entries().value(row) : QString();
}

QString MySQLDBAPanel::selectedTable() const
{
    const int row = selectedRow(ui->tableList);
    return row >= TableInfoRows ? m_tableModel->entries().value(row) : QString();
}

// --- query operations -------------------------------------------------------------------------

DbOperation MySQLDBAPanel::operation()
{
    return m_op.db();
}

KeyedList MySQLDBAPanel::buildDBList(const QString &key)
{
    const auto entry = entryForKey(key);
    if (!entry)
        return {};
    // The number of names has to equal DatabaseInfoRows, or the first real database would be taken
    // for an information entry or the reverse. The same holds for the lists of tables and columns
    // below.
    static const QStringList info { QStringLiteral("Process List"), QStringLiteral("Server Status"),
                                    QStringLiteral("Server Variables"),
                                    QStringLiteral("Access Privileges"),
                                    QStringLiteral("Replication") };
    // Held until the method returns: the panel is busy during the read and free again when the
    // caller goes on to select rows.
    const auto wait = m_op.begin();
    return withInfoEntries(info,
                           operation().readList(*entry, QString(), db::showDatabasesStatement()));
}

KeyedList MySQLDBAPanel::buildTableList(const QString &key, const QString &database)
{
    const auto entry = entryForKey(key);
    if (!entry)
        return {};
    static const QStringList info { QStringLiteral("Table Status"), QStringLiteral("Open Tables") };
    const auto wait = m_op.begin();
    return withInfoEntries(info, operation().readList(*entry, database, db::showTablesStatement()));
}

KeyedList
MySQLDBAPanel::buildRowList(const QString &key, const QString &database, const QString &table)
{
    const auto entry = entryForKey(key);
    if (!entry)
        return {};
    static const QStringList info { QStringLiteral("Table Definition"),
                                    QStringLiteral("Create Table Command"),
                                    QStringLiteral("Index Definition") };
    const auto wait = m_op.begin();
    return withInfoEntries(
        info, operation().readList(*entry, database, db::describeQuery(database, table)));
}

// Without a server entry the result is an empty grid, while nullopt is kept for a read that
// failed, so callers can tell the two apart.
std::optional<ResultGrid>
MySQLDBAPanel::showResults(const QString &key, const QString &database, const QString &statement)
{
    const auto entry = entryForKey(key);
    if (!entry)
        return ResultGrid();
    const auto wait = m_op.begin();
    return operation().readGrid(*entry, database, statement);
}

std::optional<ResultGrid>
MySQLDBAPanel::showFieldsArray(const QString &key, const QString &database, const QString &table)
{
    auto definitions = readFieldDefinitions(key, database, table);
    if (!definitions)
        return std::nullopt;
    // The grid is a member of a local object, which a plain return would copy; the move avoids
    // that for large tables.
    return std::move(definitions->grid);
}

// Without a server entry the grid has no rows but still all definition columns, as in the set-up
// of the table definition view.
std::optional<MySQLDBAPanel::FieldDefinitions> MySQLDBAPanel::readFieldDefinitions(
    const QString &key, const QString &database, const QString &table)
{
    const auto entry = entryForKey(key);
    if (!entry)
        return FieldDefinitions { db::emptyGrid(db::DefinitionColumnCount), {} };
    const auto wait = m_op.begin();
    auto definitions
        = operation().withConnection(*entry, database, [database, table](mysql::Connection &c) {
              return db::readFieldDefinitions(c, database, table);
          });
    if (!definitions)
        return std::nullopt;
    return std::move(*definitions);
}

bool MySQLDBAPanel::runChange(const QString &key,
                              const QString &statement,
                              std::function<QString(const QString &version)> statementForVersion,
                              const QString &database)
{
    const auto entry = entryForKey(key);
    if (!entry)
        return false;
    const auto wait = m_op.begin();
    const auto outcome = operation().withConnection(
        *entry, database,
        [statement, chooser = std::move(statementForVersion)](mysql::Connection &c) {
            return db::runVersionedChange(c, statement, chooser);
        });
    // No connection was made or there was no statement to send, so there is no server error to
    // show and the status text stays as it is.
    if (!outcome || !outcome->sent)
        return false;
    // A refused change says why; an accepted one leaves the access text, as every query does.
    if (!outcome->ok)
        m_status.showText(DbOperation::errorText(outcome->error));
    return outcome->ok;
}

// The refresh runs after a refusal too and learns from `changed` how the change went.
void MySQLDBAPanel::runTableChange(
    const Target &target,
    const QString &statement,
    std::function<QString(const QString &version)> statementForVersion,
    const std::function<void(bool changed)> &refresh)
{
    const bool changed
        = runChange(target.serverKey, statement, std::move(statementForVersion), target.database);
    // Saved before the refresh, whose own queries write to the status line. After a refusal the
    // server's "ERROR: " text is put back; after success the refresh's text stays.
    const QString said = m_status.text();
    refresh(changed);
    if (!changed)
        m_status.showText(said);
}

} // namespace veldry::manager::dba
