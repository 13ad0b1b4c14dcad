// The navigator's "Export..." and "Import CSV..." of the selected table: the sheets and the work
// are the transfer library's; here they get the table, the grid's selected rows and the window's
// status line.

#include "DataViewController.h"

#include "grid/PageModel.h"
#include "transfer/CSVImportController.h"
#include "transfer/ExportSheet.h"
#include "ui_RowStyleDataViewer.h"

#include <QItemSelectionModel>
#include <algorithm>

namespace veldry::manager::navigator {

namespace {

// Tables are exported in pages of this many rows, whatever the page the grid shows.
constexpr int ExportPageRows = 10000;

} // namespace

void DataViewController::menuExport()
{
    const auto entry = selectedServer();
    if (!entry || !hasTableSelected()) {
        statusLine().showText(tr("Select a table to export."));
        return;
    }
    auto *sheet = new transfer::ExportSheet(this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setTable(*entry, selectedDatabase(), selectedTable(), ExportPageRows);
    QList<int> rows;
    if (const QItemSelectionModel *selection = ui->resultsList->selectionModel()) {
        for (const QModelIndex &index : selection->selectedIndexes())
            rows.append(index.row());
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // A new row not saved yet is not a row of the table.
    if (isAddingRecord())
        rows.removeAll(results().rowCount() - 1);
    if (!rows.isEmpty()) {
        const RowPage page = results(); // shares the packed bytes
        sheet->setHeldRows(int(rows.size()), [page, rows](const transfer::ExportTarget &target) {
            return transfer::exportPage(page, rows, target);
        });
    }
    connect(sheet, &transfer::ExportSheet::exported, this,
            [this](const QString &text) { statusLine().showText(text); });
    sheet->open();
}

void DataViewController::menuImportCSV()
{
    const auto entry = selectedServer();
    if (!entry || !hasTableSelected()) {
        statusLine().showText(tr("Select a table to import into."));
        return;
    }
    auto *sheet = new transfer::CSVImportController(this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setTarget(*entry, selectedDatabase(), selectedTable());
    connect(sheet, &transfer::CSVImportController::imported, this, [this](const QString &text) {
        // The new rows show once the sheet has gone and its operation has ended.
        QMetaObject::invokeMethod(
            this,
            [this, text] {
                loadSelectedTable();
                statusLine().showText(text);
            },
            Qt::QueuedConnection);
    });
    sheet->open();
}

} // namespace veldry::manager::navigator
