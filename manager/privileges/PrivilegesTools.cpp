#include "PrivilegesTools.h"

namespace veldry::manager::privileges {

void registerTools() { }

} // namespace veldry::manager::privileges
