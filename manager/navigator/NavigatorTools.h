#pragma once

namespace veldry::manager::navigator {

// Registers the navigator's tool ("DataViewController") with the ToolRegistry. UI thread.
void registerTools();

} // namespace veldry::manager::navigator
