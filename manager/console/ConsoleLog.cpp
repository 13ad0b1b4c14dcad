/*
 * The single definition behind lcConsole(); a second one would not link.
 */
#include "ConsoleLog.h"

namespace veldry::manager::console {

Q_LOGGING_CATEGORY(lcConsole, "veldry.console")

} // namespace veldry::manager::console
