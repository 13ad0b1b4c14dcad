/*
 * Defines the logging category that UiLog.h declares for the library.
 */
#include "UiLog.h"

namespace veldry::ui {

Q_LOGGING_CATEGORY(lcInstance, "veldry.ui.instance")

} // namespace veldry::ui
