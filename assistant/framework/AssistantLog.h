#pragma once

#include <QLoggingCategory>

// The assistants' framework problems (a pane that cannot be found or loaded) go to this category;
// installSystemLog() sends them on to the system log.
Q_DECLARE_LOGGING_CATEGORY(lcAssistant)

namespace veldry::assistant {

// Sends every message of the program to the system log (syslog, which journald collects) under
// `ident`, and still to the handler that was installed before. Call once, early in main().
void installSystemLog(const char *ident);

} // namespace veldry::assistant
