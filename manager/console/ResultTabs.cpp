#include "ResultTabs.h"

#include "ResultSetModel.h"

#include "grid/GridView.h"

#include <QHeaderView>
#include <QStyle>
#include <QTabWidget>

#include <algorithm>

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
    auto *view = new grid::GridView;
    view->setObjectName(QStringLiteral("sqlResultGrid%1").arg(count() + 1));
    auto *model = new ResultSetModel(std::move(result), view);
    view->setSortMode(grid::GridView::SortMode::HeldRows);
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectItems);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setWordWrap(false);
    view->setTextElideMode(Qt::ElideRight);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    QHeaderView *header = view->horizontalHeader();
    header->setResizeContentsPrecision(200);
    view->resizeColumnsToContents();
    // Room for the sort indicator beside the name; a long value does not make a column wider
    // than a screen's third.
    const int indicator = view->style()->pixelMetric(QStyle::PM_HeaderMarkSize) + 8;
    for (int c = 0; c < model->columnCount(); ++c) {
        const int wanted = std::max(view->columnWidth(c), header->sectionSizeHint(c) + indicator);
        view->setColumnWidth(c, std::min(wanted, 400));
    }

    const int index = m_tabs->addTab(view, tabTitle(statement));
    m_tabs->setTabToolTip(index, statement);
    return true;
}

} // namespace veldry::manager::console
