/*
 * Defines the logging category that the launcher's messages go to.
 */
#include "LaunchLog.h"

namespace veldry::launch {

Q_LOGGING_CATEGORY(lcLaunch, "veldry.launch")

} // namespace veldry::launch
