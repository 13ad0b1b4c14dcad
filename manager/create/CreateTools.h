#pragma once

namespace veldry::manager::create {

// Registers the creation tools ("CreateTableController", "CreateDBController",
// "CreateUserController") with the ToolRegistry. UI thread.
void registerTools();

} // namespace veldry::manager::create
