#pragma once

#include "DbaStatements.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace veldry::manager::dba {

// The three placements of a new column as radio buttons in a column; `currentIndex` is the row
// of the checked one (0 at the end, 1 after the selected column, 2 first).
class ColumnPositionChooser : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int currentIndex READ currentIndex WRITE setCurrentIndex)

public:
    explicit ColumnPositionChooser(QWidget *parent = nullptr);
    int currentIndex() const;
    void setCurrentIndex(int index);
    QRadioButton *button(int index) const { return m_buttons[index]; }

private:
    QRadioButton *m_buttons[3] = {};
};

// The add-column and the change-column sheet of the DBA panel: name, type, NULL pop-up, default
// (with a check box that sends it as an expression), options, a message line and, for adding, the
// position. The controls are named after the sheet's
// prefix ("addColumn" or "editColumn": addColumnTitle, editColumnFeedback, ...); the buttons are
// <prefix>DoAdd / <prefix>DoChange and <prefix>DoCancel. Window-modal on its parent, opened with
// open(); the fields keep their text between uses. UI thread.
class ColumnSheet : public QDialog
{
    Q_OBJECT

public:
    enum class Kind { Add, Change };
    ColumnSheet(Kind kind, QWidget *parent);

    ColumnDefinition definition() const;
    void setDefinition(const ColumnDefinition &column);
    ColumnPosition position() const;
    void setFeedback(const QString &text);
    QString feedback() const;

    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    QLineEdit *m_title = nullptr;
    QLineEdit *m_datatype = nullptr;
    QComboBox *m_null = nullptr;
    QLineEdit *m_default = nullptr;
    QCheckBox *m_defaultExpression = nullptr;
    QLineEdit *m_options = nullptr;
    ColumnPositionChooser *m_position = nullptr;
    QLabel *m_feedback = nullptr;
    QPushButton *m_confirm = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace veldry::manager::dba
