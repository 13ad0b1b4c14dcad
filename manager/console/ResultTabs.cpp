#include "ResultTabs.h"

#include "ResultSetModel.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMimeData>
#include <QShortcut>
#include <QTabWidget>
#include <QTableView>

#include <algorithm>
#include <set>

namespace veldry::manager::console {

namespace {

constexpr int TitleChars = 32;

QString tabTitle(const QString &statement)
{
    QString title = statement.simplified();
    if (title.size() > TitleChars)
        title = title.left(TitleChars - 1) + u'…';
    return title;
}

} // namespace

ResultTabs::ResultTabs(QTabWidget *tabs)
    : QObject(tabs)
    , m_tabs(tabs)
{
    connect(m_tabs, &QTabWidget::currentChanged, this, &ResultTabs::currentChanged);
}

int ResultTabs::count() const
{
    return m_tabs->count() - 1;
}

QTableView *ResultTabs::grid(int index) const
{
    return qobject_cast<QTableView *>(m_tabs->widget(index + 1));
}

ResultSetModel *ResultTabs::model(int index) const
{
    QTableView *view = grid(index);
    return view ? qobject_cast<ResultSetModel *>(view->model()) : nullptr;
}

QTableView *ResultTabs::currentGrid() const
{
    return qobject_cast<QTableView *>(m_tabs->currentWidget());
}

void ResultTabs::clear()
{
    m_tabs->setCurrentIndex(0);
    while (m_tabs->count() > 1) {
        QWidget *page = m_tabs->widget(1);
        m_tabs->removeTab(1);
        delete page; // the model, and with it the result, go with the view
    }
}

bool ResultTabs::add(std::shared_ptr<mysql::StoredResult> result, const QString &statement)
{
    if (count() >= MaxGrids)
        return false;
    auto *view = new QTableView;
    view->setObjectName(QStringLiteral("sqlResultGrid%1").arg(count() + 1));
    auto *model = new ResultSetModel(std::move(result), view);
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectItems);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setWordWrap(false);
    view->setTextElideMode(Qt::ElideRight);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    QHeaderView *header = view->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    header->setSortIndicator(-1, Qt::AscendingOrder); // the server's order until a click
    header->setResizeContentsPrecision(200);
    // The header turns its indicator at each click (up first, then down): the rows follow it.
    connect(header, &QHeaderView::sortIndicatorChanged, view,
            [view, header, model](int column, Qt::SortOrder order) {
                if (column < 0)
                    return;
                QApplication::setOverrideCursor(Qt::WaitCursor);
                model->sort(column, order);
                QApplication::restoreOverrideCursor();
                header->setSortIndicatorShown(true);
                view->viewport()->update();
            });
    auto *copy = new QShortcut(QKeySequence::Copy, view, nullptr, nullptr, Qt::WidgetShortcut);
    connect(copy, &QShortcut::activated, view, [view] { copySelection(view); });
    view->resizeColumnsToContents();
    for (int c = 0; c < model->columnCount(); ++c)
        view->setColumnWidth(c, std::min(view->columnWidth(c), 400));

    const int index = m_tabs->addTab(view, tabTitle(statement));
    m_tabs->setTabToolTip(index, statement);
    return true;
}

void ResultTabs::copySelection(QTableView *grid)
{
    auto *model = qobject_cast<ResultSetModel *>(grid->model());
    if (!model || !grid->selectionModel())
        return;
    // From the selection's ranges, not its cells: a selection of every row of a large result
    // is a handful of ranges.
    std::set<int> columnSet;
    std::vector<std::pair<int, int>> rowRanges;
    for (const QItemSelectionRange &range : grid->selectionModel()->selection()) {
        for (int c = range.left(); c <= range.right(); ++c)
            columnSet.insert(c);
        rowRanges.emplace_back(range.top(), range.bottom());
    }
    if (columnSet.empty())
        return;
    std::sort(rowRanges.begin(), rowRanges.end());
    const std::vector<int> columns(columnSet.begin(), columnSet.end());
    std::vector<db::ColumnInfo> info;
    const std::vector<db::ColumnInfo> all = model->columns();
    for (int c : columns)
        info.push_back(all[size_t(c)]);

    db::CsvOptions tabs;
    tabs.separator = '\t';
    const db::CsvWriter tsv(info, tabs);
    const db::CsvWriter csv(info);
    QByteArray text, csvText;
    tsv.writeHeader(text);
    csv.writeHeader(csvText);
    std::vector<db::CellValue> cells(columns.size());
    int next = 0; // the first row not written yet
    for (const auto &[top, bottom] : rowRanges) {
        for (int r = std::max(top, next); r <= bottom; ++r) {
            const std::vector<db::CellValue> &row = model->rowCells(r);
            for (size_t k = 0; k < columns.size(); ++k)
                cells[k] = row[size_t(columns[k])];
            tsv.writeRow(text, cells);
            csv.writeRow(csvText, cells);
        }
        next = std::max(next, bottom + 1);
    }
    auto *mime = new QMimeData;
    mime->setText(QString::fromUtf8(text));
    mime->setData(QStringLiteral("text/csv"), csvText);
    QApplication::clipboard()->setMimeData(mime);
}

} // namespace veldry::manager::console
