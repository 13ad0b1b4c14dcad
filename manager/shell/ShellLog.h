#pragma once

// The logging categories of this library (one header, defined in ShellLog.cpp).

#include <QLoggingCategory>

namespace veldry::manager {

Q_DECLARE_LOGGING_CATEGORY(lcShell) // "veldry.shell"

} // namespace veldry::manager
