#include "RecordEditor.h"

#include "DataViewController.h"
#include "RecordStatements.h"
#include "TableReader.h"
#include "ui_RowStyleDataViewer.h"

#include "db/FieldGrid.h"
#include "db/Statements.h"
#include "grid/GridView.h"
#include "grid/PageModel.h"
#include "grid/ResultGridModel.h"
#include "ui/StatusLine.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace veldry::manager::navigator {

using namespace db; // the field grids and statements of the database layer

RecordEditor::RecordEditor(DataViewController &window)
    : w(window)
{ }

void RecordEditor::setUpDeleteSheet()
{
    m_delRecordWindow = new QDialog(&w);
    m_delRecordWindow->setObjectName(QStringLiteral("delRecordWindow"));
    m_delRecordWindow->setWindowTitle(DataViewController::tr("Delete Row"));
    m_delRecordWindow->setWindowModality(Qt::WindowModal);
    auto *sheetLayout = new QVBoxLayout(m_delRecordWindow);
    auto *question = new QLabel(DataViewController::tr("Delete the selected row from the table?\n"
                                                       "This cannot be undone."),
                                m_delRecordWindow);
    sheetLayout->addWidget(question);
    auto *buttons = new QDialogButtonBox(m_delRecordWindow);
    QPushButton *deleteButton
        = buttons->addButton(DataViewController::tr("Delete"), QDialogButtonBox::AcceptRole);
    deleteButton->setObjectName(QStringLiteral("delRecordDoDeleteButton"));
    deleteButton->setDefault(true);
    QPushButton *cancelButton = buttons->addButton(QDialogButtonBox::Cancel);
    cancelButton->setObjectName(QStringLiteral("delRecordCancelButton"));
    sheetLayout->addWidget(buttons);
    QObject::connect(deleteButton, &QPushButton::clicked, &w,
                     &DataViewController::delRecordDoDelete);
    QObject::connect(cancelButton, &QPushButton::clicked, &w, &DataViewController::delRecordCancel);
}

void RecordEditor::dropNewRow()
{
    if (!m_adding)
        return;
    w.m_resultsModel->removeLastRow();
    setAddMode(false);
    m_adding = false;
}

// --- cell editing -----------------------------------------------------------------------------

bool RecordEditor::isCellEditable(int row, int) const
{
    if (m_adding)
        return row == w.m_resultsModel->page().rowCount() - 1;
    // Rows are addressed by their key values, in the definitions' field order. A page that
    // cannot be addressed still opens the cell, so the refusal can say why.
    return hasKeyField(w.m_fieldsModel->grid());
}

QString RecordEditor::addressingRefusal(const RowAddressing &addressing) const
{
    if (w.m_paging.isFiltered())
        return filteredPageText();
    switch (addressing.status) {
    case RowAddressing::Status::Ok:
        return QString();
    case RowAddressing::Status::NoKey:
        return noKeyDeleteText();
    case RowAddressing::Status::FieldsChanged:
        return fieldsChangedText();
    case RowAddressing::Status::InexactKey:
        return inexactKeyText(addressing.field);
    case RowAddressing::Status::KeyNotShown:
        return keyNotShownText(addressing.field);
    }
    return QString();
}

RowAddressing RecordEditor::resultAddressing() const
{
    return rowAddressing(w.m_fieldsModel->grid(), w.m_resultsModel->page());
}

QString RecordEditor::cellEditRefusal(int row, int column) const
{
    if (m_adding)
        return QString();
    // A row is changed only where its key values name it, and it alone.
    const QString refusal = addressingRefusal(resultAddressing());
    if (!refusal.isEmpty())
        return refusal;
    // A value that is not UTF-8 would come back from any text editor with its bytes replaced.
    if (!w.m_resultsModel->page().isText(column, row))
        return binaryCellText();
    return QString();
}

