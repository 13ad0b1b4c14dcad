#pragma once

namespace veldry::manager::privileges {

// Registers the privilege editor window ("PrivConnectionsController") with the ToolRegistry.
// UI thread.
void registerTools();

} // namespace veldry::manager::privileges
