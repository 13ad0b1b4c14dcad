#pragma once

#include "PrivilegeStatements.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTableView;

namespace veldry::manager::privileges {

class EntryGridModel;
class PrivConPanel;

// What the editor keeps of one grant table's controls.
struct TableControls
{
    GrantTable table = GrantTable::Db;
    QTableView *grid = nullptr;
    EntryGridModel *model = nullptr;
    std::map<QString, QCheckBox *> boxes {}; // by privilege column
    QLineEdit *host = nullptr;
    QLineEdit *db = nullptr; // db and host tables
    QLineEdit *user = nullptr; // db and user tables
    QLineEdit *password = nullptr; // user table
    QPushButton *save = nullptr;
    QPushButton *discard = nullptr;
    QPushButton *add = nullptr;
    QPushButton *del = nullptr;
    QList<bool> roles {}; // user grid: whether each row is a MariaDB role
    bool shownRole = false; // user table: the entry the detail area shows is a role

    // The selected row, or -1 when not exactly one row is selected.
    int selectedRow() const;
    // The key columns of a grid row.
    EntryIdentity rowIdentity(int row) const;
    // What the identity fields show.
    EntryIdentity fieldIdentity() const;
    // The privilege columns whose box is on (a mixed box counts as off).
    QStringList switchedOn() const;
    void setBoxesEnabled(bool enabled) const;
    void setSaveEnabled(bool enabled) const;
};

// The panel's slots that one table's controls reach.
struct TableSlots
{
    void (PrivConPanel::*switchChanged)();
    void (PrivConPanel::*save)();
    void (PrivConPanel::*discard)();
    void (PrivConPanel::*add)();
    void (PrivConPanel::*del)();
    void (PrivConPanel::*selected)();
};

// Gives the grid of `t` its model with the column `titles`, finds the table's check boxes among
// the panel's children and connects the controls to the panel's slots. `selectionChanged` runs
// on every change of the grid's selection.
void setUpTableControls(TableControls &t,
                        PrivConPanel *panel,
                        QStringList titles,
                        const TableSlots &targets,
                        std::function<void()> selectionChanged);

} // namespace veldry::manager::privileges
