/*
 * Runs the table actions: each reads the selection or the edited row from the panel, builds its
 * statement with the DbaStatements functions and hands it to the panel to send. Maintenance shows
 * the returned grid in one window that is reused. A drop takes two steps, an alert and then
 * dropTable, joined by a Target captured before the alert opens.
 */
#include "DbaTableActions.h"

#include "DbaAlert.h"
#include "DbaInfoViews.h"
#include "LevelListModel.h"
#include "MySQLDBAPanel.h"
#include "ui_DBAPanel.h"

#include "db/MySQLAdmin.h"
#include "grid/ResultGridModel.h"
#include "ui/WindowPlacement.h"

#include <QLabel>
#include <QTableView>

namespace veldry::manager::dba {

// One window serves every maintenance run. Qt deletes it with its parent, the panel, so no
// destructor is needed here.
DbaTableActions::DbaTableActions(MySQLDBAPanel &panel)
    : m_panel(panel)
    , m_results(new MaintenanceResultsWindow(&panel))
{ }

void DbaTableActions::runMaintenance(Maintenance verb)
{
    if (m_panel.m_op.busy())
        return;
    const QString database = m_panel.selectedDatabase();
    const QString table = m_panel.m_views->tableStatusSelection();
    // The statement works on the table chosen in the status list, but a row must be selected in
    // the browser's table list as well.
    if (database.isNull() || MySQLDBAPanel::selectedRow(m_panel.ui->tableList) < 0
        || table.isNull())
        return;
    const QString statement = maintenanceStatement(verb, database, table);
    auto grid = m_panel.showResults(m_panel.selectedServerKey(), database, statement);
    // Without a grid the model gets an empty one, so rows of an earlier run do not stay under the
    // new heading.
    m_results->model()->setGrid(grid ? std::move(*grid) : ResultGrid());
    m_results->heading()->setText(QStringLiteral("Results for ") + statement);
    // m_placed stays true afterwards, so a window that was closed and shown again keeps the
    // position the user gave it.
    if (!m_results->isVisible() && !m_placed) {
        // Over the results it belongs to, a little down and right, the first time.
        m_results->move(m_panel.resultsWindow_->frameGeometry().topLeft() + QPoint(40, 40));
        m_placed = true;
    }
    if (!m_results->isVisible())
        ui::WindowPlacement::fitToScreen(m_results);
    m_results->show();
    m_results->raise();
    m_results->activateWindow();
    showGridIn(m_results->list());
}

void DbaTableActions::viewTableStatusDoDrop()
{
    if (m_panel.m_op.busy())
        return;
    // A copy of the selection as it is now: the user may select something else before answering
    // the alert.
    const MySQLDBAPanel::Target target { m_panel.selectedServerKey(),
                                         m_panel.selectedDatabase(),
                                         m_panel.m_views->tableStatusSelection(),
                                         {} };
    if (target.serverKey.isEmpty() || target.database.isNull()
        || MySQLDBAPanel::selectedRow(m_panel.ui->tableList) < 0 || target.table.isNull())
        return;
    QWidget *over = m_panel.resultsWindow_;
    // This alert has a single button and an empty handler, so no path leads from it to dropTable.
    if (isProtectedTable(target.database, target.table)) {
        openAlert(over, "systemTableAlert", QStringLiteral("MySQL System Table Selected"),
                  QStringLiteral("You are trying to delete an essential table for MySQL System "
                                 "Management. This table cannot be deleted using the GUI."),
                  QStringLiteral("Table ")
                      + MySQLAdmin::dbQualifiedName(target.database, target.table),
                  QStringLiteral("OK"), QString(), {});
        return;
    }
    // The browser stays usable under the alert, so the alert says what it drops.
    openAlert(over, "dropTableAlert", QStringLiteral("Drop Table"),
              QStringLiteral("Do you really want to drop the selected Table? This Operation "
                             "cannot be undone."),
              QStringLiteral("Table ") + MySQLAdmin::dbQualifiedName(target.database, target.table),
              QStringLiteral("Drop"), QStringLiteral("Cancel"),
              [this, target] { dropTable(target); });
}

void DbaTableActions::dropTable(const MySQLDBAPanel::Target &target)
{
    // Checked a second time because the alert does not block the panel: another operation may have
    // begun while it was open.
    if (m_panel.m_op.busy())
        return;
    // The callback ignores its bool and refreshes the lists either way. It captures `target` by
    // value, since the reference passed in may no longer be valid when it runs.
    m_panel.runTableChange(target, dropTableStatement(target.database, target.table), {},
                           [this, target](bool) {
                               // The level's own handling, when it ran, has filled the status list
                               // already.
                               if (!m_panel.reloadTableLevel(target))
                                   m_panel.m_views->viewTableStatusList();
                           });
}

bool DbaTableActions::renameTable(int row, const QString &newName)
{
    // value() gives an empty string for a row outside the list instead of failing. Rows below
    // TableInfoRows are information rows, not tables, and are turned down in the next test.
    const QString oldName = m_panel.m_tableModel->entries().value(row);
    if (m_panel.m_op.busy() || row < MySQLDBAPanel::TableInfoRows || newName == oldName
        || newName.isEmpty())
        return false;
    const QString key = m_panel.selectedServerKey();
    const QString database = m_panel.selectedDatabase();
    if (key.isEmpty() || database.isNull())
        return false;
    const bool renamed = m_panel.runChange(key, renameTableStatement(database, oldName, newName));
    // The list gets the focus back whether or not the server accepted the new name.
    m_panel.ui->tableList->setFocus();
    return renamed;
}

} // namespace veldry::manager::dba
