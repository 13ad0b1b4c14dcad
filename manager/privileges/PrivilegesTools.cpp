/*
 * Makes the privilege editor's window known to the tool registry under its string name.
 */
#include "PrivilegesTools.h"

#include "PrivConnectionsController.h"

#include "shell/ToolRegistry.h"

namespace veldry::manager::privileges {

void registerTools()
{
    ToolRegistry::addWindow<PrivConnectionsController>(QStringLiteral("PrivConnectionsController"));
}

} // namespace veldry::manager::privileges
