#pragma once

#include "db/ServerEntry.h"

#include <QString>
#include <optional>

namespace veldry::manager::navigator {

class DataViewController;
class StructureSheets;

// The navigator's structural commands: an index over the fields chosen in the field list, and
// dropping the selected table or database, each confirmed on a sheet of the window. A drop sheet
// names its target and keeps it: the confirmation drops what the sheet said, whatever the lists
// show by then.
//
// Part of one DataViewController, whose selection, lists and operation it works on. UI thread.
class StructureCommands
{
public:
    explicit StructureCommands(DataViewController &window);

    // The sheets, on the window; their buttons call the window's slots.
    void setUpSheets();

    // The window's slots of the same names.
    void menuCreateIndex();
    void createIndexCreate();
    void createIndexCancel();
    void createIndexErrorDismiss();
    void menuDropTable();
    void dropTableDoDrop();
    void dropTableCancel();
    void dropDBDoDrop();
    void dropDBCancel();

private:
    // What the open drop sheet names (a table, or a database when `table` is null).
    struct DropTarget
    {
        std::optional<ServerEntry> server;
        QString database;
        QString table;
    };

    DataViewController &w;
    StructureSheets *m_sheets = nullptr;
    DropTarget m_dropNamed;
};

} // namespace veldry::manager::navigator
