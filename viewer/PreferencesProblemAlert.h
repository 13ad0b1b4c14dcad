#pragma once

class QMessageBox;
class QWidget;

namespace veldry::prefs {
class PreferencesStore;
}

namespace veldry::viewer {

// Tells the user, in an alert on `window` (opened, not run), that the program's preferences file
// could not be read at start and what the program does about it. Null when there is nothing to
// tell.
QMessageBox *reportPreferencesReadProblem(const prefs::PreferencesStore &store, QWidget *window);

} // namespace veldry::viewer
