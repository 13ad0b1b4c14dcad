#pragma once

// The logging categories of this library (one header, defined in LaunchLog.cpp).

#include <QLoggingCategory>

namespace veldry::launch {

Q_DECLARE_LOGGING_CATEGORY(lcLaunch) // "veldry.launch"

} // namespace veldry::launch
