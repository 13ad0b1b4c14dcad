#pragma once

class QMessageBox;
class QWidget;

namespace veldry::prefs {
class PreferencesStore;
}

// Puts the classes of the assistants into the registry their descriptions name them from.
namespace veldry::assistant {

// HollinProcessEngine, SASecondPaneController, SAThirdPaneController, SAFourthPaneController,
// AKStopPaneController.
void registerSetupClasses();
// AKStartPaneController as the server control pane (Zephra Admin Tool).
void registerServerControlClasses();

// At start-up: registers "ConnectTimeout" (seconds, default "10") in the program's store and makes
// it the time-out of every connection the program opens, the handshake included.
void applyConnectTimeout(prefs::PreferencesStore &store);

// At start-up, once the window is shown: when the program's preferences file was damaged (and
// kept aside) or could not be read, opens an alert over `window` (objectName "prefReadAlert")
// that names the file, and returns it; nullptr when the file read well.
QMessageBox *reportPreferencesReadProblem(const prefs::PreferencesStore &store, QWidget *window);

} // namespace veldry::assistant
