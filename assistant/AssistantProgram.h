#pragma once

#include <QString>
#include <functional>

class AKMainController;
class QApplication;

namespace veldry::assistant {

// Who an assistant program is to the desktop.
struct ProgramIdentity
{
    // The application, desktop file, single-instance and system log name; a literal, since the
    // system log keeps the pointer.
    const char *name = nullptr;
    QString displayName;
    QString iconPath; // a resource, registered before runProgram is called
    QString summary; // one line for --help
};

// The main of an assistant program (Zephra Admin Tool, Veldry Setup Assistant): answers --help and
// --version (and refuses any other argument) before anything else, keeps the keyring from starting
// a session bus, makes the application with the program's names, icon and system log, and claims
// its single instance; a second start only brings the running window to the front and ends with
// 0. Then `makeController` sets the program up and returns its main controller after
// awakeFromNib; its window gets a Help menu and is shown, a preferences read problem is reported
// over it, and the event loop runs. Returns the program's exit code.
int runProgram(int argc,
               char **argv,
               const ProgramIdentity &program,
               const std::function<AKMainController *(QApplication &app)> &makeController);

} // namespace veldry::assistant
