/*
 * Builds the four dialogs behind the index and drop commands and leaves them hidden, to be opened
 * again and again rather than created for each use. The helpers give a dialog its modality, its
 * buttons and its labels; the constructor puts them together and keeps pointers to the parts the
 * commands fill, read or connect. Nothing here reacts to a click: the button boxes are not
 * connected to their dialogs, so a sheet stays open until the connected code calls close() or the
 * user dismisses it.
 */
#include "StructureSheets.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace veldry::manager::navigator {

namespace {

// The dialog is a child of the navigator, which deletes it; a closed one is only hidden, since
// delete-on-close is not set. Window modality blocks the navigator's window while the sheet is
// open and leaves unrelated windows usable.
QDialog *sheet(QWidget *navigator, const QString &name, const QString &title)
{
    auto *dialog = new QDialog(navigator);
    dialog->setObjectName(name);
    dialog->setWindowTitle(title);
    dialog->setWindowModality(Qt::WindowModal);
    return dialog;
}

// The role, not the order of the calls, decides where the box places a button, following the
// platform's layout. The box owns the returned button.
QPushButton *addButton(QDialogButtonBox *box,
                       const QString &name,
                       const QString &text,
                       QDialogButtonBox::ButtonRole role)
{
    QPushButton *b = box->addButton(text, role);
    b->setObjectName(name);
    return b;
}

// Names from the server are shown as they are, never read as rich text.
QLabel *plainLabel(QWidget *parent, const QString &name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    // The default, Qt::AutoText, guesses the format from the content, so a name that looks like
    // markup would be rendered instead of shown as it is spelled.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QLabel *boldLabel(QWidget *parent, const QString &name)
{
    QLabel *label = plainLabel(parent, name);
    // The question is not a name to copy, so the mouse selection that plainLabel() turned on is
    // taken back.
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setWordWrap(true);
    // A wrapping label can shrink to a narrow, tall column; the minimum width keeps the question
    // to a few lines.
    label->setMinimumWidth(360);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

// The dialogs are children of the navigator, not of this object, so deleting this object alone
// would leave them behind. The commands use the pointers without a null test, so a part they touch
// has to be created here.
StructureSheets::StructureSheets(QWidget *navigator)
    : QObject(navigator)
{
    // Create index: a name and the kind of index over the fields chosen in the field list.
    createIndexWindow = sheet(navigator, QStringLiteral("createIndexWindow"), tr("Create Index"));
    {
        auto *layout = new QVBoxLayout(createIndexWindow);
        layout->addWidget(new QLabel(tr("Create an index over the selected fields, in the order "
                                        "of the field list."),
                                     createIndexWindow));
        auto *form = new QFormLayout;
        createIndexName = new QLineEdit(createIndexWindow);
        createIndexName->setObjectName(QStringLiteral("createIndexName"));
        createIndexOptions = new QComboBox(createIndexWindow);
        createIndexOptions->setObjectName(QStringLiteral("createIndexOptions"));
        // createIndexCreate() hands the chosen text itself to indexKindForOption(), so changing an
        // entry changes what that function receives. Unique and Fulltext are kept out of
        // translation and reach it as the same words in any language.
        createIndexOptions->addItems(
            { tr("Index"), QStringLiteral("Unique"), QStringLiteral("Fulltext") });
        form->addRow(tr("Index name:"), createIndexName);
        form->addRow(tr("Kind:"), createIndexOptions);
        // The form was made without a parent; adding it here hands it over to the outer layout.
        layout->addLayout(form);
        auto *buttons = new QDialogButtonBox(createIndexWindow);
        createIndexCancel = addButton(buttons, QStringLiteral("createIndexCancel"), tr("Cancel"),
                                      QDialogButtonBox::RejectRole);
        createIndexCreate = addButton(buttons, QStringLiteral("createIndexCreate"), tr("Create"),
                                      QDialogButtonBox::AcceptRole);
        // Return in the name field presses Create.
        createIndexCreate->setDefault(true);
        layout->addWidget(buttons);
        // Comes last because the height is taken from the size hint, which counts just what the
        // layout already holds.
        createIndexWindow->resize(380, createIndexWindow->sizeHint().height());
    }

    // Opened from two places: by the menu command when no field is selected, and by
    // createIndexCreate() when the name or the fields are missing. The one text therefore speaks
    // of both.
    createIndexErrorWindow
        = sheet(navigator, QStringLiteral("createIndexErrorWindow"), tr("Create Index"));
    {
        auto *layout = new QVBoxLayout(createIndexErrorWindow);
        auto *notice = new QLabel(tr("An index needs a name and at least one field.\nSelect the "
                                     "fields in the field list, then give the index a name."),
                                  createIndexErrorWindow);
        notice->setObjectName(QStringLiteral("createIndexErrorText"));
        layout->addWidget(notice);
        auto *buttons = new QDialogButtonBox(createIndexErrorWindow);
        createIndexErrorDismiss = addButton(buttons, QStringLiteral("createIndexErrorDismiss"),
                                            tr("OK"), QDialogButtonBox::AcceptRole);
        createIndexErrorDismiss->setDefault(true);
        layout->addWidget(buttons);
    }

    // The drop confirmations: the question, then what exactly it is about (the navigator keeps
    // that target while the sheet is open, so the sheet acts on what it names). Drop is the
    // default button, Escape cancels.
    dropTableWindow = sheet(navigator, QStringLiteral("dropTableWindow"), tr("Drop Table"));
    {
        auto *layout = new QVBoxLayout(dropTableWindow);
        auto *message = boldLabel(dropTableWindow, QStringLiteral("dropTableMessage"));
        message->setText(QStringLiteral(
            "Do you really want to drop the selected Table? This Operation cannot be undone."));
        layout->addWidget(message);
        auto *form = new QFormLayout;
        // The three name labels stay empty here; menuDropTable() sets them before it opens the
        // sheet, so a reused sheet does not show the previous target.
        dropTableTBName = plainLabel(dropTableWindow, QStringLiteral("dropTableTBName"));
        dropTableDBName = plainLabel(dropTableWindow, QStringLiteral("dropTableDBName"));
        dropTableServerName = plainLabel(dropTableWindow, QStringLiteral("dropTableServerName"));
        form->addRow(tr("Table:"), dropTableTBName);
        form->addRow(tr("Database:"), dropTableDBName);
        form->addRow(tr("Server:"), dropTableServerName);
        layout->addLayout(form);
        auto *buttons = new QDialogButtonBox(dropTableWindow);
        dropTableCancel = addButton(buttons, QStringLiteral("dropTableCancel"), tr("Cancel"),
                                    QDialogButtonBox::RejectRole);
        dropTableDoDrop = addButton(buttons, QStringLiteral("dropTableDoDrop"), tr("Drop"),
                                    QDialogButtonBox::AcceptRole);
        // Push buttons in a dialog are auto-default unless told otherwise, and such a button takes
        // over as the default when it gets the focus. With this off, Drop stays the default
        // whichever of the two has the focus.
        dropTableCancel->setAutoDefault(false);
        dropTableDoDrop->setDefault(true);
        layout->addWidget(buttons);
    }

    dropDBWindow = sheet(navigator, QStringLiteral("dropDBWindow"), tr("Drop Database"));
    {
        auto *layout = new QVBoxLayout(dropDBWindow);
        auto *message = boldLabel(dropDBWindow, QStringLiteral("dropDBMessage"));
        message->setText(QStringLiteral(
            "Do you really want to drop the selected Database? This Operation cannot be undone."));
        layout->addWidget(message);
        auto *form = new QFormLayout;
        // There is no table row: this sheet is opened just for a target whose table is null.
        dropDBName = plainLabel(dropDBWindow, QStringLiteral("dropDBName"));
        dropDBServerName = plainLabel(dropDBWindow, QStringLiteral("dropDBServerName"));
        form->addRow(tr("Database:"), dropDBName);
        form->addRow(tr("Server:"), dropDBServerName);
        layout->addLayout(form);
        auto *buttons = new QDialogButtonBox(dropDBWindow);
        dropDBCancel = addButton(buttons, QStringLiteral("dropDBCancel"), tr("Cancel"),
                                 QDialogButtonBox::RejectRole);
        dropDBDoDrop = addButton(buttons, QStringLiteral("dropDBDoDrop"), tr("Drop"),
                                 QDialogButtonBox::AcceptRole);
        dropDBCancel->setAutoDefault(false);
        dropDBDoDrop->setDefault(true);
        layout->addWidget(buttons);
    }
}

// Ends the dialog as Rejected even after a confirmation, so the result code does not tell a drop
// from a cancel; the slot that was called does.
void StructureSheets::close(QDialog *sheet)
{
    // done() emits finished for a hidden dialog too; without this test, closing a sheet twice
    // would run the connected handlers twice.
    if (sheet->isVisible())
        sheet->done(QDialog::Rejected);
}

} // namespace veldry::manager::navigator
