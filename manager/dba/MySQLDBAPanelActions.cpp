// The actions of the DBA panel's result views: server information, table maintenance, index and
// column editing.

#include "ColumnSheet.h"
#include "MySQLDBAPanel.h"
#include "ui_DBAPanel.h"

#include "db/FieldGrid.h"
#include "grid/ResultGridModel.h"
#include "privileges/PrivConPanel.h"
#include "db/MySQLAdmin.h"
#include "ui/WindowPlacement.h"

#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <memory>

namespace veldry::manager::dba {

using V = DbaResultsWindow;

void MySQLDBAPanel::showResultsIn(DbaResultsWindow::View view, std::optional<ResultGrid> grid)
{
    const ResultView &v = resultsWindow_->view(view);
    v.model->setGrid(grid ? std::move(*grid) : ResultGrid());
    showGridIn(v.list);
}

QMessageBox *MySQLDBAPanel::openAlert(const char *name,
                                      const QString &title,
                                      const QString &message,
                                      const QString &about,
                                      const QString &defaultButton,
                                      const QString &otherButton,
                                      std::function<void()> onDefault)
{
    auto *box = new QMessageBox(resultsWindow_);
    box->setObjectName(QLatin1String(name));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Modal to the results window only: what the alert acts on was taken when it opened.
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(title);
    box->setTextFormat(Qt::PlainText);
    box->setText(message);
    box->setInformativeText(about);
    // Names from the server are shown as they are, never read as markup.
    if (auto *aboutLabel = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        aboutLabel->setTextFormat(Qt::PlainText);
    // Return confirms: safe, since the alert acts on what it names, whatever the browser shows
    // by then. Escape cancels.
    QPushButton *confirm = box->addButton(defaultButton, QMessageBox::AcceptRole);
    box->setDefaultButton(confirm);
    box->setEscapeButton(confirm);
    if (!otherButton.isEmpty())
        box->setEscapeButton(box->addButton(otherButton, QMessageBox::RejectRole));
    // The message reads as the alert's heading. Through a style sheet, so the box measures the
    // bold text when it lays itself out (a font set on the label is not what it measures).
    box->setStyleSheet(QStringLiteral("QLabel#qt_msgbox_label { font-weight: bold; }"));
    connect(box, &QMessageBox::finished, this, [box, confirm, onDefault = std::move(onDefault)] {
        if (box->clickedButton() == confirm && onDefault)
            onDefault();
    });
    box->open();
    return box;
}

// --- server information -----------------------------------------------------------------------

void MySQLDBAPanel::fillServerList(DbaResultsWindow::View view, const QString &statement)
{
    if (m_op.busy())
        return;
    const QString key = selectedServerKey();
    if (key.isEmpty())
        return;
    auto grid = showResults(key, QString(), statement);
    resultsWindow_->view(view).heading->setText(QStringLiteral("Results for ") + statement
                                                + QStringLiteral(" on ")
                                                + m_servers.entry(key.toInt()).displayName);
    showResultsIn(view, std::move(grid));
}

void MySQLDBAPanel::viewProcesslist()
{
    fillServerList(V::ProcessList, QStringLiteral("show processlist"));
}

void MySQLDBAPanel::viewServerStatusList()
{
    fillServerList(V::ServerStatus, QStringLiteral("show status"));
}

void MySQLDBAPanel::viewServerVariablesList()
{
    fillServerList(V::ServerVariables, QStringLiteral("show variables"));
}

void MySQLDBAPanel::viewProcesslistDoKill()
{
    if (m_op.busy())
        return;
    const ResultView &v = resultsWindow_->view(V::ProcessList);
    const int row = selectedRow(v.list);
    const QString key = selectedServerKey();
    if (row < 0 || key.isEmpty() || v.model->grid().columnCount() == 0)
        return;
    const auto statement = killStatement(v.model->grid().value(0, row));
    if (!statement)
        return;
    showResults(key, QString(), *statement);
    viewProcesslist();
}

void MySQLDBAPanel::viewAccessPrivilegesList()
{
    if (m_op.busy())
        return;
    const QString key = selectedServerKey();
    if (key.isEmpty())
        return;
    resultsWindow_->view(V::ServerPrivileges)
        .heading->setText(QStringLiteral("Access Privileges for Database Server at ")
                          + m_servers.entry(key.toInt()).host);
    const auto wait = m_op.begin();
    privController->hostRefresh();
    privController->userRefresh();
    privController->dbRefresh();
}

// --- table maintenance ------------------------------------------------------------------------

void MySQLDBAPanel::fillList(DbaResultsWindow::View view,
                             const QString &statement,
                             const QString &database,
                             const QString &heading)
{
    if (m_op.busy())
        return;
    const QString key = selectedServerKey();
    auto grid = showResults(key, database, statement);
    resultsWindow_->view(view).heading->setText(heading);
    showResultsIn(view, std::move(grid));
}

void MySQLDBAPanel::viewTableStatusList()
{
    if (m_op.busy())
        return;
    const QString database = selectedDatabase();
    if (database.isNull())
        return;
    fillList(V::TableStatus, tableStatusStatement(database), QString(),
             QStringLiteral("Table status for ") + database);
    // The columns worth reading at a glance; the others stay in the grid.
    QTableView *list = resultsWindow_->view(V::TableStatus).list;
    static const QList<int> hidden { 2, 7, 13, 15, 16 };
    for (int c = 0; c < list->model()->columnCount(); ++c)
        list->setColumnHidden(c, hidden.contains(c) || c > 17);
}

void MySQLDBAPanel::refreshTableStatus()
{
    if (m_op.busy())
        return;
    const Target shown { selectedServerKey(), selectedDatabase(), {}, {} };
    if (shown.database.isNull() || !reloadTableLevel(shown))
        viewTableStatusList();
}

void MySQLDBAPanel::viewOpenTablesList()
{
    if (m_op.busy())
        return;
    const QString database = selectedDatabase();
    if (database.isNull())
        return;
    fillList(V::OpenTables, openTablesStatement(database), QString(),
             QStringLiteral("Open tables for ") + database);
}

QString MySQLDBAPanel::tableStatusSelection() const
{
    const ResultView &v = resultsWindow_->view(V::TableStatus);
    const int row = selectedRow(v.list);
    if (row < 0 || v.model->grid().columnCount() == 0)
        return QString();
    return v.model->grid().value(0, row);
}

void MySQLDBAPanel::runMaintenance(Maintenance verb)
{
    if (m_op.busy())
        return;
    const QString database = selectedDatabase();
    const QString table = tableStatusSelection();
    if (database.isNull() || selectedRow(ui->tableList) < 0 || table.isNull())
        return;
    const QString statement = maintenanceStatement(verb, database, table);
    auto grid = showResults(selectedServerKey(), database, statement);
    tmResultsWindow->model()->setGrid(grid ? std::move(*grid) : ResultGrid());
    tmResultsWindow->heading()->setText(QStringLiteral("Results for ") + statement);
    if (!tmResultsWindow->isVisible() && !m_maintenancePlaced) {
        // Over the results it belongs to, a little down and right, the first time.
        tmResultsWindow->move(resultsWindow_->frameGeometry().topLeft() + QPoint(40, 40));
        m_maintenancePlaced = true;
    }
    if (!tmResultsWindow->isVisible())
        ui::WindowPlacement::fitToScreen(tmResultsWindow);
    tmResultsWindow->show();
    tmResultsWindow->raise();
    tmResultsWindow->activateWindow();
    showGridIn(tmResultsWindow->list());
}

void MySQLDBAPanel::viewTableStatusDoAnalyze()
{
    runMaintenance(Maintenance::Analyze);
}

void MySQLDBAPanel::viewTableStatusDoCheck()
{
    runMaintenance(Maintenance::Check);
}

void MySQLDBAPanel::viewTableStatusDoRepair()
{
    runMaintenance(Maintenance::Repair);
}

void MySQLDBAPanel::viewTableStatusDoOptimize()
{
    runMaintenance(Maintenance::Optimize);
}

void MySQLDBAPanel::viewTableStatusDoDrop()
{
    if (m_op.busy())
        return;
    Target target { selectedServerKey(), selectedDatabase(), tableStatusSelection(), {} };
    if (target.serverKey.isEmpty() || target.database.isNull() || selectedRow(ui->tableList) < 0
        || target.table.isNull())
        return;
    if (isProtectedTable(target.database, target.table)) {
        openAlert("systemTableAlert", QStringLiteral("MySQL System Table Selected"),
                  QStringLiteral("You are trying to delete an essential table for MySQL System "
                                 "Management. This table cannot be deleted using the GUI."),
                  QStringLiteral("Table ")
                      + MySQLAdmin::dbQualifiedName(target.database, target.table),
                  QStringLiteral("OK"), QString(), {});
        return;
    }
    // The browser stays usable under the alert, so the alert says what it drops.
    openAlert("dropTableAlert", QStringLiteral("Drop Table"),
              QStringLiteral("Do you really want to drop the selected Table? This Operation "
                             "cannot be undone."),
              QStringLiteral("Table ")
                  + MySQLAdmin::dbQualifiedName(target.database, target.table),
              QStringLiteral("Drop"), QStringLiteral("Cancel"),
              [this, target] { dropTable(target); });
}

void MySQLDBAPanel::dropTable(const Target &target)
{
    if (m_op.busy())
        return;
    runTableChange(target, dropTableStatement(target.database, target.table), {},
                   [this, target](bool) {
                       // The level's own handling, when it ran, has filled the status list already.
                       if (!reloadTableLevel(target))
                           viewTableStatusList();
                   });
}

// --- table definition, creation statement, indexes --------------------------------------------

void MySQLDBAPanel::viewSchemaList()
{
    if (m_op.busy())
        return;
    const QString database = selectedDatabase();
    const QString table = selectedTable();
    if (database.isNull() || table.isNull())
        return;
    auto definitions = readFieldDefinitions(selectedServerKey(), database, table);
    const ResultView &v = resultsWindow_->view(V::TableDefinition);
    v.heading->setText(QStringLiteral("Table Schema for ") + database + u'.' + table);
    if (definitions) {
        v.model->setGrid(std::move(definitions->grid), v.model->titles());
        m_fieldCatalogue = std::move(definitions->catalogue);
    } else {
        v.model->clearRows();
        m_fieldCatalogue.clear();
    }
    v.list->resizeColumnsToContents();
    v.list->setColumnWidth(db::DefPrimaryKey, 28);
}

void MySQLDBAPanel::refreshTableDefinition()
{
    if (m_op.busy())
        return;
    const Target shown { selectedServerKey(), selectedDatabase(), selectedTable(), {} };
    if (shown.table.isNull() || !reloadColumnLevel(shown))
        viewSchemaList();
}

void MySQLDBAPanel::viewCreateTableList()
{
    if (m_op.busy())
        return;
    const QString database = selectedDatabase();
    const QString table = selectedTable();
    if (database.isNull() || table.isNull())
        return;
    const auto grid = showResults(selectedServerKey(), database, showCreateTableStatement(table));
    const ResultView &v = resultsWindow_->view(V::CreateTableCommand);
    v.heading->setText(QStringLiteral("Create Table Command for ") + database + u'.' + table);
    if (grid && grid->columnCount() > 1 && grid->rowCount() > 0)
        v.text->setPlainText(grid->value(1, 0));
    else
        v.text->clear();
}

void MySQLDBAPanel::viewIndexList()
{
    if (m_op.busy())
        return;
    const QString database = selectedDatabase();
    const QString table = selectedTable();
    if (database.isNull() || table.isNull())
        return;
    fillList(V::IndexDefinition, showIndexStatement(table), database,
             QStringLiteral("Indexes for ") + database + u'.' + table);
    // Every row names the table of the heading.
    QTableView *list = resultsWindow_->view(V::IndexDefinition).list;
    list->setColumnHidden(0, list->model()->columnCount() > 2);
}

void MySQLDBAPanel::viewIndexListDoKill()
{
    if (m_op.busy())
        return;
    const ResultView &v = resultsWindow_->view(V::IndexDefinition);
    const int row = selectedRow(v.list);
    Target target { selectedServerKey(), selectedDatabase(), selectedTable(), {} };
    if (row < 0 || v.model->grid().columnCount() < 3 || target.serverKey.isEmpty()
        || target.database.isNull() || target.table.isNull())
        return;
    target.item = v.model->grid().value(2, row);
    const QString about = QStringLiteral("Index ") + MySQLAdmin::dbQuoteIdentifier(target.item)
        + QStringLiteral(" of ") + MySQLAdmin::dbQualifiedName(target.database, target.table);
    if (target.item == QLatin1String("PRIMARY")) {
        openAlert("primaryKeyAlert", QStringLiteral("Primary Key Selected"),
                  QStringLiteral("Primary Keys cannot be deleted."), about, QStringLiteral("OK"),
                  QString(), {});
        return;
    }
    openAlert("deleteIndexAlert", QStringLiteral("Delete Index"),
              QStringLiteral("Do you really want to delete the selected Index?"), about,
              QStringLiteral("Delete"), QStringLiteral("Cancel"),
              [this, target] { dropIndex(target); });
}

void MySQLDBAPanel::dropIndex(const Target &target)
{
    if (m_op.busy())
        return;
    runTableChange(target, dropIndexStatement(target.item, target.table), {},
                   [this](bool) { viewIndexList(); });
}

// --- columns ----------------------------------------------------------------------------------

void MySQLDBAPanel::viewSchemaListDoDropColumn()
{
    if (m_op.busy())
        return;
    const ResultView &v = resultsWindow_->view(V::TableDefinition);
    const int row = selectedRow(v.list);
    Target target { selectedServerKey(), selectedDatabase(), selectedTable(), {} };
    if (row < 0 || target.serverKey.isEmpty() || target.database.isNull() || target.table.isNull())
        return;
    target.item = v.model->grid().value(db::DefName, row);
    openAlert("dropColumnAlert", QStringLiteral("Drop Column"),
              QStringLiteral("Do you really want to drop the selected Column? This Operation "
                             "cannot be undone."),
              QStringLiteral("Column ") + MySQLAdmin::dbQuoteIdentifier(target.item)
                  + QStringLiteral(" of ")
                  + MySQLAdmin::dbQualifiedName(target.database, target.table),
              QStringLiteral("Drop"), QStringLiteral("Cancel"),
              [this, target] { dropColumn(target); });
}

void MySQLDBAPanel::dropColumn(const Target &target)
{
    if (m_op.busy())
        return;
    runTableChange(target, dropColumnStatement(target.database, target.table, target.item), {},
                   [this, target](bool) {
                       if (!reloadColumnLevel(target))
                           viewSchemaList();
                   });
}

void MySQLDBAPanel::viewSchemaListDoAddColumn()
{
    if (m_op.busy())
        return;
    Target target { selectedServerKey(), selectedDatabase(), selectedTable(), {} };
    if (target.serverKey.isEmpty() || target.database.isNull() || target.table.isNull())
        return;
    // The column a new one would follow is the one selected now; none leaves the item empty.
    const ResultView &v = resultsWindow_->view(V::TableDefinition);
    const int row = selectedRow(v.list);
    if (row >= 0)
        target.item = v.model->grid().value(db::DefName, row);
    m_addTarget = target;
    addColumnWindow_->setFeedback(QString());
    addColumnWindow_->open();
}

void MySQLDBAPanel::addColumnDoAdd()
{
    if (m_op.busy())
        return;
    if (!m_addTarget)
        return;
    const ColumnDefinition column = addColumnWindow_->definition();
    const ColumnPosition position = addColumnWindow_->position();
    if (column.name.isEmpty()) {
        addColumnWindow_->setFeedback(QStringLiteral("No Title entered."));
        return;
    }
    if (column.type.isEmpty()) {
        addColumnWindow_->setFeedback(QStringLiteral("No valid datatype entered."));
        return;
    }
    if (position == ColumnPosition::AfterColumn && m_addTarget->item.isNull()) {
        addColumnWindow_->setFeedback(QStringLiteral("No column selected."));
        return;
    }
    const Target target = *m_addTarget;
    m_addTarget.reset();
    addColumnWindow_->hide();
    runTableChange(target,
                   addColumnStatement(target.database, target.table, column, position, target.item),
                   {}, [this, target](bool) {
                       if (!reloadColumnLevel(target))
                           viewSchemaList();
                   });
}

void MySQLDBAPanel::addColumnDoCancel()
{
    m_addTarget.reset();
    addColumnWindow_->hide();
}

void MySQLDBAPanel::viewSchemaListDoEditColumn()
{
    if (m_op.busy())
        return;
    const ResultView &v = resultsWindow_->view(V::TableDefinition);
    const int row = selectedRow(v.list);
    Target target { selectedServerKey(), selectedDatabase(), selectedTable(), {} };
    if (row < 0 || target.serverKey.isEmpty() || target.database.isNull() || target.table.isNull())
        return;
    const FieldDefinition field = fieldDefinition(row);
    target.item = field.name;
    ColumnDefinition column;
    column.name = field.name;
    column.type = field.type;
    column.notNull = field.null != QLatin1String("NULL");
    // The default as the server defines it, so that an expression stays one.
    column.defaultValue = field.defaultValue;
    column.defaultIsExpression = field.defaultIsExpression;
    // Also what the definitions do not show (ON UPDATE, the comment), so that it stays.
    column.options = field.autoIncrement;
    if (!field.keptOptions.isEmpty())
        column.options
            += (column.options.isEmpty() ? QString() : QStringLiteral(" ")) + field.keptOptions;
    // What the sheet cannot show goes with the change unseen (or stops it).
    column.kept = field.kept;
    m_editTarget = target;
    m_editedColumn = column;
    editColumnWindow_->setFeedback(QString());
    editColumnWindow_->setDefinition(column);
    editColumnWindow_->open();
}

void MySQLDBAPanel::editColumnDoChange()
{
    if (m_op.busy())
        return;
    if (!m_editTarget)
        return;
    ColumnDefinition column = editColumnWindow_->definition();
    column.kept = m_editedColumn.kept;
    if (column.name.isEmpty()) {
        editColumnWindow_->setFeedback(QStringLiteral("No Title entered."));
        return;
    }
    if (column.type.isEmpty()) {
        editColumnWindow_->setFeedback(QStringLiteral("No valid datatype entered."));
        return;
    }
    if (m_editTarget->item.isEmpty()) {
        editColumnWindow_->setFeedback(QStringLiteral("No column selected."));
        return;
    }
    const Target target = *m_editTarget;
    m_editTarget.reset();
    editColumnWindow_->hide();
    const QString shownName = MySQLAdmin::dbQuoteIdentifier(target.item);
    if (column == m_editedColumn) {
        // Even an unchanged definition, sent again, would rebuild the column.
        m_status.showText(QStringLiteral("Column ") + shownName
                          + QStringLiteral(" not changed: the sheet was confirmed as it opened."));
        return;
    }
    const ColumnChangePlan plan
        = planColumnChange(target.database, target.table, target.item, m_editedColumn, column);
    if (!plan.nameOnly && !plan.refusal.isEmpty()) {
        m_status.showText(plan.refusal);
        return;
    }
    auto refusedByVersion = std::make_shared<bool>(false);
    std::function<QString(const QString &)> chooser;
    if (plan.nameOnly)
        chooser = [plan, refusedByVersion](const QString &version) {
            return plan.statementFor(version, refusedByVersion.get());
        };
    runTableChange(target, plan.change, std::move(chooser), [this, target, column](bool changed) {
        if (!reloadColumnLevel(target, changed ? column.name : QString()))
            viewSchemaList();
    });
    if (*refusedByVersion)
        m_status.showText(plan.refusal);
}

void MySQLDBAPanel::editColumnDoCancel()
{
    m_editTarget.reset();
    editColumnWindow_->hide();
}

} // namespace veldry::manager::dba
