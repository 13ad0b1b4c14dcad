#include "ResultPaging.h"

#include "DataViewController.h"
#include "FilterPanel.h"
#include "FilterQuery.h"
#include "TableReader.h"
#include "ui_RowStyleDataViewer.h"

#include "db/FieldGrid.h"
#include "grid/ColumnWidths.h"
#include "grid/GridView.h"
#include "grid/PageModel.h"
#include "prefs/PreferencesStore.h"
#include "shell/ManagerContext.h"
#include "shell/PreferenceKeys.h"

#include <QHeaderView>
#include <algorithm>
#include <limits>
#include <utility>

namespace veldry::manager::navigator {

using namespace db; // the table statements of the database layer

namespace {

int clampedStart(qint64 start)
{
    return int(std::clamp<qint64>(start, 0, std::numeric_limits<int>::max()));
}

QList<OrderColumn> keyOrder(const QStringList &key)
{
    QList<OrderColumn> order;
    for (const QString &column : key)
        order.append({ column, false });
    return order;
}

} // namespace

ResultPaging::ResultPaging(DataViewController &window)
    : w(window)
{ }

qint64 ResultPaging::keyPagingThreshold() const
{
    bool ok = false;
    const qint64 rows
        = ManagerContext::preferences().text(QString::fromLatin1(keys::NavKeyPagingRows)).toLongLong(&ok);
    return ok && rows >= 0 ? rows : 1000000;
}

qlonglong ResultPaging::readNewTable(const QString &database, const QString &table,
                                     std::optional<RowPage> &page)
{
    forgetTable();
    m_fields = w.theRowDictionary;
    const TableReader::TableSize size = w.reader().tableSize(database, table);
    m_key = size.key;
    m_total = size.total;
    m_byKey = !m_key.isEmpty() && size.estimate > keyPagingThreshold();
    page = read(database, table, false);
    return size.total;
}

void ResultPaging::forgetTable()
{
    m_start = 0;
    m_key.clear();
    m_fields.clear();
    m_byKey = false;
    m_total = 0;
    m_sort.reset();
    m_anchor.reset();
}

std::optional<QList<KeyBound>> ResultPaging::keyBounds(const RowPage &page, int row) const
{
    QList<KeyBound> bounds;
    const auto &fields = page.fields();
    for (const QString &column : m_key) {
        const QByteArray name = column.toUtf8();
        const auto field = std::find_if(fields.begin(), fields.end(),
                                        [&](const mysql::Field &f) { return f.name == name; });
        if (field == fields.end() || !boundsFollowKeyOrder(field->type, field->flags))
            return std::nullopt;
        const int k = int(field - fields.begin());
        if (page.isNull(k, row))
            return std::nullopt;
        bounds.append({ column, page.bytes(k, row), field->type == mysql::FieldType::Bit });
    }
    return bounds;
}

void ResultPaging::noteAnchor(const RowPage &page, const QString &selection)
{
    const int rows = page.rowCount();
    if (rows == 0) {
        // Past the rows of the last page read: still nothing after them.
        if (m_anchor && m_anchor->selection == selection && m_start > m_anchor->lastPos)
            m_anchor->ended = true;
        else
            m_anchor.reset();
        return;
    }
    auto first = keyBounds(page, 0);
    auto last = keyBounds(page, rows - 1);
    if (!first || !last) {
        m_anchor.reset();
        return;
    }
    m_anchor = Anchor { selection,         m_start, std::move(*first), m_start + rows - 1,
                        std::move(*last), rows < w.pageSize() };
}

QByteArray ResultPaging::pageStatement(const QString &database, const QString &table, bool toEnd)
{
    const int p = w.pageSize();
    const bool filtered = w.m_filter->isActive();
    const ResultGrid &filter = w.m_filter->settings();
    const PageSelection rows = filtered ? filterSelection(filter) : PageSelection();
    if (m_sort) {
        // Ties of the sort column keep the key's order, so pages neither overlap nor skip rows.
        QList<OrderColumn> order { { m_sort->column, m_sort->descending } };
        for (const QString &column : m_key.isEmpty() ? m_fields : m_key) {
            if (column != m_sort->column)
                order.append({ column, m_sort->descending });
        }
        return orderedPageQuery(database, table, rows, order, m_start, p).toUtf8();
    }
    bool keyShown = m_byKey;
    for (int i = 0; filtered && keyShown && i < filter.rowCount(); ++i) {
        if (m_key.contains(filter.value(FilterName, i)) && !filterShowsField(filter, i))
            keyShown = false;
    }
    if (!keyShown) {
        return (filtered ? filteredPageQuery(database, table, filter, m_start, p)
                         : pageQuery(database, table, m_start, p))
            .toUtf8();
    }
    const QString selection = rows.fields + u'\n' + rows.condition;
    const Anchor *a = m_anchor && m_anchor->selection == selection ? &*m_anchor : nullptr;
    const auto byKey = [&](KeySeek seek, const QList<KeyBound> &bounds = {}) {
        return keyPageQuery(database, table, rows, m_key, seek, bounds, p).toUtf8();
    };
    if (m_start == 0)
        return byKey(KeySeek::First);
    if (toEnd)
        return byKey(KeySeek::Last);
    if (a && (m_start == a->lastPos + 1 || (a->ended && m_start > a->lastPos)))
        return byKey(KeySeek::After, a->last);
    if (a && m_start == a->firstPos)
        return byKey(KeySeek::From, a->first);
    if (a && qint64(m_start) + p == a->firstPos)
        return byKey(KeySeek::Before, a->first);
    // No page read by key next to this one (the page size changed, or the filter): the offset,
    // over the key's order.
    return orderedPageQuery(database, table, rows, keyOrder(m_key), m_start, p).toUtf8();
}

std::optional<RowPage> ResultPaging::read(const QString &database, const QString &table,
                                          bool toEnd)
{
    return read(database, table, toEnd, QByteArray()).page;
}

TableReader::CountedPage ResultPaging::read(const QString &database, const QString &table,
                                            bool toEnd, const QByteArray &count)
{
    if (!w.selectedServer())
        return { RowPage(), 0 };
    // The switch is read here only: turning it on or off shows at the next page read.
    const bool filtered = w.m_filter->isActive();
    const ResultGrid &filter = w.m_filter->settings();
    // A page without every field of the table in its order has no column for some key field,
    // and the columns no longer line up with the definitions: its rows cannot be addressed.
    m_filtered = filtered && !filterShowsEveryField(filter);
    const QByteArray statement = pageStatement(database, table, toEnd);
    auto read = w.reader().countedPage(database, statement, count);
    if (m_byKey && !m_sort) {
        if (read.page) {
            const PageSelection rows = filtered ? filterSelection(filter) : PageSelection();
            noteAnchor(*read.page, rows.fields + u'\n' + rows.condition);
        } else {
            m_anchor.reset();
        }
    }
    return read;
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
    showSortIndicator();
}

void ResultPaging::showSortIndicator()
{
    QHeaderView *header = w.ui->resultsList->horizontalHeader();
    int section = -1;
    for (int k = 0; m_sort && k < w.m_resultsModel->columnCount(); ++k) {
        if (w.m_resultsModel->title(k) == m_sort->column)
            section = k;
    }
    header->setSortIndicatorShown(section >= 0);
    header->setSortIndicator(section, m_sort && m_sort->descending ? Qt::DescendingOrder
                                                                   : Qt::AscendingOrder);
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
        reload(true);
}

void ResultPaging::reload(bool recount, bool toEnd)
{
    const int p = w.pageSize();
    if (!w.selectedServer() || !w.hasTableSelected())
        return;
    const QString database = w.selectedDatabase();
    const QString table = w.selectedTable();
    // The page and its count are one wait on one connection, the count after the page; the page
    // on screen stays until the new one replaces it whole, after both.
    const bool counts = !m_byKey || recount;
    TableReader::CountedPage read = this->read(
        database, table, toEnd, counts ? countQuery(database, table).toUtf8() : QByteArray());
    if (counts)
        m_total = read.total;
    show(std::move(read.page));
    w.showPagingTexts(rangeText(m_start, p), QString::number(m_total));
}

void ResultPaging::sortByColumn(int section)
{
    auto op = w.m_op.begin();
    if (!op || w.m_editor.isAdding() || !w.hasTableSelected())
        return;
    if (section < 0 || section >= w.m_resultsModel->columnCount())
        return;
    const QString column = w.m_resultsModel->title(section);
    if (m_sort && m_sort->column == column)
        m_sort->descending = !m_sort->descending;
    else
        m_sort = Sort { column, false };
    reload(false);
}

void ResultPaging::navBegin()
{
    auto op = w.m_op.begin();
    if (!op || w.m_editor.isAdding())
        return;
    m_start = 0;
    reload(false);
}

void ResultPaging::navPrev()
{
    auto op = w.m_op.begin();
    if (!op || w.m_editor.isAdding())
        return;
    m_start = std::max(0, m_start - w.pageSize());
    reload(false);
}

void ResultPaging::navNext()
{
    auto op = w.m_op.begin();
    if (!op || w.m_editor.isAdding())
        return;
    m_start = clampedStart(qint64(m_start) + w.pageSize());
    reload(false);
}

void ResultPaging::navEnd()
{
    auto op = w.m_op.begin();
    if (!op || w.m_editor.isAdding())
        return;
    if (!w.selectedServer() || !w.hasTableSelected())
        return;
    // The last page of the rows the filter lets through, not of the whole table: that one would
    // lie past the filtered rows and show none of them.
    const QString condition
        = w.m_filter->isActive() ? filterSelection(w.m_filter->settings()).condition : QString();
    const qlonglong n = m_byKey && condition.isEmpty()
        ? m_total
        : w.reader().rowCount(w.selectedDatabase(), w.selectedTable(), condition);
    if (n <= 0)
        return;
    m_start = clampedStart(n - w.pageSize());
    reload(false, true);
}

} // namespace veldry::manager::navigator
