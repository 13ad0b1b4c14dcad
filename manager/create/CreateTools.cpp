/*
 * Registers the three creation windows under fixed string names, each spelled like its class, so
 * that ToolRegistry knows every window type by its name.
 */
#include "CreateTools.h"

#include "CreateDBController.h"
#include "CreateTableController.h"
#include "CreateUserController.h"

#include "shell/ToolRegistry.h"

namespace veldry::manager::create {

void registerTools()
{
    ToolRegistry::addWindow<CreateTableController>(QStringLiteral("CreateTableController"));
    ToolRegistry::addWindow<CreateDBController>(QStringLiteral("CreateDBController"));
    ToolRegistry::addWindow<CreateUserController>(QStringLiteral("CreateUserController"));
}

} // namespace veldry::manager::create
