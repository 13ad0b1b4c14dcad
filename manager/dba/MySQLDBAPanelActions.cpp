// The DBA panel's action slots: each hands over to the part of the panel that does it.

#include "DbaColumnActions.h"
#include "DbaInfoViews.h"
#include "DbaTableActions.h"
#include "MySQLDBAPanel.h"

namespace veldry::manager::dba {

// --- information views ------------------------------------------------------------------------

void MySQLDBAPanel::viewProcesslist()
{
    // The slots use m_views, m_tables and m_columns without a null check, so all three parts must
    // exist before a signal can reach the panel.
    m_views->viewProcesslist();
}

void MySQLDBAPanel::viewProcesslistDoKill()
{
    // Handled by the same object that shows the list, whereas the actions on the table status,
    // index and schema lists go to m_tables or m_columns.
    m_views->viewProcesslistDoKill();
}

void MySQLDBAPanel::viewServerStatusList()
{
    m_views->viewServerStatusList();
}

void MySQLDBAPanel::viewServerVariablesList()
{
    m_views->viewServerVariablesList();
}

void MySQLDBAPanel::viewAccessPrivilegesList()
{
    m_views->viewAccessPrivilegesList();
}

void MySQLDBAPanel::viewTableStatusList()
{
    m_views->viewTableStatusList();
}

void MySQLDBAPanel::viewOpenTablesList()
{
    m_views->viewOpenTablesList();
}

void MySQLDBAPanel::viewSchemaList()
{
    m_views->viewSchemaList();
}

void MySQLDBAPanel::viewCreateTableList()
{
    m_views->viewCreateTableList();
}

void MySQLDBAPanel::viewIndexList()
{
    m_views->viewIndexList();
}

void MySQLDBAPanel::refreshTableStatus()
{
    m_views->refreshTableStatus();
}

void MySQLDBAPanel::refreshTableDefinition()
{
    m_views->refreshTableDefinition();
}

FieldDefinition MySQLDBAPanel::fieldDefinition(int field) const
{
    // The field number is passed on unchecked, so callers must keep to the range m_views accepts.
    return m_views->fieldDefinition(field);
}

// --- tables -----------------------------------------------------------------------------------

void MySQLDBAPanel::viewTableStatusDoAnalyze()
{
    // Analyze, check, repair and optimize share one routine and differ only in the Maintenance
    // value, so a change to runMaintenance() reaches all four.
    m_tables->runMaintenance(Maintenance::Analyze);
}

void MySQLDBAPanel::viewTableStatusDoCheck()
{
    m_tables->runMaintenance(Maintenance::Check);
}

void MySQLDBAPanel::viewTableStatusDoRepair()
{
    m_tables->runMaintenance(Maintenance::Repair);
}

void MySQLDBAPanel::viewTableStatusDoOptimize()
{
    m_tables->runMaintenance(Maintenance::Optimize);
}

void MySQLDBAPanel::viewTableStatusDoDrop()
{
    // Dropping has its own method and is not a Maintenance value, so changes to runMaintenance()
    // do not touch it.
    m_tables->viewTableStatusDoDrop();
}

// --- columns and indexes ---------------------------------------------------------------------

void MySQLDBAPanel::viewIndexListDoKill()
{
    // The index list is filled through m_views, but acting on it belongs to m_columns.
    m_columns->viewIndexListDoKill();
}

void MySQLDBAPanel::viewSchemaListDoAddColumn()
{
    m_columns->viewSchemaListDoAddColumn();
}

void MySQLDBAPanel::addColumnDoAdd()
{
    // Opening, confirming and cancelling go to the same object, so whatever the three steps share
    // can stay inside m_columns.
    m_columns->addColumnDoAdd();
}

void MySQLDBAPanel::addColumnDoCancel()
{
    m_columns->addColumnDoCancel();
}

void MySQLDBAPanel::viewSchemaListDoEditColumn()
{
    m_columns->viewSchemaListDoEditColumn();
}

void MySQLDBAPanel::editColumnDoChange()
{
    m_columns->editColumnDoChange();
}

void MySQLDBAPanel::editColumnDoCancel()
{
    m_columns->editColumnDoCancel();
}

void MySQLDBAPanel::viewSchemaListDoDropColumn()
{
    m_columns->viewSchemaListDoDropColumn();
}

} // namespace veldry::manager::dba
