#include "ResultPaging.h"

#include "DataViewController.h"
#include "FilterPanel.h"
#include "FilterQuery.h"
#include "TableReader.h"
#include "ui_RowStyleDataViewer.h"

#include "db/TableQueries.h"
#include "grid/ColumnWidths.h"
#include "grid/GridView.h"
#include "grid/PageModel.h"

#include <QHeaderView>
#include <QTimer>
#include <algorithm>
#include <limits>
#include <utility>

namespace veldry::manager::navigator {

using namespace db; // the table statements of the database layer

ResultPaging::ResultPaging(DataViewController &window)
    : w(window)
{ }

std::optional<RowPage> ResultPaging::read(const QString &database, const QString &table)
{
    if (!w.selectedServer())
        return RowPage();
    // The switch is read here only: turning it on or off shows at the next page read.
    const bool filtered = w.m_filter->isActive();
    const ResultGrid &filter = w.m_filter->settings();
    // A page without every field of the table in its order has no column for some key field,
    // and the columns no longer line up with the definitions: its rows cannot be addressed.
    m_filtered = filtered && !filterShowsEveryField(filter);
    const QByteArray statement
        = (filtered ? filteredPageQuery(database, table, filter, m_start, w.pageSize())
                    : pageQuery(database, table, m_start, w.pageSize()))
              .toUtf8();
    return w.reader().page(database, statement);
}

void ResultPaging::show(std::optional<RowPage> page)
{
    if (page) {
        w.m_resultsModel->setPage(std::move(*page));
        applyColumnWidths();
    } else {
        // A failed read shows no rows; the columns stay as they were.
        w.m_resultsModel->clearRows();
    }
}

void ResultPaging::showPending()
{
    if (!m_pagePending)
        return;
    m_pagePending = false;
    show(std::move(m_pending));
    m_pending.reset();
}

void ResultPaging::applyColumnWidths()
{
    QHeaderView *header = w.ui->resultsList->horizontalHeader();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    const RowPage &page = w.m_resultsModel->page();
    // Widths are stated in points; the screen's logical resolution turns them into pixels.
    const qreal pixelsPerPoint = w.ui->resultsList->logicalDpiX() / 72.0;
    m_columnWidths.clear();
    for (int k = 0; k < page.columnCount(); ++k) {
        const unsigned long longest = page.fields()[size_t(k)].maxLength;
        // A header section cannot be wider than its maximum; a wider one would not be set at all.
        const int width = std::min(
            qRound(grid::columnWidthInPoints(w.m_resultsModel->title(k), longest) * pixelsPerPoint),
            header->maximumSectionSize());
        m_columnWidths.append(width);
        header->resizeSection(k, width);
    }
    fitLastColumn();
}

void ResultPaging::fitLastColumn()
{
    const int last = int(m_columnWidths.size()) - 1;
    if (last < 0 || last >= w.m_resultsModel->columnCount())
        return;
    int others = 0;
    for (int k = 0; k < last; ++k)
        others += w.ui->resultsList->horizontalHeader()->sectionSize(k);
    w.ui->resultsList->horizontalHeader()->resizeSection(
        last,
        grid::lastColumnWidth(m_columnWidths[last], w.ui->resultsList->viewport()->width(),
                              others));
}

void ResultPaging::loadSelectedTable()
{
    auto op = w.m_op.begin();
    if (op)
        reload();
}

void ResultPaging::reload()
{
    const int p = w.pageSize();
    if (!w.selectedServer() || !w.hasTableSelected())
        return;
    const QString database = w.selectedDatabase();
    const QString table = w.selectedTable();
    // The page on screen stays until the new one replaces it whole: emptying the grid first would
    // have it laid out and drawn once more, empty, only to be replaced.
    m_pending = read(database, table);
    m_pagePending = true;
    // The new page goes into the grid from inside the wait for the count, so the grid is laid out
    // and drawn while the server counts. Put in before, it would be drawn before the count is
    // even sent: the status text of the count is drawn at once, and with it all the window holds.
    QTimer::singleShot(0, &w, [this] { showPending(); });
    const qlonglong total = w.reader().rowCount(database, table);
    showPending();
    w.showPagingTexts(rangeText(m_start, p), QString::number(total));
}

void ResultPaging::navBegin()
{
    auto op = w.m_op.begin();
    if (!op || w.m_editor.isAdding())
        return;
    m_start = 0;
    reload();
}

void ResultPaging::navPrev()
{
    auto op = w.m_op.begin();
    if (!op || w.m_editor.isAdding())
        return;
    m_start = std::max(0, m_start - w.pageSize());
    reload();
}

void ResultPaging::navNext()
{
    auto op = w.m_op.begin();
    if (!op || w.m_editor.isAdding())
        return;
    const qint64 next = qint64(m_start) + w.pageSize();
    m_start = int(std::clamp<qint64>(next, 0, std::numeric_limits<int>::max()));
    reload();
}

void ResultPaging::navEnd()
{
    auto op = w.m_op.begin();
    if (!op || w.m_editor.isAdding())
        return;
    if (!w.selectedServer() || !w.hasTableSelected())
        return;
    const qlonglong n = w.reader().rowCount(w.selectedDatabase(), w.selectedTable());
    if (n <= 0)
        return;
    const qlonglong start = n - w.pageSize();
    m_start = int(std::clamp<qlonglong>(start, 0, std::numeric_limits<int>::max()));
    reload();
}

} // namespace veldry::manager::navigator
