/*
 * Turns the outcome of reading the preferences file into a warning for the user. A snapshot is
 * copied from the store first and the alert is built from that copy alone, so later store activity
 * cannot change the message. The problem picks the headline and detail; outcomes that need no
 * message return null before any box is made.
 */
#include "PreferencesProblemAlert.h"

#include <QApplication>
#include <QMessageBox>

namespace veldry::ui {

PreferencesReadProblem PreferencesReadProblem::of(const prefs::PreferencesStore &store)
{
    return { store.readProblem(), store.filePath(), store.damagedFileKeptAs(),
             store.readErrorText() };
}

QMessageBox *reportPreferencesReadProblem(const PreferencesReadProblem &found,
                                          const QString &startedWith,
                                          const QString &kept,
                                          QWidget *window)
{
    using Problem = prefs::PreferencesStore::ReadProblem;
    const QString program = QApplication::applicationDisplayName();
    QString text, detail;
    switch (found.problem) {
    case Problem::None:
    case Problem::RemovedWhileRunning: // only a later reading finds that
        return nullptr;
    case Problem::DamagedKeptAside:
        text = QObject::tr("The preferences file was damaged.");
        // The multi-argument arg() fills all places in one pass, so a percent sign and digit
        // inside a path stay as they are.
        detail = QObject::tr("%1 started with %2. The damaged file is kept as %3.")
                     .arg(program, startedWith, found.damagedFileKeptAs);
        break;
    case Problem::DamagedNotMoved:
        text = QObject::tr("The preferences file is damaged.");
        // The verb follows the last letter of `kept`: "settings" gives "no settings are saved",
        // "list" gives "no list is saved".
        detail = QObject::tr("%1 started with %2. %3 could not be moved aside, so it is left as "
                             "it is and no %4 %5 saved until it is repaired or removed.")
                     .arg(program, startedWith, found.filePath, kept,
                          kept.endsWith(u's') ? QStringLiteral("are") : QStringLiteral("is"));
        break;
    case Problem::Unreadable:
        text = QObject::tr("The preferences could not be read.");
        detail = QObject::tr("%1 cannot read %2 (%3). It started with %4 and saves none until the "
                             "file can be read.")
                     .arg(program, found.filePath, found.readErrorText, startedWith);
        break;
    }
    auto *alert = new QMessageBox(QMessageBox::Warning, program, text, QMessageBox::Ok, window);
    alert->setObjectName(QStringLiteral("prefReadAlert"));
    alert->setInformativeText(detail);
    // The box frees itself once closed, so callers must not use the returned pointer after that.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->open();
    return alert;
}

} // namespace veldry::ui
