/*
 * Defines the logging category that ShellLog.h declares for this library.
 */
#include "ShellLog.h"

namespace veldry::manager {

Q_LOGGING_CATEGORY(lcShell, "veldry.shell")

} // namespace veldry::manager
