/*
 * Defines the logging categories under the names Qt's filter rules match.
 */
#include "PrefsLog.h"

namespace veldry::prefs {

Q_LOGGING_CATEGORY(lcPrefs, "veldry.prefs")
Q_LOGGING_CATEGORY(lcSystemPaths, "veldry.prefs.paths")

} // namespace veldry::prefs
