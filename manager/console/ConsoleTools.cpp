/*
 * Enters the console's controller class in the tool registry as a window, under a string name.
 */
#include "ConsoleTools.h"

#include "SQLConsoleController.h"

#include "shell/ToolRegistry.h"

namespace veldry::manager::console {

void registerTools()
{
    ToolRegistry::addWindow<SQLConsoleController>(QStringLiteral("SQLConsoleController"));
}

} // namespace veldry::manager::console
