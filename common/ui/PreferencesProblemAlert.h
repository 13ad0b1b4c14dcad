#pragma once

#include "prefs/PreferencesStore.h"

#include <QString>

class QMessageBox;
class QWidget;

namespace veldry::ui {

// What the first reading of the preferences file found. Taken before the program brings the
// store up to date: writing the held settings back over a file moved aside clears the store's own
// record of the problem.
struct PreferencesReadProblem
{
    prefs::PreferencesStore::ReadProblem problem = prefs::PreferencesStore::ReadProblem::None;
    QString filePath;
    QString damagedFileKeptAs;
    QString readErrorText;

    static PreferencesReadProblem of(const prefs::PreferencesStore &store);
};

// Tells the user, in an alert on `window` (opened, not run), that the program's preferences file
// could not be read at start and what the program does about it: it started with `startedWith`
// ("the default settings", "its built-in file list") and saves no `kept` ("settings", "list")
// while the file is damaged or unreadable. Null when there is nothing to tell.
QMessageBox *reportPreferencesReadProblem(const PreferencesReadProblem &found,
                                          const QString &startedWith,
                                          const QString &kept,
                                          QWidget *window);

} // namespace veldry::ui
