/*
 * Ties the CSV import window's class to the name the registry knows it by.
 */
#include "TransferTools.h"

#include "CSVImportController.h"

#include "shell/ToolRegistry.h"

namespace veldry::manager::transfer {

void registerTools()
{
    ToolRegistry::addWindow<CSVImportController>(QStringLiteral("CSVImportController"));
}

} // namespace veldry::manager::transfer
