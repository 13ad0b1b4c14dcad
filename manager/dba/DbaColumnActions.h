#pragma once

#include "DbaStatements.h"
#include "MySQLDBAPanel.h"

#include <QString>
#include <optional>

namespace veldry::manager::dba {

class ColumnSheet;

// The DBA panel's actions on a table's columns and indexes: the add-column and change-column
// sheets (which this creates over the results window, their buttons wired to the panel's slots),
// dropping a column or an index after an alert, and a rename typed in the browser's column level.
// A sheet or an alert acts on the table and column that were selected when it opened. Does nothing
// while the panel waits on the server. UI thread only; lives as long as the panel.
class DbaColumnActions
{
public:
    explicit DbaColumnActions(MySQLDBAPanel &panel);

    void viewIndexListDoKill();
    void viewSchemaListDoAddColumn();
    void addColumnDoAdd();
    void addColumnDoCancel();
    void viewSchemaListDoEditColumn();
    void editColumnDoChange();
    void editColumnDoCancel();
    void viewSchemaListDoDropColumn();
    // The column level's row `row` renamed to `newName`; true when the server took the new name.
    bool renameColumn(int row, const QString &newName);

private:
    using Target = MySQLDBAPanel::Target;

    // The server, database and table chosen in the browser (no item), when all three are.
    std::optional<Target> chosenTable() const;

    void dropIndex(const Target &target);
    void dropColumn(const Target &target);
    // After a change of the target's columns: the column level, or else the definition view.
    void reloadColumns(const Target &target, const QString &renamedTo = {});

    MySQLDBAPanel &m_panel;
    ColumnSheet *m_addSheet = nullptr; // addColumnWindow
    ColumnSheet *m_editSheet = nullptr; // editColumnWindow
    std::optional<Target> m_addTarget;
    std::optional<Target> m_editTarget;
    ColumnDefinition m_editedColumn; // as the change sheet showed it when it opened
};

} // namespace veldry::manager::dba