bool RecordEditor::editCell(int row, int column, const QString &text)
{
    if (m_adding)
        return row == w.m_resultsModel->page().rowCount() - 1; // kept in the grid, nothing sent
    const RowPage &page = w.m_resultsModel->page();
    const QString refusal = cellEditRefusal(row, column);
    if (!refusal.isEmpty()) {
        w.statusLine().showText(refusal);
        return false;
    }
    // Committing an editor without a change sends nothing (a NULL would otherwise become '').
    if (text == page.value(column, row))
        return false;
    auto op = w.m_op.begin();
    if (!op)
        return false;
    const auto keys = keyValuesOfRow(page, resultAddressing().keyColumns, row);
    if (!keys || keys->isEmpty() || !w.hasTableSelected())
        return false;
    const QString condition = rowCondition(*keys);
    const QString statement = updateStatement(w.selectedDatabase(), w.selectedTable(),
                                              w.m_resultsModel->title(column), text, condition);
    // The grid takes the text only when the server did: a refused key edit must leave the old
    // key in the grid, or the next edit of the row would address another row; and an update
    // whose condition matched no row changed nothing, whatever the server's silence suggests.
    return changeRows(condition, statement, RowChange::Update);
}

bool RecordEditor::changeRows(const QString &condition, const QString &statement, RowChange change)
{
    const auto entry = w.selectedServer();
    if (!entry)
        return false;
    RowChangeProgress progress; // runBlocking returns only once the work has
    const QByteArray count
        = countRowsStatement(w.selectedDatabase(), w.selectedTable(), condition).toUtf8();
    const QByteArray rollbackCheck
        = transactionalTableStatement(w.selectedDatabase(), w.selectedTable()).toUtf8();
    const QByteArray sql = statement.toUtf8();
    DbOperation op = w.operation();
    const auto outcome = op.withConnection(
        *entry, QString(), [&progress, count, rollbackCheck, sql, change](mysql::Connection &c) {
            return changeOneRow(c, count, rollbackCheck, sql, change, progress);
        });
    if (!outcome) {
        // Cut by Stop. A change not sent, or ended by the server itself in a table whose engine
        // undoes it, did not happen: the grid keeps the old value and is right. A change the
        // server may still run, one it ended after it had changed the row of a table without
        // transactions, or one that was made and not yet committed (an engine without
        // transactions keeps it), may be on the server while the grid shows the old value.
        if (op.lastWasStopped() && progress.mayHaveHappened())
            op.status().showText(changeUnconfirmedText());
        return false;
    }
    if (!outcome->error.isEmpty()) {
        op.status().showText(DbOperation::errorText(outcome->error));
        return false;
    }
    const bool deleting = change == RowChange::Delete;
    if (outcome->rows && *outcome->rows == 0) {
        op.status().showText(deleting ? noRowDeletedText() : noRowUpdatedText());
        return false;
    }
    if (outcome->rows && *outcome->rows > 1) {
        op.status().showText(outcome->keptAnyway ? severalRowsKeptText(*outcome->rows, deleting)
                                                 : severalRowsText(*outcome->rows, deleting));
        return false;
    }
    op.status().showText(DbOperation::idleText());
    return true;
}

bool RecordEditor::allowsSelection(const QItemSelection &selection, int command) const
{
    if (!m_adding || m_guardLifted)
        return true;
    const auto flags = QItemSelectionModel::SelectionFlags(command);
    if (flags
        & (QItemSelectionModel::Columns | QItemSelectionModel::Deselect
           | QItemSelectionModel::Toggle))
        return false;
    if (selection.isEmpty())
        return false;
    const int newRow = w.m_resultsModel->page().rowCount() - 1;
    for (const QItemSelectionRange &range : selection) {
        if (range.top() != newRow || range.bottom() != newRow)
            return false;
    }
    return true;
}

// --- a new row --------------------------------------------------------------------------------

void RecordEditor::setAddMode(bool on)
{
    Ui::RowStyleDataViewer &ui = *w.ui;
    ui.addRecordSaveButton->setEnabled(on);
    ui.addRecordCancelButton->setEnabled(on);
    for (QPushButton *b : { ui.navBeginButton, ui.navEndButton, ui.navNextButton, ui.navPrevButton,
                            ui.addRecordButton, ui.delRecordButton })
        b->setEnabled(!on);
}

