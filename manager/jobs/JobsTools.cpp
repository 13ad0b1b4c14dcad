/*
 * Pairs each window class with a string key, spelled like the class, under which the tool registry
 * holds it.
 */
#include "JobsTools.h"

#include "DBBackupController.h"
#include "crontabController.h"

#include "shell/ToolRegistry.h"

namespace veldry::manager::jobs {

void registerTools()
{
    ToolRegistry::addWindow<DBBackupController>(QStringLiteral("DBBackupController"));
    ToolRegistry::addWindow<crontabController>(QStringLiteral("crontabController"));
}

} // namespace veldry::manager::jobs
