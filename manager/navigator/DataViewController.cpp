#include "DataViewController.h"

#include "BlobPanel.h"
#include "BrowseListModel.h"
#include "FilterPanel.h"
#include "FilterQuery.h"
#include "db/FieldGrid.h"
#include "db/TableQueries.h"
#include "RecordStatements.h"
#include "StructureSheets.h"
#include "StructureStatements.h"
#include "db/TableFields.h"
#include "TableDropTarget.h"
#include "ui_RowStyleDataViewer.h"

#include "db/Statements.h"
#include "grid/ColumnWidths.h"
#include "grid/GridView.h"
#include "grid/PageModel.h"
#include "grid/ResultGridModel.h"
#include "launch/AppLauncher.h"
#include "mysql/StoredResult.h"
#include "prefs/PreferencesStore.h"
#include "shell/ManagerContext.h"
#include "shell/PreferenceKeys.h"
#include "shell/ToolRegistry.h"
#include "ui/BlockingCall.h"
#include "ui/StatusLine.h"
#include "ui/WindowFrames.h"
#include "ui/WindowPlacement.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>
#include <atomic>
#include <utility>
#include <cctype>

namespace veldry::manager::navigator {

using namespace db; // the field grids, table reads and statements of the database layer

namespace {

const QString WindowFrame = QStringLiteral("VeldryNavigatorWindow");
const QString FilterFrame = QStringLiteral("VeldryNavigatorFilter");
const QString BlobFrame = QStringLiteral("VeldryNavigatorBLOB");
const QString Dash = QStringLiteral("-");

prefs::PreferencesStore &store()
{
    return ManagerContext::preferences();
}

QString withoutMnemonics(QString text)
{
    return text.remove(u'&');
}

// "Create Table..." under "Schema" > "Manage Tables", or the action named after the command.
QAction *findCreateTableAction(const QList<QAction *> &actions, int depth)
{
    static const QStringList path { QStringLiteral("Schema"), QStringLiteral("Manage Tables"),
                                    QStringLiteral("Create Table...") };
    for (QAction *action : actions) {
        if (action->objectName() == QLatin1String("menuCreateTable"))
            return action;
        const QString text = withoutMnemonics(action->text());
        if (depth == 2 && text == path[2])
            return action;
        if (depth < 2 && text == path[depth] && action->menu()) {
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
    setAttribute(Qt::WA_DeleteOnClose);
}

DataViewController::~DataViewController() = default;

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

// --- set-up ---------------------------------------------------------------------------------

void DataViewController::setUpWindow()
{
    // The navigator works on its own too: the defaults are in memory only and never written.
    ServerList::registerDefaults(store());

    addRecordEdit = false;
    m_serverModel = new BrowseListModel(this);
    m_databaseModel = new BrowseListModel(this);
    m_tableModel = new BrowseListModel(this);
    m_rowModel = new BrowseListModel(this);
    m_resultsModel = new grid::PageModel(this);
    m_fieldsModel = new grid::ResultGridModel(this);

    // A slow keyring shows its wait (and Stop) in this window's status line.
    m_servers = ServerList::loadShared(statusLine());
    QStringList names;
    for (int i = 0; i < m_servers.count(); ++i)
        names.append(m_servers.entry(i).displayName);
    m_serverModel->setValues(names);

    ui->serverList->setModel(m_serverModel);
    ui->databaseList->setModel(m_databaseModel);
    ui->tableList->setModel(m_tableModel);
    ui->rowList->setModel(m_rowModel);
    ui->resultsList->setModel(m_resultsModel);
    ui->schemaList->setModel(m_fieldsModel);
    setUpList(ui->serverList, Level::Server);
    setUpList(ui->databaseList, Level::Database);
    setUpList(ui->tableList, Level::Table);
    setUpList(ui->rowList, Level::Other);
    setUpList(ui->resultsList, Level::Other);
    setUpList(ui->schemaList, Level::Other);
    // The column layout of the result grid is not kept: it is rebuilt for every page.
    ui->resultsList->setAutosaveName(QStringLiteral("Results"));
    ui->serverList->setSelectionMode(QAbstractItemView::SingleSelection);
    ui->databaseList->setSelectionMode(QAbstractItemView::SingleSelection);
    ui->tableList->setSelectionMode(QAbstractItemView::SingleSelection);
    ui->rowList->setSelectionMode(QAbstractItemView::ExtendedSelection);

    m_resultsModel->setEditable(
        [this](int row, int column) { return isResultCellEditable(row, column); });
    m_resultsModel->setEditHandler([this](int row, int column, const QString &text) {
        return editResultCell(row, column, text);
    });
    connect(ui->resultsList, &grid::GridView::viewportResized, this,
            &DataViewController::fitLastColumn);
    auto *cellEditors = new grid::CellEditorDelegate(ui->resultsList);
    cellEditors->setRefusal(
        [this](const QModelIndex &index) { return cellEditRefusal(index.row(), index.column()); });
    connect(cellEditors, &grid::CellEditorDelegate::editRefused, this,
            [this](const QString &reason) { statusLine().showText(reason); });
    QAbstractItemDelegate *plain = ui->resultsList->itemDelegate();
    ui->resultsList->setItemDelegate(cellEditors);
    delete plain;

    showPagingTexts(Dash, Dash);

    // The field definitions: the key flag as a check box without title, then the definitions.
    m_fieldsModel->setCheckBoxColumn(DefPrimaryKey);
    m_fieldsModel->setGrid(emptyGrid(DefinitionColumnCount),
                           { QString(), tr("Field"), tr("Type"), tr("Length"), tr("Null"),
                             tr("Key"), tr("Default"), tr("Extra"), tr("Visibility") });
    const int widths[DefinitionColumnCount] = { 28, 160, 170, 70, 90, 50, 140, 130, 90 };
    for (int c = 0; c < DefinitionColumnCount; ++c)
        ui->schemaList->horizontalHeader()->resizeSection(c, widths[c]);
    ui->schemaList->horizontalHeader()->setStretchLastSection(true);

    viewStartPos = 0;

    ui->statusText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The Stop button keeps its place while hidden: showing it for every wait must not lay the
    // window out anew (the grids would be resized and drawn again twice per operation).
    QSizePolicy stopPolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    stopPolicy.setRetainSizeWhenHidden(true);
    ui->stopButton->setSizePolicy(stopPolicy);
    ui->mainSplitter->setStretchFactor(0, 2);
    ui->mainSplitter->setStretchFactor(1, 5);
    ui->mainSplitter->setStretchFactor(2, 2);

    // The paging arrows stay small beside the range texts.
    for (QPushButton *b :
         { ui->navBeginButton, ui->navPrevButton, ui->navNextButton, ui->navEndButton })
        b->setFixedWidth(std::max(36, b->fontMetrics().horizontalAdvance(b->text()) + 20));

    connect(ui->navBeginButton, &QPushButton::clicked, this, &DataViewController::navBegin);
    connect(ui->navPrevButton, &QPushButton::clicked, this, &DataViewController::navPrev);
    connect(ui->navNextButton, &QPushButton::clicked, this, &DataViewController::navNext);
    connect(ui->navEndButton, &QPushButton::clicked, this, &DataViewController::navEnd);
    connect(ui->addRecordButton, &QPushButton::clicked, this, &DataViewController::addRecord);
    connect(ui->addRecordSaveButton, &QPushButton::clicked, this,
            &DataViewController::addRecordSave);
    connect(ui->addRecordCancelButton, &QPushButton::clicked, this,
            &DataViewController::addRecordCancel);
    connect(ui->delRecordButton, &QPushButton::clicked, this, &DataViewController::delRecord);
    connect(ui->viewFilterButton, &QPushButton::clicked, this, &DataViewController::viewFilter);

    connect(ui->viewBLOBButton, &QPushButton::clicked, this, &DataViewController::viewBLOB);

    setUpPanels();
    setUpList(m_filter->grid(), Level::Other);
    setUpMenu();

    ui::WindowPlacement::restoreFrame(store(), WindowFrame, this);
    ui::WindowPlacement::restoreFrame(store(), FilterFrame, m_filter);
    ui::WindowPlacement::restoreFrame(store(), BlobFrame, m_blob);
    ui::WindowPlacement::placeNew(this);
    show();
    raise();
    activateWindow();
}

void DataViewController::setUpPanels()
{
    // The filter panel floats beside the window; its grid holds one row per field of the table.
    m_filter = new FilterPanel(this);
    m_filter->applyPin();
    connect(m_filter, &FilterPanel::pinToggled, this, &DataViewController::filterPinChanged);
    connect(m_filter, &FilterPanel::applyClicked, this, &DataViewController::filterApply);
    connect(m_filter, &FilterPanel::clearClicked, this, &DataViewController::filterClear);
    // The Filter and BLOB buttons say whether their panel is on screen, whoever closed it.
    connect(m_filter, &FilterPanel::closed, this, [this] {
        ui->viewFilterButton->setChecked(false);
        viewFilter();
    });

    m_blob = new BlobPanel(this);
    m_blob->applyPin();
    connect(m_blob, &BlobPanel::pinToggled, this, &DataViewController::blobPinChanged);
    connect(m_blob, &BlobPanel::fieldChosen, this, &DataViewController::blobFieldSelected);
    connect(m_blob, &BlobPanel::datatypeChosen, this, &DataViewController::blobDatatypeSelected);
    connect(m_blob, &BlobPanel::actionChosen, this, &DataViewController::blobActionSelected);
    connect(m_blob, &BlobPanel::closed, this, [this] { ui->viewBLOBButton->setChecked(false); });

    // Table descriptions may be dragged onto the database and table lists; only the database
    // list takes them. Neither list starts a drag of its own rows.
    m_dropTarget = new TableDropTarget(
        [this](int row) -> std::optional<TableDropTarget::Destination> {
            const int server = selectedRow(ui->serverList);
            if (server < 0 || row < 0 || row >= theDatabaseDictionary.size())
                return std::nullopt;
            return TableDropTarget::Destination { m_servers.entry(server).displayName,
                                                  QString::number(server),
                                                  theDatabaseDictionary.value(row) };
        },
        this);
    m_databaseModel->setDropTarget(m_dropTarget);
    for (QAbstractItemView *list : { static_cast<QAbstractItemView *>(ui->databaseList),
                                     static_cast<QAbstractItemView *>(ui->tableList) }) {
        list->setDragEnabled(false);
        list->setAcceptDrops(true);
        list->setDropIndicatorShown(true);
        list->setDragDropMode(QAbstractItemView::DropOnly);
        list->setDefaultDropAction(Qt::CopyAction);
    }

    m_sheets = new StructureSheets(this);
    connect(m_sheets->createIndexCreate, &QPushButton::clicked, this,
            &DataViewController::createIndexCreate);
    connect(m_sheets->createIndexCancel, &QPushButton::clicked, this,
            &DataViewController::createIndexCancel);
    connect(m_sheets->createIndexErrorDismiss, &QPushButton::clicked, this,
            &DataViewController::createIndexErrorDismiss);
    connect(m_sheets->dropTableDoDrop, &QPushButton::clicked, this,
            &DataViewController::dropTableDoDrop);
    connect(m_sheets->dropTableCancel, &QPushButton::clicked, this,
            &DataViewController::dropTableCancel);
    connect(m_sheets->dropDBDoDrop, &QPushButton::clicked, this, &DataViewController::dropDBDoDrop);
    connect(m_sheets->dropDBCancel, &QPushButton::clicked, this, &DataViewController::dropDBCancel);
    // A sheet closed any other way (Escape) forgets what it named.
    for (QDialog *drop : { m_sheets->dropTableWindow, m_sheets->dropDBWindow })
        connect(drop, &QDialog::finished, this, [this] { m_dropNamed = {}; });

    // The delete confirmation, a sheet on the window.
    m_delRecordWindow = new QDialog(this);
    m_delRecordWindow->setObjectName(QStringLiteral("delRecordWindow"));
    m_delRecordWindow->setWindowTitle(tr("Delete Row"));
    m_delRecordWindow->setWindowModality(Qt::WindowModal);
    auto *sheetLayout = new QVBoxLayout(m_delRecordWindow);
    auto *question = new QLabel(tr("Delete the selected row from the table?\n"
                                   "This cannot be undone."),
                                m_delRecordWindow);
    sheetLayout->addWidget(question);
    auto *buttons = new QDialogButtonBox(m_delRecordWindow);
    QPushButton *deleteButton = buttons->addButton(tr("Delete"), QDialogButtonBox::AcceptRole);
    deleteButton->setObjectName(QStringLiteral("delRecordDoDeleteButton"));
    deleteButton->setDefault(true);
    QPushButton *cancelButton = buttons->addButton(QDialogButtonBox::Cancel);
    cancelButton->setObjectName(QStringLiteral("delRecordCancelButton"));
    sheetLayout->addWidget(buttons);
    connect(deleteButton, &QPushButton::clicked, this, &DataViewController::delRecordDoDelete);
    connect(cancelButton, &QPushButton::clicked, this, &DataViewController::delRecordCancel);
}

void DataViewController::setUpMenu()
{
    // The navigator's own commands, in its menu bar between the application's File and Schema.
    QMenu *table = menuBar()->addMenu(tr("&Table"));
    table->setObjectName(QStringLiteral("menuNavigatorTable_"));
    QAction *createIndex
        = table->addAction(tr("Create &Index..."), this, &DataViewController::menuCreateIndex);
    createIndex->setObjectName(QStringLiteral("menuCreateIndex"));
    QAction *drop = table->addAction(tr("&Drop Table or Database..."), this,
                                     &DataViewController::menuDropTable);
    drop->setObjectName(QStringLiteral("menuDropTable"));
}

void DataViewController::setUpList(QAbstractItemView *view, Level level)
{
    auto *selection = new grid::GuardedSelectionModel(view->model(), view);
    if (view == ui->resultsList) {
        selection->setGuard([this](const QItemSelection &s, QItemSelectionModel::SelectionFlags c) {
            return allowsResultSelection(s, int(c));
        });
    } else {
        // While a new row is typed nothing else may be chosen.
        selection->setGuard([this](const QItemSelection &, QItemSelectionModel::SelectionFlags) {
            return !addRecordEdit || m_guardLifted;
        });
    }
    QItemSelectionModel *old = view->selectionModel();
    view->setSelectionModel(selection);
    delete old;
    if (level == Level::Other) {
        connect(selection, &QItemSelectionModel::selectionChanged, this,
                [this] { selectionDidChange(Level::Other); });
        return;
    }
    [[maybe_unused]] const int added = m_browser.addLevel(view);
    Q_ASSERT(added == int(level));
    m_browser.onLevelChanged(added, [this](int changed) { selectionDidChange(Level(changed)); });
}

// --- selection cascade ------------------------------------------------------------------------

void DataViewController::selectionDidChange(Level level)
{
    showPagingTexts(Dash, Dash);
    if (level == Level::Other)
        return;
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
    theDatabaseDictionary = selectedServer() ? buildDBList() : KeyedList();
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
    theTableDictionary = !database.isNull() ? buildTableList(database) : KeyedList();
    theRowDictionary.clear();
    m_resultsModel->clear();
    m_fieldsModel->clearRows();
    m_tableModel->setValues(theTableDictionary);
    tableLevelChanged();
    showPagingTexts(Dash, Dash);
    m_filter->setActive(false);
    // Another database hides the panel, and the button with it: a button left on would bring
    // the panel back at the next table.
    ui->viewFilterButton->setChecked(false);
    m_filter->hide();
}

void DataViewController::tableLevelChanged()
{
    viewStartPos = 0;
    const int p = pageSize();
    const QString database = selectedDatabase();
    const QString table = selectedTable();
    if (table.isNull()) {
        theRowDictionary.clear();
        m_resultsModel->clear();
        m_fieldsModel->clearRows();
        showPagingTexts(Dash, Dash);
    } else {
        m_filter->setActive(false);
        // The grids are filled once all five reads are done, so they are drawn once.
        theRowDictionary = buildRowList(database, table);
        auto page = showResultsArray(database, table);
        auto fields = showFieldsArray(database, table);
        auto filter = showFilterArray(database, table);
        const qlonglong total = getTableNumberOfRows(database, table);
        showPage(std::move(page));
        if (fields)
            m_fieldsModel->setGrid(std::move(*fields), m_fieldsModel->titles());
        else
            m_fieldsModel->clearRows();
        if (filter)
            m_filter->setSettings(std::move(*filter));
        else
            m_filter->clearRows();
        showPagingTexts(rangeText(0, p), QString::number(total));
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

KeyedList DataViewController::buildDBList()
{
    const auto entry = selectedServer();
    if (!entry)
        return {};
    return operation()
        .readList(*entry, QString(), db::showDatabasesStatement())
        .value_or(KeyedList());
}

KeyedList DataViewController::buildTableList(const QString &database)
{
    const auto entry = selectedServer();
    if (!entry)
        return {};
    return operation()
        .readList(*entry, database, db::showTablesStatement())
        .value_or(KeyedList());
}

KeyedList DataViewController::buildRowList(const QString &database, const QString &table)
{
    const auto entry = selectedServer();
    if (!entry)
        return {};
    return operation()
        .readList(*entry, database, describeQuery(database, table))
        .value_or(KeyedList());
}

std::optional<RowPage> DataViewController::showResultsArray(const QString &database,
                                                            const QString &table)
{
    const auto entry = selectedServer();
    if (!entry)
        return RowPage();
    // The switch is read here only: turning it on or off shows at the next page read.
    const bool filtered = m_filter->isActive();
    const ResultGrid &filter = m_filter->settings();
    // A page without every field of the table in its order has no column for some key field,
    // and the columns no longer line up with the definitions: its rows cannot be addressed.
    m_pageFiltered = filtered && !filterShowsEveryField(filter);
    const QByteArray statement
        = (filtered ? filteredPageQuery(database, table, filter, viewStartPos, pageSize())
                    : pageQuery(database, table, viewStartPos, pageSize()))
              .toUtf8();
    auto page = operation().withConnection(
        *entry, database, [statement](mysql::Connection &c) -> std::optional<RowPage> {
            if (!c.query(statement))
                return std::nullopt;
            auto result = c.storeResult();
            if (!result)
                return std::nullopt;
            return RowPage::fromResult(*result);
        });
    if (!page)
        return std::nullopt;
    return std::move(*page);
}

std::optional<ResultGrid> DataViewController::showFieldsArray(const QString &database,
                                                              const QString &table)
{
    const auto entry = selectedServer();
    if (!entry)
        return emptyGrid(DefinitionColumnCount);
    // The statements on one connection; each result is released before the next.
    auto grid = operation().withConnection(
        *entry, database,
        [database, table](mysql::Connection &c) { return readFieldGrid(c, database, table); });
    if (!grid)
        return std::nullopt;
    return std::move(*grid);
}

std::optional<ResultGrid> DataViewController::showFilterArray(const QString &database,
                                                              const QString &table)
{
    const auto entry = selectedServer();
    if (!entry)
        return emptyGrid(FilterColumnCount);
    const auto columns = operation().readGrid(*entry, database, showColumnsQuery(database, table));
    if (!columns)
        return std::nullopt;
    return filterGridFrom(*columns);
}

qlonglong DataViewController::getTableNumberOfRows(const QString &database, const QString &table)
{
    const auto entry = selectedServer();
    if (!entry)
        return 0;
    return operation().readNumber(*entry, database, countQuery(database, table)).value_or(0);
}

bool DataViewController::runDBCommand(const QString &statement)
{
    const auto entry = selectedServer();
    if (!entry)
        return false;
    return operation().runStatement(*entry, statement);
}

// --- result grid and paging -------------------------------------------------------------------

void DataViewController::showPage(std::optional<RowPage> page)
{
    if (page) {
        m_resultsModel->setPage(std::move(*page));
        applyColumnWidths();
    } else {
        // A failed read shows no rows; the columns stay as they were.
        m_resultsModel->clearRows();
    }
}

void DataViewController::showPendingPage()
{
    if (!m_pagePending)
        return;
    m_pagePending = false;
    showPage(std::move(m_pendingPage));
    m_pendingPage.reset();
}

void DataViewController::applyColumnWidths()
{
    QHeaderView *header = ui->resultsList->horizontalHeader();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    const RowPage &page = m_resultsModel->page();
    // Widths are stated in points; the screen's logical resolution turns them into pixels.
    const qreal pixelsPerPoint = ui->resultsList->logicalDpiX() / 72.0;
    m_columnWidths.clear();
    for (int k = 0; k < page.columnCount(); ++k) {
        const unsigned long longest = page.fields()[size_t(k)].maxLength;
        // A header section cannot be wider than its maximum; a wider one would not be set at all.
        const int width = std::min(
            qRound(grid::columnWidthInPoints(m_resultsModel->title(k), longest) * pixelsPerPoint),
            header->maximumSectionSize());
        m_columnWidths.append(width);
        header->resizeSection(k, width);
    }
    fitLastColumn();
}

void DataViewController::fitLastColumn()
{
    const int last = int(m_columnWidths.size()) - 1;
    if (last < 0 || last >= m_resultsModel->columnCount())
        return;
    int others = 0;
    for (int k = 0; k < last; ++k)
        others += ui->resultsList->horizontalHeader()->sectionSize(k);
    ui->resultsList->horizontalHeader()->resizeSection(
        last,
        grid::lastColumnWidth(m_columnWidths[last], ui->resultsList->viewport()->width(), others));
}

void DataViewController::showPagingTexts(const QString &range, const QString &total)
{
    ui->resultsRowsText->setText(range);
    ui->resultsTotalText->setText(total);
}

void DataViewController::loadSelectedTable()
{
    auto op = m_op.begin();
    if (op)
        reloadPage();
}

void DataViewController::reloadPage()
{
    const int p = pageSize();
    if (!selectedServer() || !hasTableSelected())
        return;
    const QString database = selectedDatabase();
    const QString table = selectedTable();
    // The page on screen stays until the new one replaces it whole: emptying the grid first would
    // have it laid out and drawn once more, empty, only to be replaced.
    m_pendingPage = showResultsArray(database, table);
    m_pagePending = true;
    // The new page goes into the grid from inside the wait for the count, so the grid is laid out
    // and drawn while the server counts. Put in before, it would be drawn before the count is
    // even sent: the status text of the count is drawn at once, and with it all the window holds.
    QTimer::singleShot(0, this, &DataViewController::showPendingPage);
    const qlonglong total = getTableNumberOfRows(database, table);
    showPendingPage();
    showPagingTexts(rangeText(viewStartPos, p), QString::number(total));
}

void DataViewController::navBegin()
{
    auto op = m_op.begin();
    if (!op || addRecordEdit)
        return;
    viewStartPos = 0;
    reloadPage();
}

void DataViewController::navPrev()
{
    auto op = m_op.begin();
    if (!op || addRecordEdit)
        return;
    viewStartPos = std::max(0, viewStartPos - pageSize());
    reloadPage();
}

void DataViewController::navNext()
{
    auto op = m_op.begin();
    if (!op || addRecordEdit)
        return;
    const qint64 next = qint64(viewStartPos) + pageSize();
    viewStartPos = int(std::clamp<qint64>(next, 0, std::numeric_limits<int>::max()));
    reloadPage();
}

void DataViewController::navEnd()
{
    auto op = m_op.begin();
    if (!op || addRecordEdit)
        return;
    if (!selectedServer() || !hasTableSelected())
        return;
    const qlonglong n = getTableNumberOfRows(selectedDatabase(), selectedTable());
    if (n <= 0)
        return;
    const qlonglong start = n - pageSize();
    viewStartPos = int(std::clamp<qlonglong>(start, 0, std::numeric_limits<int>::max()));
    reloadPage();
}

// --- record editing ---------------------------------------------------------------------------

bool DataViewController::isResultCellEditable(int row, int) const
{
    if (addRecordEdit)
        return row == m_resultsModel->page().rowCount() - 1;
    // Rows are addressed by their key values, in the definitions' field order. A page that
    // cannot be addressed still opens the cell, so the refusal can say why.
    return hasKeyField(m_fieldsModel->grid());
}

QString DataViewController::addressingRefusal(const RowAddressing &addressing) const
{
    if (m_pageFiltered)
        return filteredPageText();
    switch (addressing.status) {
    case RowAddressing::Status::Ok:
        return QString();
    case RowAddressing::Status::NoKey:
        return noKeyDeleteText();
    case RowAddressing::Status::FieldsChanged:
        return fieldsChangedText();
    case RowAddressing::Status::InexactKey:
        return inexactKeyText(addressing.field);
    case RowAddressing::Status::KeyNotShown:
        return keyNotShownText(addressing.field);
    }
    return QString();
}

RowAddressing DataViewController::resultAddressing() const
{
    return rowAddressing(m_fieldsModel->grid(), m_resultsModel->page());
}

QString DataViewController::cellEditRefusal(int row, int column) const
{
    if (addRecordEdit)
        return QString();
    // A row is changed only where its key values name it, and it alone.
    const QString refusal = addressingRefusal(resultAddressing());
    if (!refusal.isEmpty())
        return refusal;
    // A value that is not UTF-8 would come back from any text editor with its bytes replaced.
    if (!m_resultsModel->page().isText(column, row))
        return binaryCellText();
    return QString();
}

bool DataViewController::editResultCell(int row, int column, const QString &text)
{
    if (addRecordEdit)
        return row == m_resultsModel->page().rowCount() - 1; // kept in the grid, nothing sent
    const RowPage &page = m_resultsModel->page();
    const QString refusal = cellEditRefusal(row, column);
    if (!refusal.isEmpty()) {
        statusLine().showText(refusal);
        return false;
    }
    // Committing an editor without a change sends nothing (a NULL would otherwise become '').
    if (text == page.value(column, row))
        return false;
    auto op = m_op.begin();
    if (!op)
        return false;
    const auto keys = keyValuesOfRow(page, resultAddressing().keyColumns, row);
    if (!keys || keys->isEmpty() || !hasTableSelected())
        return false;
    const QString condition = rowCondition(*keys);
    const QString statement = updateStatement(selectedDatabase(), selectedTable(),
                                              m_resultsModel->title(column), text, condition);
    // The grid takes the text only when the server did: a refused key edit must leave the old
    // key in the grid, or the next edit of the row would address another row; and an update
    // whose condition matched no row changed nothing, whatever the server's silence suggests.
    return changeRows(condition, statement, RowChange::Update);
}

bool DataViewController::changeRows(const QString &condition,
                                    const QString &statement,
                                    RowChange change)
{
    const auto entry = selectedServer();
    if (!entry)
        return false;
    db::RowChangeProgress progress; // runBlocking returns only once the work has
    const QByteArray count
        = countRowsStatement(selectedDatabase(), selectedTable(), condition).toUtf8();
    const QByteArray sql = statement.toUtf8();
    DbOperation op = operation();
    const auto outcome
        = op.withConnection(*entry, QString(), [&progress, count, sql, change](mysql::Connection &c) {
              return db::changeOneRow(c, count, sql, change, progress);
          });
    if (!outcome) {
        // Cut by Stop. A change not sent, or ended by the server itself, did not happen: the
        // grid keeps the old value and is right. A change the server may still run, or one that
        // was made and not yet committed (an engine without transactions keeps it), may be on
        // the server while the grid shows the old value.
        if (op.lastWasStopped() && progress.mayHaveHappened())
            op.status().showText(changeUnconfirmedText());
        return false;
    }
    if (!outcome->error.isEmpty()) {
        op.status().showText(DbOperation::errorText(outcome->error));
        return false;
    }
    const bool deleting = change == RowChange::Delete;
    if (outcome->rows && *outcome->rows == 0) {
        op.status().showText(deleting ? noRowDeletedText() : noRowUpdatedText());
        return false;
    }
    if (outcome->rows && *outcome->rows > 1) {
        op.status().showText(outcome->keptAnyway ? severalRowsKeptText(*outcome->rows, deleting)
                                                 : severalRowsText(*outcome->rows, deleting));
        return false;
    }
    op.status().showText(DbOperation::idleText());
    return true;
}

bool DataViewController::allowsResultSelection(const QItemSelection &selection, int command) const
{
    if (!addRecordEdit || m_guardLifted)
        return true;
    const auto flags = QItemSelectionModel::SelectionFlags(command);
    if (flags
        & (QItemSelectionModel::Columns | QItemSelectionModel::Deselect
           | QItemSelectionModel::Toggle))
        return false;
    if (selection.isEmpty())
        return false;
    const int newRow = m_resultsModel->page().rowCount() - 1;
    for (const QItemSelectionRange &range : selection) {
        if (range.top() != newRow || range.bottom() != newRow)
            return false;
    }
    return true;
}

void DataViewController::setAddMode(bool on)
{
    ui->addRecordSaveButton->setEnabled(on);
    ui->addRecordCancelButton->setEnabled(on);
    for (QPushButton *b : { ui->navBeginButton, ui->navEndButton, ui->navNextButton,
                            ui->navPrevButton, ui->addRecordButton, ui->delRecordButton })
        b->setEnabled(!on);
}

void DataViewController::addRecord()
{
    auto op = m_op.begin();
    if (!op || addRecordEdit || !hasTableSelected() || m_resultsModel->page().columnCount() == 0)
        return;
    setAddMode(true);
    statusLine().showText(QStringLiteral("Line Edit Mode: Adding new row."));
    const int n = m_resultsModel->page().rowCount();
    m_resultsModel->appendEmptyRow();
    addRecordEdit = true;
    const QModelIndex first = m_resultsModel->index(n, 0);
    {
        const QSignalBlocker blocker(ui->resultsList->selectionModel());
        ui->resultsList->selectionModel()->setCurrentIndex(
            first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    ui->resultsList->viewport()->update();
    ui->resultsList->scrollTo(first);
}

void DataViewController::addRecordSave()
{
    auto op = m_op.begin();
    if (!op || !addRecordEdit)
        return;
    // End a cell edit in progress first, so its text is part of the row.
    ui->resultsList->commitOpenEditor();
    {
        const QSignalBlocker blocker(ui->resultsList->selectionModel());
        m_guardLifted = true;
        ui->resultsList->clearSelection();
        m_guardLifted = false;
    }
    ui->resultsList->setFocus();

    const RowPage &page = m_resultsModel->page();
    const int newRow = page.rowCount() - 1;
    QList<NamedValue> values;
    for (int k = 0; k < page.columnCount(); ++k) {
        const QString text = page.value(k, newRow);
        if (!text.isEmpty())
            values.append({ m_resultsModel->title(k), text });
    }
    if (!runDBCommand(insertStatement(selectedDatabase(), selectedTable(), values)))
        return; // stays in line-edit mode with the server's error showing
    setAddMode(false);
    addRecordEdit = false;
    // Read the page again, so the grid holds the server's values (an automatic key, defaults)
    // before an edit can address the new row.
    reloadPage();
    statusLine().showText(QStringLiteral("Line Edit Mode: Record saved."));
}

void DataViewController::addRecordCancel()
{
    auto op = m_op.begin();
    if (!op || !addRecordEdit)
        return;
    m_resultsModel->removeLastRow();
    setAddMode(false);
    addRecordEdit = false;
    statusLine().showText(QStringLiteral("Line Edit Mode: aborted."));
    clearSelection(ui->resultsList);
}

void DataViewController::delRecord()
{
    if (m_op.busy() || addRecordEdit || selectedRow(ui->resultsList) < 0)
        return;
    // A row that cannot be addressed is refused before anything is asked, as editing.
    const QString refusal = addressingRefusal(resultAddressing());
    if (!refusal.isEmpty()) {
        statusLine().showText(refusal);
        return;
    }
    m_delRecordWindow->open();
}

void DataViewController::delRecordCancel()
{
    if (m_delRecordWindow->isVisible())
        m_delRecordWindow->reject();
}

void DataViewController::delRecordDoDelete()
{
    auto op = m_op.begin();
    if (m_delRecordWindow->isVisible())
        m_delRecordWindow->accept();
    if (!op || addRecordEdit || !hasTableSelected())
        return;
    const int row = selectedRow(ui->resultsList);
    if (row < 0)
        return;
    const RowAddressing addressing = resultAddressing();
    const QString refusal = addressingRefusal(addressing);
    const auto keys = keyValuesOfRow(m_resultsModel->page(), addressing.keyColumns, row);
    if (!refusal.isEmpty() || !keys || keys->isEmpty()) {
        statusLine().showText(refusal.isEmpty() ? noKeyDeleteText() : refusal);
        return;
    }
    const QString condition = rowCondition(*keys);
    const bool deleted
        = changeRows(condition, deleteStatement(selectedDatabase(), selectedTable(), condition),
                     RowChange::Delete);
    const QString outcome = statusLine().text();
    tableLevelChanged();
    // The reads after it show their own texts; a delete that did nothing must still say so.
    if (!deleted && statusLine().text().startsWith(QStringLiteral("Accessing Server ")))
        statusLine().showText(outcome);
}

// --- filter panel -----------------------------------------------------------------------------

void DataViewController::viewFilter()
{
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
    m_filter->commitOpenEditor();
    // A page read now would replace the row being typed, as paging would.
    if (addRecordEdit)
        return;
    loadSelectedTable();
}

void DataViewController::filterClear()
{
    auto op = m_op.begin();
    if (!op || addRecordEdit)
        return;
    tableLevelChanged();
}

// --- index creation and drops -------------------------------------------------------------------

void DataViewController::menuCreateIndex()
{
    if (m_op.busy() || !ui)
        return;
    if (ui->rowList->selectionModel()->selectedRows().isEmpty()) {
        m_sheets->createIndexErrorWindow->open();
        return;
    }
    m_sheets->createIndexName->clear();
    m_sheets->createIndexWindow->open();
}

void DataViewController::createIndexCreate()
{
    StructureSheets::close(m_sheets->createIndexWindow);
    auto op = m_op.begin();
    if (!op)
        return;
    const QString name = m_sheets->createIndexName->text();
    // The fields in the order of the field list, whatever order they were chosen in.
    QModelIndexList rows = ui->rowList->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QStringList fields;
    for (const QModelIndex &row : rows)
        fields.append(theRowDictionary.value(row.row()));
    if (name.isEmpty() || fields.isEmpty()) {
        m_sheets->createIndexErrorWindow->open();
        return;
    }
    if (!hasTableSelected())
        return;
    statusLine().showText(QStringLiteral("Processing index..."));
    runDBCommand(createIndexStatement(
        selectedDatabase(), selectedTable(), name,
        indexKindForOption(m_sheets->createIndexOptions->currentText()), fields));
}

void DataViewController::createIndexCancel()
{
    StructureSheets::close(m_sheets->createIndexWindow);
}

void DataViewController::createIndexErrorDismiss()
{
    StructureSheets::close(m_sheets->createIndexErrorWindow);
}

void DataViewController::menuDropTable()
{
    if (m_op.busy() || !ui || addRecordEdit)
        return;
    const auto server = selectedServer();
    if (!server)
        return;
    // The sheet names its target and keeps it: a confirmation drops what the sheet said.
    m_dropNamed = DropTarget { *server, selectedDatabase(), selectedTable() };
    if (!m_dropNamed.table.isNull()) {
        m_sheets->dropTableTBName->setText(m_dropNamed.table);
        m_sheets->dropTableDBName->setText(m_dropNamed.database);
        m_sheets->dropTableServerName->setText(server->displayName);
        m_sheets->dropTableWindow->open();
        m_sheets->dropTableDoDrop->setFocus();
        return;
    }
    if (!m_dropNamed.database.isNull()) {
        m_sheets->dropDBName->setText(m_dropNamed.database);
        m_sheets->dropDBServerName->setText(server->displayName);
        m_sheets->dropDBWindow->open();
        m_sheets->dropDBDoDrop->setFocus();
        return;
    }
    m_dropNamed = {};
}

void DataViewController::dropTableDoDrop()
{
    const DropTarget target = std::exchange(m_dropNamed, {});
    StructureSheets::close(m_sheets->dropTableWindow);
    auto op = m_op.begin();
    if (!op || addRecordEdit || !target.server || target.database.isNull()
        || target.table.isNull())
        return;
    operation().runStatement(*target.server, dropTableStatement(target.database, target.table));
    clearSelection(ui->tableList);
    databaseLevelChanged();
}

void DataViewController::dropTableCancel()
{
    StructureSheets::close(m_sheets->dropTableWindow);
    m_dropNamed = {};
}

void DataViewController::dropDBDoDrop()
{
    const DropTarget target = std::exchange(m_dropNamed, {});
    StructureSheets::close(m_sheets->dropDBWindow);
    auto op = m_op.begin();
    if (!op || addRecordEdit || !target.server || target.database.isNull()
        || !target.table.isNull())
        return;
    operation().runStatement(*target.server, dropDatabaseStatement(target.database));
    clearSelection(ui->databaseList);
    serverLevelChanged();
}

void DataViewController::dropDBCancel()
{
    StructureSheets::close(m_sheets->dropDBWindow);
    m_dropNamed = {};
}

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

void DataViewController::blobUpdateFieldlist()
{
    m_blob->showFields(selectedRow(ui->tableList) >= 0 ? theRowDictionary : QStringList());
}

void DataViewController::blobFieldSelected() { }

void DataViewController::blobDatatypeSelected() { }

void DataViewController::blobActionSelected()
{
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

void DataViewController::menuRefresh()
{
    auto op = m_op.begin();
    if (!op)
        return;
    if (addRecordEdit) {
        m_resultsModel->removeLastRow();
        setAddMode(false);
        addRecordEdit = false;
    }
    const int selected = selectedRow(ui->serverList);
    store().flush();
    m_servers = ServerList::loadShared(statusLine());
    QStringList names;
    for (int i = 0; i < m_servers.count(); ++i)
        names.append(m_servers.entry(i).displayName);
    m_serverModel->setValues(names);
    // The reset dropped the selection; the row the user had chosen stays chosen if it exists.
    if (selected >= 0 && selected < m_servers.count()) {
        const QSignalBlocker blocker(ui->serverList->selectionModel());
        ui->serverList->selectionModel()->setCurrentIndex(m_serverModel->index(selected),
                                                          QItemSelectionModel::ClearAndSelect);
    }
    serverLevelChanged();
}

void DataViewController::launchTool(const QString &controllerName)
{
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
    launch::AppLauncher::instance().launch(QStringLiteral("Tollam Log Viewer"));
}

void DataViewController::windowDidBecomeKey()
{
    // The application routes the item to the navigator that is active; it only has to be on.
    if (auto *bar = qobject_cast<QMenuBar *>(menuWidget())) {
        if (QAction *createTable = findCreateTableAction(bar->actions(), 0))
            createTable->setEnabled(true);
    }
}

void DataViewController::windowDidResignKey() { }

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
    if (m_op.deferClose(event))
        return; // closes once the running operation is over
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
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow())
            windowDidBecomeKey();
        else
            windowDidResignKey();
    }
}

// --- helpers ----------------------------------------------------------------------------------

int DataViewController::pageSize() const
{
    // A negative size reads as 0, like any other size that gives no rows: empty pages.
    return std::max(0, store().integer(QString::fromLatin1(keys::ResultRows)));
}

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
    return m_servers.entryForKey(QString::number(row));
}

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

bool DataViewController::hasTableSelected() const
{
    return selectedServer() && !selectedDatabase().isNull() && !selectedTable().isNull();
}

void DataViewController::clearSelection(QAbstractItemView *view)
{
    const QSignalBlocker blocker(view->selectionModel());
    view->clearSelection();
    view->viewport()->update();
}

} // namespace veldry::manager::navigator
