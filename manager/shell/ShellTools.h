#pragma once

namespace veldry::manager::shell {

// Registers the tool windows of the shell itself (the server control window).
void registerTools();

} // namespace veldry::manager::shell
