#pragma once

namespace veldry::manager::console {

// Registers the console's tool window ("SQLConsoleController") with the launcher.
void registerTools();

} // namespace veldry::manager::console
