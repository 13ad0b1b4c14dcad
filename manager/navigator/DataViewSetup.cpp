// The navigator window's set-up: its models and lists, the result and field grids, the buttons,
// the floating panels, the sheets and its menu.

#include "DataViewController.h"

#include "BlobPanel.h"
#include "BrowseListModel.h"
#include "FilterPanel.h"
#include "TableDropTarget.h"
#include "ui_RowStyleDataViewer.h"

#include "db/FieldGrid.h"
#include "grid/GridView.h"
#include "grid/PageModel.h"
#include "grid/ResultGridModel.h"
#include "shell/ManagerContext.h"
#include "ui/StatusLine.h"
#include "ui/WindowPlacement.h"

#include <QDialog>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

namespace veldry::manager::navigator {

using namespace db; // the field grid's columns

void DataViewController::setUpWindow()
{
    // The navigator works on its own too: the defaults are in memory only and never written.
    ServerList::registerDefaults(ManagerContext::preferences());

    setUpModels();
    setUpLists();
    setUpResultGrid();
    clearPagingTexts();
    setUpFieldGrid();
    m_paging.toFirstPage();
    setUpLayout();
    setUpButtons();

    setUpPanels();
    setUpList(m_filter->grid(), Level::Other);
    setUpSheets();
    setUpMenu();

    restoreFrames();
    ui::WindowPlacement::placeNew(this);
    show();
    raise();
    activateWindow();
}

void DataViewController::setUpModels()
{
    m_serverModel = new BrowseListModel(this);
    m_databaseModel = new BrowseListModel(this);
    m_tableModel = new BrowseListModel(this);
    m_rowModel = new BrowseListModel(this);
    m_resultsModel = new grid::PageModel(this);
    m_fieldsModel = new grid::ResultGridModel(this);
    loadServers();
}

void DataViewController::setUpLists()
{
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
}

void DataViewController::setUpResultGrid()
{
    m_resultsModel->setEditable(
        [this](int row, int column) { return m_editor.isCellEditable(row, column); });
    m_resultsModel->setEditHandler([this](int row, int column, const QString &text) {
        return m_editor.editCell(row, column, text);
    });
    connect(ui->resultsList, &grid::GridView::viewportResized, this,
            [this] { m_paging.fitLastColumn(); });
    // A header click sorts the whole table on the server, not the page held.
    QHeaderView *header = ui->resultsList->horizontalHeader();
    header->setSectionsClickable(true);
    connect(header, &QHeaderView::sectionClicked, this,
            [this](int section) { m_paging.sortByColumn(section); });
    auto *cellEditors = new grid::CellEditorDelegate(ui->resultsList);
    cellEditors->setRefusal([this](const QModelIndex &index) {
        return m_editor.cellEditRefusal(index.row(), index.column());
    });
    connect(cellEditors, &grid::CellEditorDelegate::editRefused, this,
            [this](const QString &reason) { statusLine().showText(reason); });
    QAbstractItemDelegate *plain = ui->resultsList->itemDelegate();
    ui->resultsList->setItemDelegate(cellEditors);
    delete plain;
}

void DataViewController::setUpFieldGrid()
{
    // The field definitions: the key flag as a check box without title, then the definitions.
    m_fieldsModel->setCheckBoxColumn(DefPrimaryKey);
    m_fieldsModel->setGrid(emptyGrid(DefinitionColumnCount),
                           { QString(), tr("Field"), tr("Type"), tr("Length"), tr("Null"),
                             tr("Key"), tr("Default"), tr("Extra"), tr("Visibility") });
    const int widths[DefinitionColumnCount] = { 28, 160, 170, 70, 90, 50, 140, 130, 90 };
    for (int c = 0; c < DefinitionColumnCount; ++c)
        ui->schemaList->horizontalHeader()->resizeSection(c, widths[c]);
    ui->schemaList->horizontalHeader()->setStretchLastSection(true);
}

void DataViewController::setUpLayout()
{
    ui->statusText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The Stop button keeps its place while hidden: showing it for every wait must not lay the
    // window out anew (the grids would be resized and drawn again twice per operation).
    QSizePolicy stopPolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    stopPolicy.setRetainSizeWhenHidden(true);
    ui->stopButton->setSizePolicy(stopPolicy);
    // Every operation reports there: found once here, not searched for in the window's whole
    // tree of widgets at each one.
    m_op.useStatusLine(ui::StatusLine(ui->statusText, ui->statusProgress, ui->stopButton));
    ui->mainSplitter->setStretchFactor(0, 2);
    ui->mainSplitter->setStretchFactor(1, 5);
    ui->mainSplitter->setStretchFactor(2, 2);
}

void DataViewController::setUpButtons()
{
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

    setUpDropTarget();
}

void DataViewController::setUpDropTarget()
{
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
}

void DataViewController::setUpSheets()
{
    m_structure.setUpSheets();
    m_editor.setUpDeleteSheet();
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
    table->addSeparator();
    table->addAction(tr("&Export..."), this, &DataViewController::menuExport)
        ->setObjectName(QStringLiteral("menuExport"));
    table->addAction(tr("Import &CSV..."), this, &DataViewController::menuImportCSV)
        ->setObjectName(QStringLiteral("menuImportCSV"));
}

void DataViewController::setUpList(QAbstractItemView *view, Level level)
{
    auto *selection = new grid::GuardedSelectionModel(view->model(), view);
    if (view == ui->resultsList) {
        selection->setGuard([this](const QItemSelection &s, QItemSelectionModel::SelectionFlags c) {
            return m_editor.allowsSelection(s, int(c));
        });
    } else {
        // While a new row is typed nothing else may be chosen.
        selection->setGuard([this](const QItemSelection &, QItemSelectionModel::SelectionFlags) {
            return m_editor.allowsListSelection();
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

} // namespace veldry::manager::navigator
