#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace veldry::manager::privileges {

// The sheets of the privilege editor, made once as window-modal child windows of the editor so
// that findChild reaches their controls. They are opened with open() and closed by the editor's
// actions; the editor connects their buttons. UI thread only.
struct PrivSheets
{
    explicit PrivSheets(QWidget *owner);

    // New db or user entry.
    QDialog *newEntry = nullptr;
    QLabel *newEntryTitle = nullptr;
    QLabel *newEntryLine1Label = nullptr;
    QLabel *newEntryLine2Label = nullptr;
    QLabel *newEntryLine3Label = nullptr;
    QLineEdit *newEntryText1 = nullptr;
    QLineEdit *newEntryText2 = nullptr;
    QLineEdit *newEntryText3 = nullptr;
    // The database of a db entry is a pattern; shown while the typed name has wildcards.
    QLabel *newEntryPatternNote = nullptr;
    QPushButton *newEntryCreateButton = nullptr;
    QPushButton *newEntryCancelButton = nullptr;

    // New host entry.
    QDialog *newEntryHost = nullptr;
    QLineEdit *newEntryHostText1 = nullptr;
    QLineEdit *newEntryHostText2 = nullptr;
    QLabel *newEntryHostPatternNote = nullptr; // as newEntryPatternNote
    QPushButton *newEntryHostCreateButton = nullptr;
    QPushButton *newEntryHostCancelButton = nullptr;

    // Delete the selected entry.
    QDialog *deleteEntry = nullptr;
    QLabel *delEntryType = nullptr;
    QLabel *delEntryName = nullptr; // the selected grid row, so the user sees what goes
    QLabel *delEntryNote = nullptr; // what else goes with the entry, when anything does
    QPushButton *delEntryDeleteButton = nullptr;
    QPushButton *delEntryCancelButton = nullptr;

    // The reload outcome (the window host only opens it).
    QDialog *reloadWindow = nullptr;
    QPushButton *reloadOKButton = nullptr;
};

} // namespace veldry::manager::privileges
