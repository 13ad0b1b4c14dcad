/*
 * Makes DataViewController available as a window of the shell, looked up by its name.
 */
#include "NavigatorTools.h"

#include "DataViewController.h"

#include "shell/ToolRegistry.h"

namespace veldry::manager::navigator {

void registerTools()
{
    ToolRegistry::addWindow<DataViewController>(QStringLiteral("DataViewController"));
}

} // namespace veldry::manager::navigator
