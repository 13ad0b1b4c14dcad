#pragma once

// The logging categories of this library (one header, defined in PrefsLog.cpp).

#include <QLoggingCategory>

namespace veldry::prefs {

Q_DECLARE_LOGGING_CATEGORY(lcPrefs) // "veldry.prefs"
Q_DECLARE_LOGGING_CATEGORY(lcSystemPaths) // "veldry.prefs.paths"

} // namespace veldry::prefs
