/*
 * Runs the table designer window, from picking a server and database to sending the finished
 * statement. initWithServer() must come first, since it creates the widgets and the grid model
 * that the slots use. Choosing a server reads its database names; the add and delete slots edit
 * m_columns directly and then reload the model. createTableDoCreate() combines the pop-ups, the
 * table name and m_columns into one statement. The slots that change or read this state first take
 * a guard from m_op and return if it is refused.
 */
#include "CreateTableController.h"
#include "ui_CreateTable.h"

#include "ColumnListModel.h"
#include "CreateTableStatement.h"
#include "ServerSelection.h"

#include "db/Statements.h"
#include "shell/DbOperation.h"
#include "shell/ManagerContext.h"
#include "shell/PreferenceKeys.h"
#include "ui/StatusLine.h"

#include <QHeaderView>

namespace veldry::manager::create {

namespace {

const QString SelectDatabase = QStringLiteral("Select Database");
const QString ChooseDatabase = QStringLiteral("Choose Database...");

} // namespace

CreateTableController::CreateTableController(QWidget *parent)
    : QWidget(parent)
{ }

CreateTableController::~CreateTableController()
{
    // The grid reads the column list until it is gone, and the list is a member, which goes
    // before the base class deletes the child widgets.
    if (m_ui)
        delete m_ui->createTableColumnList;
}

bool CreateTableController::initWithServer(const QString &)
{
    if (m_ui)
        return true;
    m_ui = std::make_unique<Ui::CreateTable>();
    m_ui->setupUi(this);

    auto &store = ManagerContext::preferences();
    // Registered before expertMode() first reads the key below, so that a preference nobody has
    // set can answer "YES".
    store.registerDefaults({ { QString::fromLatin1(keys::ExpertMode), QStringLiteral("YES") } });
    m_servers = ServerList::loadShared(m_op.status());
    loadServerList();
    m_ui->createTableTBName->setText(QStringLiteral("newTable"));

    // Kept for the life of the window: the grid stores data types as positions in this list, and
    // createTableDoCreate() compares the mode again before it reads them.
    m_expertAtOpen = expertMode();
    m_model = new ColumnListModel(m_columns, typeItems(m_expertAtOpen), this);
    ColumnGridView *grid = m_ui->createTableColumnList;
    grid->setModel(m_model);
    QHeaderView *header = grid->horizontalHeader();
    // One width for each grid column. The array takes its size from ColumnList::ColumnCount, so a
    // column added there without a width here would be given 0.
    const int widths[ColumnList::ColumnCount] = { 140, 165, 95, 90, 175, 100 };
    for (int c = 0; c < ColumnList::ColumnCount; ++c)
        header->resizeSection(c, widths[c]);

    // Pop-ups with a placeholder act on the user's choice only: a combo box also reports index
    // changes while it is being filled.
    connect(m_ui->dbServerSelection, &QComboBox::activated, this,
            &CreateTableController::dbServerSelectionChanged);
    connect(m_ui->refreshButton, &QPushButton::clicked, this, &CreateTableController::refresh);
    connect(m_ui->createTableAddColumnButton, &QPushButton::clicked, this,
            &CreateTableController::createTableAddColumn);
    connect(m_ui->createTableDeleteColumnButton, &QPushButton::clicked, this,
            &CreateTableController::createTableDeleteColumn);
    connect(m_ui->createTableDoCreateButton, &QPushButton::clicked, this,
            &CreateTableController::createTableDoCreate);
    // createTableAddColumn() enables the button and createTableDeleteColumn() disables it with the
    // last row, which keeps a statement with no columns from being sent.
    m_ui->createTableDoCreateButton->setEnabled(false);

    activateDoc();
    return true;
}

bool CreateTableController::expertMode() const
{
    // The comparison is exact: any other text, "yes" included, selects the basic type list.
    return ManagerContext::preferences().text(QString::fromLatin1(keys::ExpertMode))
        == QLatin1String("YES");
}

void CreateTableController::activateDoc()
{
    show();
    raise();
    activateWindow();
}

void CreateTableController::loadServerList()
{
    // With no server entries both pop-ups keep what they already hold.
    if (m_servers.count() == 0)
        return;
    loadServerPopUp(m_ui->dbServerSelection, m_servers);
    const QSignalBlocker blocker(m_ui->createTableDBSelection);
    // A database picked earlier is dropped along with the old server choice. The placeholder
    // becomes index 0, which createTableDoCreate() refuses.
    m_ui->createTableDBSelection->clear();
    m_ui->createTableDBSelection->addItem(SelectDatabase);
}

void CreateTableController::refresh()
{
    const auto guard = m_op.begin();
    if (!guard)
        return;
    loadServerList();
}

void CreateTableController::dbServerSelectionChanged()
{
    const auto guard = m_op.begin();
    if (!guard)
        return;
    QComboBox *databases = m_ui->createTableDBSelection;
    const auto entry = chosenEntry(m_ui->dbServerSelection, m_servers);
    if (!entry) {
        // The placeholder names no server: no database can be chosen either.
        const QSignalBlocker blocker(databases);
        databases->clear();
        databases->addItem(SelectDatabase);
        return;
    }
    {
        // The old names go before the read starts, so a slow, failed or stopped read cannot leave
        // the previous server's databases on offer beside the new server.
        const QSignalBlocker blocker(databases);
        databases->clear();
        databases->addItem(ChooseDatabase);
    }
    DbOperation op = m_op.db();
    const auto names = op.readList(*entry, QString(), db::showDatabasesStatement(),
                                   DbOperation::Messages::Errors);
    // Without a list only the placeholder remains, and creation stops at its index check. m_ui is
    // tested again because the read waits while the window stays alive to events.
    if (!names || !m_ui)
        return;
    const QSignalBlocker blocker(databases);
    for (const QString &name : *names)
        databases->addItem(name);
}

void CreateTableController::createTableAddColumn()
{
    const auto guard = m_op.begin();
    if (!guard)
        return;
    // Text still in an open cell editor has to reach m_columns before the rows change and the
    // model reloads.
    m_ui->createTableColumnList->commitOpenEditor();
    m_columns.addRow();
    m_model->reload();
    m_ui->createTableDoCreateButton->setEnabled(true);
}

void CreateTableController::createTableDeleteColumn()
{
    const auto guard = m_op.begin();
    if (!guard)
        return;
    ColumnGridView *grid = m_ui->createTableColumnList;
    // What is being typed into the row belongs to it, not to the row that moves into its place.
    grid->commitOpenEditor();
    const QModelIndexList selected = grid->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    const int row = selected.first().row();
    m_columns.removeRow(row);
    m_model->reload();
    if (m_columns.rowCount() == 0) {
        m_ui->createTableDoCreateButton->setEnabled(false);
    } else {
        // Selects the row that moved into the gap, or the new last one. Deleting row 0 of three
        // selects row 0 again; deleting row 2 leaves two rows, so qMin(2, 1) selects row 1.
        const int next = qMin(row, m_columns.rowCount() - 1);
        grid->selectRow(next);
    }
}

void CreateTableController::createTableDoCreate()
{
    const auto guard = m_op.begin();
    if (!guard)
        return;
    // Otherwise designs() would miss the cell the user is still typing in.
    m_ui->createTableColumnList->commitOpenEditor();
    ui::StatusLine status = m_op.status();
    // Item 0 is always one of the two placeholders.
    if (m_ui->createTableDBSelection->currentIndex() < 1) {
        status.showText(QStringLiteral("No database selected. Stopping Creation."));
        return;
    }
    const auto entry = chosenEntry(m_ui->dbServerSelection, m_servers);
    if (!entry) {
        status.showText(QStringLiteral("No server selected. Aborting."));
        return;
    }
    // The preference decides again how the stored indexes are read; had it changed under the
    // window, they would name other types than the ones the user chose.
    const bool expert = expertMode();
    // A changed mode stops creation even when every index fits both lists: index 2 is SMALLINT in
    // the expert list but INTEGER in the basic one. A nullopt from createTableStatement() ends in
    // the same message.
    const auto statement = expert == m_expertAtOpen
        ? createTableStatement(m_ui->createTableDBSelection->currentText(),
                               m_ui->createTableTBName->text(), m_columns.designs(), expert)
        : std::nullopt;
    if (!statement) {
        status.showText(QStringLiteral("The data type list changed since this window opened; "
                                       "choose the data types again. Stopping Creation."));
        return;
    }
    DbOperation(status).runStatement(*entry, *statement);
}

} // namespace veldry::manager::create
