#include "PreferencesProblemAlert.h"

#include "prefs/PreferencesStore.h"

#include <QApplication>
#include <QMessageBox>

namespace veldry::viewer {

QMessageBox *reportPreferencesReadProblem(const prefs::PreferencesStore &store, QWidget *window)
{
    using Problem = prefs::PreferencesStore::ReadProblem;
    const QString program = QApplication::applicationDisplayName();
    QString text, detail;
    switch (store.readProblem()) {
    case Problem::None:
    case Problem::RemovedWhileRunning: // only a later reading finds that
        return nullptr;
    case Problem::DamagedKeptAside:
        text = QObject::tr("The preferences file was damaged.");
        detail = QObject::tr("%1 started with its built-in file list. The damaged file is kept as "
                             "%2.")
                     .arg(program, store.damagedFileKeptAs());
        break;
    case Problem::DamagedNotMoved:
        text = QObject::tr("The preferences file is damaged.");
        detail = QObject::tr("%1 started with its built-in file list. %2 could not be moved "
                             "aside, so it is left as it is and no list is saved until it is "
                             "repaired or removed.")
                     .arg(program, store.filePath());
        break;
    case Problem::Unreadable:
        text = QObject::tr("The preferences could not be read.");
        detail = QObject::tr("%1 cannot read %2 (%3). It started with its built-in file list and "
                             "saves none until the file can be read.")
                     .arg(program, store.filePath(), store.readErrorText());
        break;
    }
    auto *alert = new QMessageBox(QMessageBox::Warning, program, text, QMessageBox::Ok, window);
    alert->setObjectName(QStringLiteral("prefReadAlert"));
    alert->setInformativeText(detail);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->open();
    return alert;
}

} // namespace veldry::viewer
