#pragma once

// The logging categories of this library (one header, defined in UiLog.cpp).

#include <QLoggingCategory>

namespace veldry::ui {

Q_DECLARE_LOGGING_CATEGORY(lcInstance) // "veldry.ui.instance"

} // namespace veldry::ui
