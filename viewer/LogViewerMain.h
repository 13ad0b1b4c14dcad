#pragma once

namespace veldry::viewer {

struct LogViewProgram;

// The whole main() of both programs: one instance per user and display, the controller as the
// application's own child, the preferences read-problem alert, the event loop.
int runLogViewProgram(int argc, char **argv, const LogViewProgram &program);

} // namespace veldry::viewer
