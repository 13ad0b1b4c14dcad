/*
 * Builds the sheet in which a table column is described, and converts between its fields and a
 * ColumnDefinition. Nothing here talks to the server or checks the input: the buttons are only
 * created and named, and their owner connects them, reads definition() and position(), and reports
 * problems through setFeedback(). The position chooser exists on the adding sheet only. Indexes
 * link the controls to their meaning, so the order of the pop-up's items and of the radio buttons
 * must match the code that reads them.
 */
#include "ColumnSheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace veldry::manager::dba {

ColumnPositionChooser::ColumnPositionChooser(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The order is the meaning of currentIndex(), which ColumnSheet::position() translates: 0 is
    // End, 1 AfterColumn, 2 First. Reordering the texts means changing that switch as well.
    const QString texts[3]
        = { tr("At the end of the table"), tr("After the selected column"), tr("First") };
    for (int i = 0; i < 3; ++i) {
        // Radio buttons with the same parent exclude each other. As children of this widget the
        // three form a group of their own, so checking one unchecks the others.
        m_buttons[i] = new QRadioButton(texts[i], this);
        m_buttons[i]->setObjectName(QStringLiteral("addColumnPosition%1").arg(i));
        layout->addWidget(m_buttons[i]);
    }
    m_buttons[0]->setChecked(true);
}

int ColumnPositionChooser::currentIndex() const
{
    for (int i = 0; i < 3; ++i) {
        if (m_buttons[i]->isChecked())
            return i;
    }
    return 0;
}

void ColumnPositionChooser::setCurrentIndex(int index)
{
    // An index outside 0 to 2 is ignored and the checked button stays as it is.
    if (index >= 0 && index < 3)
        m_buttons[index]->setChecked(true);
}

ColumnSheet::ColumnSheet(Kind kind, QWidget *parent)
    : QDialog(parent, Qt::Sheet)
{
    const bool adding = kind == Kind::Add;
    const QString prefix = adding ? QStringLiteral("addColumn") : QStringLiteral("editColumn");
    setObjectName(prefix + QStringLiteral("Window_"));
    setWindowTitle(adding ? tr("Add Column") : tr("Change Column"));
    // Modal to the results window only: the browser stays usable, so the sheet keeps what it
    // acts on from the moment it opened.
    setWindowModality(Qt::WindowModal);

    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    // Returns the plain QWidget it was given, so each caller casts back to the type it has just
    // created. The suffix is appended to the prefix: "Title" becomes addColumnTitle or
    // editColumnTitle.
    const auto named = [&prefix](QWidget *w, const char *suffix) {
        w->setObjectName(prefix + QLatin1String(suffix));
        return w;
    };
    m_title = static_cast<QLineEdit *>(named(new QLineEdit(this), "Title"));
    m_datatype = static_cast<QLineEdit *>(named(new QLineEdit(this), "Datatype"));
    m_datatype->setPlaceholderText(tr("e.g. varchar(40)"));
    m_null = static_cast<QComboBox *>(named(new QComboBox(this), "NULL"));
    // definition() takes index 1 as NOT NULL and setDefinition() selects by the same index, so the
    // order of the two items matters.
    m_null->addItems({ tr("NULL allowed"), tr("NOT NULL") });
    m_default = static_cast<QLineEdit *>(named(new QLineEdit(this), "Default"));
    m_defaultExpression = static_cast<QCheckBox *>(
        named(new QCheckBox(tr("Expression"), this), "DefaultExpression"));
    m_defaultExpression->setToolTip(
        tr("Send the default as SQL, such as current_timestamp(), rather than as a quoted value"));
    auto *defaultRow = new QHBoxLayout;
    defaultRow->addWidget(m_default, 1);
    defaultRow->addWidget(m_defaultExpression);
    m_options = static_cast<QLineEdit *>(named(new QLineEdit(this), "Options"));
    m_options->setPlaceholderText(tr("e.g. AUTO_INCREMENT, comment 'note'"));
    form->addRow(tr("Name:"), m_title);
    form->addRow(tr("Type:"), m_datatype);
    form->addRow(tr("Null:"), m_null);
    form->addRow(tr("Default:"), defaultRow);
    form->addRow(tr("Options:"), m_options);
    // On the changing sheet m_position stays null, and position() then answers End.
    if (adding) {
        m_position = new ColumnPositionChooser(this);
        m_position->setObjectName(QStringLiteral("addColumnPosition"));
        form->addRow(tr("Position:"), m_position);
    }
    layout->addLayout(form);
    m_feedback = static_cast<QLabel *>(named(new QLabel(this), "Feedback"));
    QPalette warn = m_feedback->palette();
    warn.setColor(QPalette::WindowText, QColor(0xb0, 0x1c, 0x1c));
    m_feedback->setPalette(warn);
    layout->addWidget(m_feedback);

    // The box's accepted() and rejected() are not connected to the dialog, so a click on either
    // button does not close the sheet by itself.
    auto *buttons = new QDialogButtonBox(this);
    m_cancel = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    m_cancel->setObjectName(prefix + QStringLiteral("DoCancel"));
    m_confirm = buttons->addButton(adding ? tr("Add") : tr("Change"), QDialogButtonBox::AcceptRole);
    m_confirm->setObjectName(prefix
                             + (adding ? QStringLiteral("DoAdd") : QStringLiteral("DoChange")));
    m_confirm->setDefault(true);
    // The buttons act through the panel's actions, which decide whether the sheet closes.
    m_confirm->setAutoDefault(true);
    layout->addWidget(buttons);
    // The height comes from the finished layout, so this has to follow the last added widget.
    resize(380, sizeHint().height());
}

// Texts are taken as typed, without trimming. `kept` has no field on the sheet and is not filled
// in here, so a caller that needs it must put it back, as editColumnDoChange() does.
ColumnDefinition ColumnSheet::definition() const
{
    ColumnDefinition c;
    c.name = m_title->text();
    c.type = m_datatype->text();
    c.notNull = m_null->currentIndex() == 1;
    c.defaultValue = m_default->text();
    c.defaultIsExpression = m_defaultExpression->isChecked();
    c.options = m_options->text();
    return c;
}

// Leaves the position and the message line alone; the caller clears the message separately.
void ColumnSheet::setDefinition(const ColumnDefinition &column)
{
    m_title->setText(column.name);
    m_datatype->setText(column.type);
    m_null->setCurrentIndex(column.notNull ? 1 : 0);
    m_default->setText(column.defaultValue);
    m_defaultExpression->setChecked(column.defaultIsExpression);
    m_options->setText(column.options);
}

ColumnPosition ColumnSheet::position() const
{
    if (!m_position)
        return ColumnPosition::End;
    switch (m_position->currentIndex()) {
    case 1:
        return ColumnPosition::AfterColumn;
    case 2:
        return ColumnPosition::First;
    default:
        return ColumnPosition::End;
    }
}

void ColumnSheet::setFeedback(const QString &text)
{
    m_feedback->setText(text);
}

QString ColumnSheet::feedback() const
{
    return m_feedback->text();
}

} // namespace veldry::manager::dba
