#pragma once

#include "DbaStatements.h"
#include "MySQLDBAPanel.h"

#include <QString>

namespace veldry::manager::dba {

// The DBA panel's actions on tables: the maintenance verbs on the table selected in the table
// status list (their results in the maintenance results window, which this creates over the
// panel), dropping that table after an alert, and a rename typed in the browser's table level.
// Does nothing while the panel waits on the server. UI thread only; lives as long as the panel.
class DbaTableActions
{
public:
    explicit DbaTableActions(MySQLDBAPanel &panel);

    MaintenanceResultsWindow *resultsWindow() const { return m_results; }

    void runMaintenance(Maintenance verb);
    // Asks before dropping the table selected in the table status list; the server's own grant
    // tables are refused.
    void viewTableStatusDoDrop();
    // The table level's row `row` renamed to `newName`; true when the server took the new name.
    bool renameTable(int row, const QString &newName);

private:
    void dropTable(const MySQLDBAPanel::Target &target);

    MySQLDBAPanel &m_panel;
    MaintenanceResultsWindow *m_results = nullptr; // theTMResults' window, the panel's child
    bool m_placed = false;
};

} // namespace veldry::manager::dba
