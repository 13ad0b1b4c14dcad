/*
 * Runs the index and drop commands of the navigator, each in two separate steps. A menu command
 * checks the window's state and opens a window-modal sheet without waiting for it; a button of the
 * sheet later leads, through the window's slots, to a method that closes the sheet, begins the
 * operation and sends the statement. The first step does not hold the operation, so the second has
 * to begin it and may be refused. The two steps of a drop share m_dropNamed, which is emptied when
 * the sheet is finished.
 */
#include "StructureCommands.h"

#include "DataViewController.h"
#include "StructureSheets.h"
#include "StructureStatements.h"
#include "TableReader.h"
#include "ui_RowStyleDataViewer.h"

#include "ui/StatusLine.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <utility>

namespace veldry::manager::navigator {

StructureCommands::StructureCommands(DataViewController &window)
    : w(window)
{ }

// Called once, before the commands: m_sheets is null until then, and a second call would build and
// connect another set. The receiver is the window because this class is not a QObject and has no
// slots of its own.
void StructureCommands::setUpSheets()
{
    m_sheets = new StructureSheets(&w);
    QObject::connect(m_sheets->createIndexCreate, &QPushButton::clicked, &w,
                     &DataViewController::createIndexCreate);
    QObject::connect(m_sheets->createIndexCancel, &QPushButton::clicked, &w,
                     &DataViewController::createIndexCancel);
    QObject::connect(m_sheets->createIndexErrorDismiss, &QPushButton::clicked, &w,
                     &DataViewController::createIndexErrorDismiss);
    QObject::connect(m_sheets->dropTableDoDrop, &QPushButton::clicked, &w,
                     &DataViewController::dropTableDoDrop);
    QObject::connect(m_sheets->dropTableCancel, &QPushButton::clicked, &w,
                     &DataViewController::dropTableCancel);
    QObject::connect(m_sheets->dropDBDoDrop, &QPushButton::clicked, &w,
                     &DataViewController::dropDBDoDrop);
    QObject::connect(m_sheets->dropDBCancel, &QPushButton::clicked, &w,
                     &DataViewController::dropDBCancel);
    // A sheet closed any other way (Escape) forgets what it named.
    for (QDialog *drop : { m_sheets->dropTableWindow, m_sheets->dropDBWindow })
        QObject::connect(drop, &QDialog::finished, &w, [this] { m_dropNamed = {}; });
}

// --- index creation ---------------------------------------------------------------------------

void StructureCommands::menuCreateIndex()
{
    if (w.m_op.busy() || !w.ui)
        return;
    // Only the fields can be checked now; the name is typed later, so createIndexCreate() checks
    // both.
    if (w.ui->rowList->selectionModel()->selectedRows().isEmpty()) {
        m_sheets->createIndexErrorWindow->open();
        return;
    }
    m_sheets->createIndexName->clear();
    m_sheets->createIndexWindow->open();
}

void StructureCommands::createIndexCreate()
{
    // Closed before the operation begins, so the sheet goes away even when begin() refuses and no
    // statement is sent.
    StructureSheets::close(m_sheets->createIndexWindow);
    auto op = w.m_op.begin();
    if (!op)
        return;
    const QString name = m_sheets->createIndexName->text();
    // The fields in the order of the field list, whatever order they were chosen in.
    QModelIndexList rows = w.ui->rowList->selectionModel()->selectedRows();
    // selectedRows() promises no order, and column order matters to an index: rows chosen as 4,
    // then 1 give the fields of rows 1 and 4, and an ordinary index then serves lookups by the
    // first field alone, but generally not by the second alone.
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QStringList fields;
    // Row n of the field list has to be entry n of theRowDictionary, since the name is taken by
    // position.
    for (const QModelIndex &row : rows)
        fields.append(w.theRowDictionary.value(row.row()));
    if (name.isEmpty() || fields.isEmpty()) {
        m_sheets->createIndexErrorWindow->open();
        return;
    }
    if (!w.hasTableSelected())
        return;
    w.statusLine().showText(QStringLiteral("Processing index..."));
    w.reader().run(createIndexStatement(
        w.selectedDatabase(), w.selectedTable(), name,
        indexKindForOption(m_sheets->createIndexOptions->currentText()), fields));
}

void StructureCommands::createIndexCancel()
{
    StructureSheets::close(m_sheets->createIndexWindow);
}

void StructureCommands::createIndexErrorDismiss()
{
    StructureSheets::close(m_sheets->createIndexErrorWindow);
}

// --- drops ------------------------------------------------------------------------------------

void StructureCommands::menuDropTable()
{
    if (w.m_op.busy() || !w.ui || w.m_editor.isAdding())
        return;
    const auto server = w.selectedServer();
    if (!server)
        return;
    // The sheet names its target and keeps it: a confirmation drops what the sheet said.
    m_dropNamed = DropTarget { *server, w.selectedDatabase(), w.selectedTable() };
    // Null, not empty, means that nothing is selected at that level. A table opens the table
    // sheet, a null table with a database opens the database sheet, and both null leaves no target
    // behind.
    if (!m_dropNamed.table.isNull()) {
        m_sheets->dropTableTBName->setText(m_dropNamed.table);
        m_sheets->dropTableDBName->setText(m_dropNamed.database);
        m_sheets->dropTableServerName->setText(server->displayName);
        m_sheets->dropTableWindow->open();
        m_sheets->dropTableDoDrop->setFocus();
        return;
    }
    if (!m_dropNamed.database.isNull()) {
        m_sheets->dropDBName->setText(m_dropNamed.database);
        m_sheets->dropDBServerName->setText(server->displayName);
        m_sheets->dropDBWindow->open();
        m_sheets->dropDBDoDrop->setFocus();
        return;
    }
    m_dropNamed = {};
}

void StructureCommands::dropTableDoDrop()
{
    // Taken out before the sheet closes: close() makes the dialog emit finished, whose handler
    // empties m_dropNamed, so reading it afterwards would find no server and drop nothing.
    const DropTarget target = std::exchange(m_dropNamed, {});
    StructureSheets::close(m_sheets->dropTableWindow);
    auto op = w.m_op.begin();
    if (!op || w.m_editor.isAdding() || !target.server || target.database.isNull()
        || target.table.isNull())
        return;
    w.operation().runStatement(*target.server, dropTableStatement(target.database, target.table));
    w.clearSelection(w.ui->tableList);
    w.databaseLevelChanged();
}

void StructureCommands::dropTableCancel()
{
    StructureSheets::close(m_sheets->dropTableWindow);
    // Closing a visible sheet already empties the target through finished; this covers a sheet
    // that is not visible, where close() does nothing.
    m_dropNamed = {};
}

void StructureCommands::dropDBDoDrop()
{
    const DropTarget target = std::exchange(m_dropNamed, {});
    StructureSheets::close(m_sheets->dropDBWindow);
    auto op = w.m_op.begin();
    // A target with a table belongs to the other sheet and is turned away: with database shop and
    // table orders held, this method drops neither.
    if (!op || w.m_editor.isAdding() || !target.server || target.database.isNull()
        || !target.table.isNull())
        return;
    w.operation().runStatement(*target.server, dropDatabaseStatement(target.database));
    w.clearSelection(w.ui->databaseList);
    w.serverLevelChanged();
}

void StructureCommands::dropDBCancel()
{
    StructureSheets::close(m_sheets->dropDBWindow);
    m_dropNamed = {};
}

} // namespace veldry::manager::navigator
