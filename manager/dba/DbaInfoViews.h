#pragma once

#include "DbaResultsWindow.h"
#include "DbaStatements.h"

#include "db/Catalogue.h"

#include <QString>
#include <vector>

namespace veldry::manager::dba {

class MySQLDBAPanel;

// The information views of the DBA panel's results window: a server's process list, status,
// variables and access privileges, a database's table status and open tables, a table's
// definition, creation statement and indexes. Each reads what the panel's browser has selected
// now into its view and heading; the panel's slots of the same names call them. Does nothing while
// the panel waits on the server. UI thread only; lives as long as the panel's results window.
class DbaInfoViews
{
public:
    explicit DbaInfoViews(MySQLDBAPanel &panel);

    void viewProcesslist();
    // Kills the thread selected in the process list, then lists the processes again.
    void viewProcesslistDoKill();
    void viewServerStatusList();
    void viewServerVariablesList();
    void viewAccessPrivilegesList();

    void viewTableStatusList();
    void viewOpenTablesList();
    void viewSchemaList();
    void viewCreateTableList();
    void viewIndexList();

    // The Refresh buttons of the table status and the table definition: the browser level they
    // describe is read again with the view, so the two agree after changes made elsewhere.
    void refreshTableStatus();
    void refreshTableDefinition();

    // The table whose row is selected in the table status list, or a null string.
    QString tableStatusSelection() const;
    // Field `field` of the table definition as a rename rebuilds it, its default as the server
    // defines it.
    FieldDefinition fieldDefinition(int field) const;

private:
    void fillList(DbaResultsWindow::View view,
                  const QString &statement,
                  const QString &database,
                  const QString &heading);
    void fillServerList(DbaResultsWindow::View view, const QString &statement);
    void showResultsIn(DbaResultsWindow::View view, std::optional<ResultGrid> grid);

    MySQLDBAPanel &m_panel;
    std::vector<db::FieldCatalogue> m_fieldCatalogue; // by row of the table definition
};

} // namespace veldry::manager::dba