void RecordEditor::addRecord()
{
    auto op = w.m_op.begin();
    if (!op || m_adding || !w.hasTableSelected() || w.m_resultsModel->page().columnCount() == 0)
        return;
    setAddMode(true);
    w.statusLine().showText(QStringLiteral("Line Edit Mode: Adding new row."));
    const int n = w.m_resultsModel->page().rowCount();
    w.m_resultsModel->appendEmptyRow();
    m_adding = true;
    const QModelIndex first = w.m_resultsModel->index(n, 0);
    grid::GridView *results = w.ui->resultsList;
    {
        const QSignalBlocker blocker(results->selectionModel());
        results->selectionModel()->setCurrentIndex(
            first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    results->viewport()->update();
    results->scrollTo(first);
}

void RecordEditor::addRecordSave()
{
    auto op = w.m_op.begin();
    if (!op || !m_adding)
        return;
    grid::GridView *results = w.ui->resultsList;
    // End a cell edit in progress first, so its text is part of the row.
    results->commitOpenEditor();
    {
        const QSignalBlocker blocker(results->selectionModel());
        m_guardLifted = true;
        results->clearSelection();
        m_guardLifted = false;
    }
    results->setFocus();

    const RowPage &page = w.m_resultsModel->page();
    const int newRow = page.rowCount() - 1;
    QList<NamedValue> values;
    for (int k = 0; k < page.columnCount(); ++k) {
        const QString text = page.value(k, newRow);
        if (!text.isEmpty())
            values.append({ w.m_resultsModel->title(k), text });
    }
    if (!w.reader().runChange(w.selectedDatabase(), w.selectedTable(),
                              insertStatement(w.selectedDatabase(), w.selectedTable(), values)))
        return; // stays in line-edit mode with the server's error showing
    setAddMode(false);
    m_adding = false;
    // Read the page again, so the grid holds the server's values (an automatic key, defaults)
    // before an edit can address the new row.
    w.m_paging.reload();
    w.statusLine().showText(QStringLiteral("Line Edit Mode: Record saved."));
}

void RecordEditor::addRecordCancel()
{
    auto op = w.m_op.begin();
    if (!op || !m_adding)
        return;
    w.m_resultsModel->removeLastRow();
    setAddMode(false);
    m_adding = false;
    w.statusLine().showText(QStringLiteral("Line Edit Mode: aborted."));
    w.clearSelection(w.ui->resultsList);
}

// --- deleting the selected row ----------------------------------------------------------------

void RecordEditor::delRecord()
{
    if (w.m_op.busy() || m_adding || w.selectedRow(w.ui->resultsList) < 0)
        return;
    // A row that cannot be addressed is refused before anything is asked, as editing.
    const QString refusal = addressingRefusal(resultAddressing());
    if (!refusal.isEmpty()) {
        w.statusLine().showText(refusal);
        return;
    }
    m_delRecordWindow->open();
}

void RecordEditor::delRecordCancel()
{
    if (m_delRecordWindow->isVisible())
        m_delRecordWindow->reject();
}

void RecordEditor::delRecordDoDelete()
{
    auto op = w.m_op.begin();
    if (m_delRecordWindow->isVisible())
        m_delRecordWindow->accept();
    if (!op || m_adding || !w.hasTableSelected())
        return;
    const int row = w.selectedRow(w.ui->resultsList);
    if (row < 0)
        return;
    const RowAddressing addressing = resultAddressing();
    const QString refusal = addressingRefusal(addressing);
    const auto keys = keyValuesOfRow(w.m_resultsModel->page(), addressing.keyColumns, row);
    if (!refusal.isEmpty() || !keys || keys->isEmpty()) {
        w.statusLine().showText(refusal.isEmpty() ? noKeyDeleteText() : refusal);
        return;
    }
    const QString condition = rowCondition(*keys);
    const bool deleted
        = changeRows(condition, deleteStatement(w.selectedDatabase(), w.selectedTable(), condition),
                     RowChange::Delete);
    const QString outcome = w.statusLine().text();
    w.tableLevelChanged();
    // The reads after it show their own texts; a delete that did nothing must still say so, and
    // one the server did not confirm says so even when the reads failed (their failure would
    // read as a delete stopped before it was sent).
    if (!deleted
        && (outcome == changeUnconfirmedText()
            || w.statusLine().text().startsWith(QStringLiteral("Accessing Server "))))
        w.statusLine().showText(outcome);
}

} // namespace veldry::manager::navigator
