// The DBA panel's information views: what each reads and how its view shows it.

#include "DbaInfoViews.h"

#include "MySQLDBAPanel.h"

#include "db/FieldGrid.h"
#include "grid/ResultGridModel.h"
#include "privileges/PrivConPanel.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTableView>

namespace veldry::manager::dba {

using V = DbaResultsWindow;

DbaInfoViews::DbaInfoViews(MySQLDBAPanel &panel)
    : m_panel(panel)
{ }

// Takes the result by value and moves it into the view's model. A missing result becomes an empty
// ResultGrid, so a failed statement clears the rows of the previous one instead of leaving them
// under a new heading. The fit in showGridIn has to come after setGrid, because it measures the
// cells the model holds.
void DbaInfoViews::showResultsIn(DbaResultsWindow::View view, std::optional<ResultGrid> grid)
{
    const ResultView &v = m_panel.resultsWindow_->view(view);
    v.model->setGrid(grid ? std::move(*grid) : ResultGrid());
    showGridIn(v.list);
}

// --- server information -----------------------------------------------------------------------

void DbaInfoViews::fillServerList(DbaResultsWindow::View view, const QString &statement)
{
    // Shared path of the process list, status and variables views. An empty key means no server is
    // selected, and the view then keeps its old heading and rows. The key is the server's number
    // as text, which toInt() turns back for the lookup of the display name.
    if (m_panel.m_op.busy())
        return;
    const QString key = m_panel.selectedServerKey();
    if (key.isEmpty())
        return;
    auto grid = m_panel.showResults(key, QString(), statement);
    m_panel.resultsWindow_->view(view).heading->setText(
        QStringLiteral("Results for ") + statement + QStringLiteral(" on ")
        + m_panel.m_servers.entry(key.toInt()).displayName);
    // The heading is set whether or not the statement gave a grid, so an empty list still says
    // which statement and server it belongs to.
    showResultsIn(view, std::move(grid));
}

void DbaInfoViews::viewProcesslist()
{
    fillServerList(V::ProcessList, processListStatement());
}

void DbaInfoViews::viewServerStatusList()
{
    fillServerList(V::ServerStatus, serverStatusStatement());
}

void DbaInfoViews::viewServerVariablesList()
{
    fillServerList(V::ServerVariables, serverVariablesStatement());
}

void DbaInfoViews::viewProcesslistDoKill()
{
    if (m_panel.m_op.busy())
        return;
    const ResultView &v = m_panel.resultsWindow_->view(V::ProcessList);
    const int row = MySQLDBAPanel::selectedRow(v.list);
    const QString key = m_panel.selectedServerKey();
    // Three things must hold before the cell is read: a usable selected row, a selected server,
    // and a grid with at least one column. Before the first listing the grid may have none.
    if (row < 0 || key.isEmpty() || v.model->grid().columnCount() == 0)
        return;
    // value() takes the column first, then the row, so this reads the first column of the selected
    // row. killStatement() may give nothing for that text, and then no statement is sent.
    const auto statement = killStatement(v.model->grid().value(0, row));
    if (!statement)
        return;
    // The result is dropped on purpose of the next line: the list is read again whatever the
    // server answered, and the rows show whether the thread is still there.
    m_panel.showResults(key, QString(), *statement);
    viewProcesslist();
}

void DbaInfoViews::viewAccessPrivilegesList()
{
    if (m_panel.m_op.busy())
        return;
    const QString key = m_panel.selectedServerKey();
    if (key.isEmpty())
        return;
    m_panel.resultsWindow_->view(V::ServerPrivileges)
        .heading->setText(QStringLiteral("Access Privileges for Database Server at ")
                          + m_panel.m_servers.entry(key.toInt()).host);
    // Held until the function returns, so the three refreshes run under one wait. The busy() check
    // above must come before it.
    const auto wait = m_panel.m_op.begin();
    privileges::PrivConPanel *editor = m_panel.privController;
    editor->hostRefresh();
    editor->userRefresh();
    editor->dbRefresh();
}

// --- database information ---------------------------------------------------------------------

void DbaInfoViews::fillList(DbaResultsWindow::View view,
                            const QString &statement,
                            const QString &database,
                            const QString &heading)
{
    // The caller chooses between two ways of naming the database. Table status and open tables
    // carry it inside the statement and pass a null string here; the index statement names only
    // the table, so its database is passed for the connection.
    if (m_panel.m_op.busy())
        return;
    const QString key = m_panel.selectedServerKey();
    auto grid = m_panel.showResults(key, database, statement);
    m_panel.resultsWindow_->view(view).heading->setText(heading);
    showResultsIn(view, std::move(grid));
}

void DbaInfoViews::viewTableStatusList()
{
    if (m_panel.m_op.busy())
        return;
    const QString database = m_panel.selectedDatabase();
    if (database.isNull())
        return;
    // The list must be filled before its columns are hidden, since the loop below runs over the
    // columns of the new grid.
    fillList(V::TableStatus, tableStatusStatement(database), QString(),
             QStringLiteral("Table status for ") + database);
    // The columns worth reading at a glance; the others stay in the grid.
    QTableView *list = m_panel.resultsWindow_->view(V::TableStatus).list;
    // Zero-based column positions. With 18 columns, 0 to 17, these five are hidden and 13 stay
    // visible; a nineteenth column, position 18, is hidden by the c > 17 test. Each column is set
    // either way on every call, so one hidden earlier comes back if it no longer qualifies.
    static const QList<int> hidden { 2, 7, 13, 15, 16 };
    for (int c = 0; c < list->model()->columnCount(); ++c)
        list->setColumnHidden(c, hidden.contains(c) || c > 17);
}

void DbaInfoViews::refreshTableStatus()
{
    if (m_panel.m_op.busy())
        return;
    const MySQLDBAPanel::Target shown {
        m_panel.selectedServerKey(), m_panel.selectedDatabase(), {}, {}
    };
    // The plain view is the fallback for when the browser level could not be reloaded. With no
    // database selected the reload is skipped, and viewTableStatusList() then returns without
    // doing anything.
    if (shown.database.isNull() || !m_panel.reloadTableLevel(shown))
        viewTableStatusList();
}

void DbaInfoViews::viewOpenTablesList()
{
    if (m_panel.m_op.busy())
        return;
    const QString database = m_panel.selectedDatabase();
    if (database.isNull())
        return;
    fillList(V::OpenTables, openTablesStatement(database), QString(),
             QStringLiteral("Open tables for ") + database);
}

QString DbaInfoViews::tableStatusSelection() const
{
    const ResultView &v = m_panel.resultsWindow_->view(V::TableStatus);
    const int row = MySQLDBAPanel::selectedRow(v.list);
    // The column count is checked as well as the row, so that the first column is not read from a
    // grid without columns.
    if (row < 0 || v.model->grid().columnCount() == 0)
        return QString();
    return v.model->grid().value(0, row);
}

// --- table information ------------------------------------------------------------------------

void DbaInfoViews::viewSchemaList()
{
    if (m_panel.m_op.busy())
        return;
    const QString database = m_panel.selectedDatabase();
    const QString table = m_panel.selectedTable();
    if (database.isNull() || table.isNull())
        return;
    // One read gives both the grid shown and the catalogue details kept beside it. They are
    // replaced or cleared together, because fieldDefinition() pairs them by row number.
    auto definitions = m_panel.readFieldDefinitions(m_panel.selectedServerKey(), database, table);
    const ResultView &v = m_panel.resultsWindow_->view(V::TableDefinition);
    v.heading->setText(QStringLiteral("Table Schema for ") + database + u'.' + table);
    if (definitions) {
        // The model's present titles are handed back with the new grid, so the column titles stay
        // as they were set up.
        v.model->setGrid(std::move(definitions->grid), v.model->titles());
        m_fieldCatalogue = std::move(definitions->catalogue);
    } else {
        v.model->clearRows();
        m_fieldCatalogue.clear();
    }
    v.list->resizeColumnsToContents();
    // Must follow the fit to contents, which would otherwise overwrite this fixed width.
    v.list->setColumnWidth(db::DefPrimaryKey, 28);
}

void DbaInfoViews::refreshTableDefinition()
{
    if (m_panel.m_op.busy())
        return;
    const MySQLDBAPanel::Target shown {
        m_panel.selectedServerKey(), m_panel.selectedDatabase(), m_panel.selectedTable(), {}
    };
    if (shown.table.isNull() || !m_panel.reloadColumnLevel(shown))
        viewSchemaList();
}

// Combines two sources by the same index: the visible columns from the panel's field grid and the
// rest from m_fieldCatalogue. That works only while both keep the same row order, which is why the
// definition list is created without sorting. A field outside the grid gives a default
// FieldDefinition.
FieldDefinition DbaInfoViews::fieldDefinition(int field) const
{
    const ResultGrid &defs = m_panel.fields();
    FieldDefinition f;
    if (field < 0 || field >= defs.rowCount())
        return f;
    f.name = defs.value(db::DefName, field);
    f.type = defs.value(db::DefType, field);
    f.null = defs.value(db::DefNull, field);
    f.autoIncrement = defs.value(db::DefAutoIncrement, field);
    // The catalogue is checked separately as it may have fewer entries than the grid has rows;
    // with 5 rows and 3 entries, field 4 gets its name and type but keeps the default values for
    // the rest. The cast is sound because negative fields have already returned.
    if (size_t(field) < m_fieldCatalogue.size()) {
        const db::FieldCatalogue &c = m_fieldCatalogue[size_t(field)];
        f.defaultValue = c.defaultValue.text;
        f.defaultIsExpression = c.defaultValue.expression;
        f.keptOptions = c.keptOptions;
        f.kept = c.kept;
    }
    return f;
}

void DbaInfoViews::viewCreateTableList()
{
    if (m_panel.m_op.busy())
        return;
    const QString database = m_panel.selectedDatabase();
    const QString table = m_panel.selectedTable();
    if (database.isNull() || table.isNull())
        return;
    const auto grid = m_panel.showResults(m_panel.selectedServerKey(), database,
                                          showCreateTableStatement(table));
    const ResultView &v = m_panel.resultsWindow_->view(V::CreateTableCommand);
    v.heading->setText(QStringLiteral("Create Table Command for ") + database + u'.' + table);
    // The creation statement is read from the second column of the first row, so both must exist.
    // A failed or shorter result clears the text, and the previous table's statement does not stay
    // under this heading.
    if (grid && grid->columnCount() > 1 && grid->rowCount() > 0)
        v.text->setPlainText(grid->value(1, 0));
    else
        v.text->clear();
}

void DbaInfoViews::viewIndexList()
{
    if (m_panel.m_op.busy())
        return;
    const QString database = m_panel.selectedDatabase();
    const QString table = m_panel.selectedTable();
    if (database.isNull() || table.isNull())
        return;
    fillList(V::IndexDefinition, showIndexStatement(table), database,
             QStringLiteral("Indexes for ") + database + u'.' + table);
    // Every row names the table of the heading.
    QTableView *list = m_panel.resultsWindow_->view(V::IndexDefinition).list;
    // The first column is hidden only when at least two others remain: with 3 columns it goes,
    // with 2 it stays. The call also shows it again after a wider result had hidden it.
    list->setColumnHidden(0, list->model()->columnCount() > 2);
}

} // namespace veldry::manager::dba
