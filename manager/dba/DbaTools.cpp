/*
 * Binds the panel's class to the name the ToolRegistry knows it by.
 */
#include "DbaTools.h"

#include "MySQLDBAPanel.h"

#include "shell/ToolRegistry.h"

namespace veldry::manager::dba {

void registerTools()
{
    ToolRegistry::addWindow<MySQLDBAPanel>(QStringLiteral("MySQLDBAPanel"));
}

} // namespace veldry::manager::dba
