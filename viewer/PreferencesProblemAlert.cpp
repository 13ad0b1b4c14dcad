/*
 * Turns a failed reading of the preferences into a warning for the user. of() gathers the facts
 * from the store, and reportPreferencesReadProblem needs just those to choose the wording and open
 * the box.
 */
#include "PreferencesProblemAlert.h"

#include <QApplication>
#include <QMessageBox>

namespace veldry::viewer {

PreferencesReadProblem PreferencesReadProblem::of(const prefs::PreferencesStore &store)
{
    // Values are matched by position, so this order must follow the struct's fields.
    return { store.readProblem(), store.filePath(), store.damagedFileKeptAs(),
             store.readErrorText() };
}

QMessageBox *reportPreferencesReadProblem(const PreferencesReadProblem &found, QWidget *window)
{
    using Problem = prefs::PreferencesStore::ReadProblem;
    const QString program = QApplication::applicationDisplayName();
    QString text, detail;
    // Without a default, compilers can warn about a new problem value left unhandled; it would
    // otherwise open an alert with no text.
    switch (found.problem) {
    case Problem::None:
    case Problem::RemovedWhileRunning: // only a later reading finds that
        return nullptr;
    case Problem::DamagedKeptAside:
        text = QObject::tr("The preferences file was damaged.");
        // One arg() call fills both places, so a path that itself contains "%1" is shown
        // unchanged, which chained calls would not ensure.
        detail = QObject::tr("%1 started with its built-in file list. The damaged file is kept as "
                             "%2.")
                     .arg(program, found.damagedFileKeptAs);
        break;
    case Problem::DamagedNotMoved:
        text = QObject::tr("The preferences file is damaged.");
        detail = QObject::tr("%1 started with its built-in file list. %2 could not be moved "
                             "aside, so it is left as it is and no list is saved until it is "
                             "repaired or removed.")
                     .arg(program, found.filePath);
        break;
    case Problem::Unreadable:
        text = QObject::tr("The preferences could not be read.");
        detail = QObject::tr("%1 cannot read %2 (%3). It started with its built-in file list and "
                             "saves none until the file can be read.")
                     .arg(program, found.filePath, found.readErrorText);
        break;
    }
    auto *alert = new QMessageBox(QMessageBox::Warning, program, text, QMessageBox::Ok, window);
    alert->setObjectName(QStringLiteral("prefReadAlert"));
    alert->setInformativeText(detail);
    // open() returns at once, letting startup go on to the event loop. The box deletes itself when
    // closed, so the returned pointer must not be used after that.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->open();
    return alert;
}

} // namespace veldry::viewer
