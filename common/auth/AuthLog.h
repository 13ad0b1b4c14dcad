#pragma once

// The logging categories of this library (one header, defined in AuthLog.cpp).

#include <QLoggingCategory>

namespace veldry::auth {

Q_DECLARE_LOGGING_CATEGORY(lcAuth) // "veldry.auth"

} // namespace veldry::auth
