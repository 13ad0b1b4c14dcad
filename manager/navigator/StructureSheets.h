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
// `dropTableTBName`, with the database and server it belongs to) and a database (`dropDBWindow`,
// `dropDBName`, with its server). Each button carries the name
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
    QLabel *dropTableDBName;
    QLabel *dropTableServerName;
    QPushButton *dropTableDoDrop;
    QPushButton *dropTableCancel;

    QDialog *dropDBWindow;
    QLabel *dropDBName;
    QLabel *dropDBServerName;
    QPushButton *dropDBDoDrop;
    QPushButton *dropDBCancel;

    // Closes `sheet` if it is open.
    static void close(QDialog *sheet);
};

} // namespace veldry::manager::navigator
