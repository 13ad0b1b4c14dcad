/*
 * Builds the four dialogs of the editor and their controls once and hands out pointers to them;
 * texts that depend on the action are set later by the code that opens a dialog. The dialogs
 * belong to the owner widget, and the controls come to belong to their dialog through its layouts,
 * so nothing here is deleted by hand. Object names serve lookup with findChild, so renaming one
 * breaks such a lookup.
 */
#include "PrivSheets.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace veldry::manager::privileges {

namespace {

QDialog *makeSheet(QWidget *owner, const char *name, const QString &title)
{
    // Qt::Sheet keeps the dialog a window although it has a parent, and on macOS attaches it to
    // the parent's window. The parent deletes it.
    auto *sheet = new QDialog(owner, Qt::Sheet);
    sheet->setObjectName(QString::fromLatin1(name));
    sheet->setWindowTitle(title);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setModal(false);
    return sheet;
}

// Gives back the pointer with its own type, so that a new control can be named and stored in its
// field in one expression.
template<typename T> T *named(T *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLabel *patternNote(const char *name)
{
    // Broken by hand: a wrap could split an escape from its character.
    auto *note
        = named(new QLabel(QObject::tr("\"_\" and \"%\" are wildcards here: the entry covers\n"
                                       "every database whose name matches them.\n"
                                       "Write \"\\_\" or \"\\%\" for the character itself.")),
                name);
    note->setTextFormat(Qt::PlainText);
    // An explicitly hidden child stays hidden when its dialog is shown, so the note waits for the
    // editor's text handler to show it.
    note->hide();
    return note;
}

QHBoxLayout *buttonRow(QPushButton *cancel, QPushButton *ok)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(cancel);
    row->addWidget(ok);
    // Enter in a text field presses ok. Cancel has autoDefault off, so it does not become the
    // default button when it gets the focus. The delete sheet uses this row too, so Enter there
    // means Delete.
    ok->setDefault(true);
    ok->setAutoDefault(true);
    cancel->setAutoDefault(false);
    return row;
}

} // namespace

PrivSheets::PrivSheets(QWidget *owner)
{
    newEntry = makeSheet(owner, "newEntrySheet", QObject::tr("New Entry"));
    {
        auto *layout = new QVBoxLayout(newEntry);
        newEntryTitle = named(new QLabel, "newEntryTitle");
        // A changed copy of the label's own font keeps its family and size.
        QFont bold = newEntryTitle->font();
        bold.setBold(true);
        newEntryTitle->setFont(bold);
        layout->addWidget(newEntryTitle);
        auto *form = new QFormLayout;
        newEntryLine1Label = named(new QLabel, "newEntryLine1Label");
        newEntryLine2Label = named(new QLabel, "newEntryLine2Label");
        newEntryLine3Label = named(new QLabel, "newEntryLine3Label");
        newEntryText1 = named(new QLineEdit, "newEntryText1");
        newEntryText2 = named(new QLineEdit, "newEntryText2");
        newEntryText3 = named(new QLineEdit, "newEntryText3");
        form->addRow(newEntryLine1Label, newEntryText1);
        form->addRow(newEntryLine2Label, newEntryText2);
        form->addRow(newEntryLine3Label, newEntryText3);
        // The form's labels and fields have no parent until this call, which gives them to the
        // dialog.
        layout->addLayout(form);
        newEntryPatternNote = patternNote("newEntryPatternNote");
        layout->addWidget(newEntryPatternNote);
        newEntryCreateButton = named(new QPushButton(QObject::tr("Create")), "newEntryCreate");
        newEntryCancelButton = named(new QPushButton(QObject::tr("Cancel")), "newEntryCancel");
        layout->addLayout(buttonRow(newEntryCancelButton, newEntryCreateButton));
        // Keeps adjustSize, called when the text of the second field changes, from making the
        // sheet narrower than this.
        newEntry->setMinimumWidth(380);
    }

    newEntryHost = makeSheet(owner, "newEntryHostSheet", QObject::tr("New Host Entry"));
    {
        auto *layout = new QVBoxLayout(newEntryHost);
        auto *title = new QLabel(QObject::tr("Create new host connection entry"));
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        layout->addWidget(title);
        auto *form = new QFormLayout;
        newEntryHostText1 = named(new QLineEdit, "newEntryHostText1");
        newEntryHostText2 = named(new QLineEdit, "newEntryHostText2");
        // One table uses this sheet, so its labels are fixed and not kept as members.
        form->addRow(QObject::tr("Host:"), newEntryHostText1);
        form->addRow(QObject::tr("Database:"), newEntryHostText2);
        layout->addLayout(form);
        newEntryHostPatternNote = patternNote("newEntryHostPatternNote");
        layout->addWidget(newEntryHostPatternNote);
        newEntryHostCreateButton
            = named(new QPushButton(QObject::tr("Create")), "newEntryHostCreate");
        newEntryHostCancelButton
            = named(new QPushButton(QObject::tr("Cancel")), "newEntryHostCancel");
        layout->addLayout(buttonRow(newEntryHostCancelButton, newEntryHostCreateButton));
        newEntryHost->setMinimumWidth(380);
    }

    deleteEntry = makeSheet(owner, "deleteEntrySheet", QObject::tr("Delete Entry"));
    {
        auto *layout = new QVBoxLayout(deleteEntry);
        auto *question = new QLabel(QObject::tr("Delete the selected entry?"));
        layout->addWidget(question);
        delEntryType = named(new QLabel, "delEntryType");
        QFont bold = delEntryType->font();
        bold.setBold(true);
        delEntryType->setFont(bold);
        layout->addWidget(delEntryType);
        delEntryName = named(new QLabel, "delEntryName");
        // As plain text, an entry name that looks like HTML is shown letter by letter, and the
        // line break before the server's name is kept.
        delEntryName->setTextFormat(Qt::PlainText);
        layout->addWidget(delEntryName);
        delEntryNote = named(new QLabel, "delEntryNote");
        delEntryNote->setWordWrap(true);
        delEntryNote->hide();
        layout->addWidget(delEntryNote);
        delEntryDeleteButton = named(new QPushButton(QObject::tr("Delete")), "delEntryDelete");
        delEntryCancelButton = named(new QPushButton(QObject::tr("Cancel")), "delEntryCancel");
        layout->addLayout(buttonRow(delEntryCancelButton, delEntryDeleteButton));
        deleteEntry->setMinimumWidth(360);
    }

    reloadWindow = makeSheet(owner, "reloadWindow", QObject::tr("Reload Privileges"));
    {
        auto *layout = new QVBoxLayout(reloadWindow);
        // The outcome label (reloadText) is placed here by the editor window.
        reloadOKButton = named(new QPushButton(QObject::tr("OK")), "reloadOK");
        // buttonRow wants a Cancel as well; here there is nothing to cancel, so the row is built
        // by hand with OK as the default.
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(reloadOKButton);
        reloadOKButton->setDefault(true);
        layout->addLayout(row);
        reloadWindow->setMinimumWidth(420);
    }
}

} // namespace veldry::manager::privileges
