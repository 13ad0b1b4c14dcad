#pragma once

// Window frames in a program's preferences: each saved under its frame name as the window's
// geometry (Base64 text), restored when the window opens again.

#include <QString>

class QWidget;

namespace veldry::prefs {
class PreferencesStore;
}

namespace veldry::ui {

void saveFrame(prefs::PreferencesStore &store, const QString &frameName, const QWidget *window);
// False when nothing was saved under `frameName` or it could not be read.
bool restoreFrame(const prefs::PreferencesStore &store, const QString &frameName, QWidget *window);

} // namespace veldry::ui
