#pragma once

namespace veldry::manager {

// Registers the tools of every tool library the program is built with (the list in
// manager/app/CMakeLists.txt): the shell's own, then each tool's registerTools().
void registerAllTools();

} // namespace veldry::manager
