#pragma once

namespace veldry::manager::dba {

// Registers the DBA panel ("MySQLDBAPanel") with the ToolRegistry. UI thread.
void registerTools();

} // namespace veldry::manager::dba
