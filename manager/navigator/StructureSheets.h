#pragma once

#include <QObject>

class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace veldry::manager::navigator {

// The sheets of the navigator's structural commands, attached to the navigator window: the
// create-index sheet (`createIndexWindow`: `createIndexName`, `createIndexOptions`), its notice
// (`createIndexErrorWindow`), and the confirmations of dropping a table (`dropTableWindow`,
// `dropTableTBName`) and a database (`dropDBWindow`, `dropDBName`). Each button carries the name
// of its action; the navigator connects them to its slots. Sheets open with open(), never exec().
// UI thread.
class StructureSheets : public QObject
{
    Q_OBJECT

public:
    explicit StructureSheets(QWidget *navigator);

    QDialog *createIndexWindow;
    QLineEdit *createIndexName;
    QComboBox *createIndexOptions;
    QPushButton *createIndexCreate;
    QPushButton *createIndexCancel;

    QDialog *createIndexErrorWindow;
    QPushButton *createIndexErrorDismiss;

    QDialog *dropTableWindow;
    QLabel *dropTableTBName;
    QPushButton *dropTableDoDrop;
    QPushButton *dropTableCancel;

    QDialog *dropDBWindow;
    QLabel *dropDBName;
    QPushButton *dropDBDoDrop;
    QPushButton *dropDBCancel;

    // Closes `sheet` if it is open.
    static void close(QDialog *sheet);
};

} // namespace veldry::manager::navigator
