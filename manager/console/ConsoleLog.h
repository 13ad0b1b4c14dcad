#pragma once

// The logging categories of this library (one header, defined in ConsoleLog.cpp).

#include <QLoggingCategory>

namespace veldry::manager::console {

Q_DECLARE_LOGGING_CATEGORY(lcConsole) // "veldry.console"

} // namespace veldry::manager::console
