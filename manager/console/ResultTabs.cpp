#include "ResultTabs.h"

#include "ResultSetModel.h"

#include "grid/GridView.h"

#include <QHeaderView>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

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

// Lays the tab bar out once for a batch of added or removed tabs instead of once per tab (the
// bar does the work only while it is visible).
class QuietTabBar
{
public:
    explicit QuietTabBar(QTabWidget *tabs)
        : m_bar(tabs->tabBar())
        , m_wasVisible(m_bar->isVisible())
    {
        m_bar->setUpdatesEnabled(false);
        if (m_wasVisible)
            m_bar->hide();
    }
    ~QuietTabBar()
    {
        if (m_wasVisible)
            m_bar->show();
        m_bar->setUpdatesEnabled(true);
        m_bar->updateGeometry(); // the tab widget lays out the bar once, for all the changes
    }
    QuietTabBar(const QuietTabBar &) = delete;
    QuietTabBar &operator=(const QuietTabBar &) = delete;

private:
    QTabBar *m_bar;
    bool m_wasVisible;
};

} // namespace

ResultTabs::ResultTabs(QTabWidget *tabs)
    : QObject(tabs)
    , m_tabs(tabs)
{
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (index > 0)
            build(index - 1);
        emit currentChanged();
    });
}

int ResultTabs::count() const
{
    return m_count;
}

QTableView *ResultTabs::grid(int index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    return build(index);
}

ResultSetModel *ResultTabs::model(int index) const
{
    QTableView *view = grid(index);
    return view ? qobject_cast<ResultSetModel *>(view->model()) : nullptr;
}

QTableView *ResultTabs::currentGrid() const
{
    return grid(m_tabs->currentIndex() - 1);
}

void ResultTabs::clear()
{
    m_tabs->setCurrentIndex(0);
    m_waiting.clear();
    if (m_count == 0)
        return;
    QuietTabBar quiet(m_tabs);
    for (int i = 1; i <= m_count; ++i) {
        QWidget *page = m_tabs->widget(i);
        delete page->findChild<QTableView *>(QString(), Qt::FindDirectChildrenOnly);
        m_tabs->setTabEnabled(i, false);
    }
    m_count = 0;
}

void ResultTabs::setResults(std::vector<Result> results)
{
    clear();
    if (results.size() > size_t(MaxGrids))
        results.resize(size_t(MaxGrids));
    const int wanted = int(results.size());
    if (wanted == 0 && m_tabs->count() == 1)
        return;
    QuietTabBar quiet(m_tabs);
    for (int i = 0; i < wanted; ++i) {
        const int tab = i + 1;
        const QString &statement = results[size_t(i)].statement;
        if (tab < m_tabs->count()) {
            // The bar's own: the tab widget's would lay itself out again for every tab.
            m_tabs->tabBar()->setTabText(tab, tabTitle(statement));
            m_tabs->setTabEnabled(tab, true);
        } else {
            auto *page = new QWidget;
            auto *layout = new QVBoxLayout(page);
            layout->setContentsMargins(0, 0, 0, 0);
            m_tabs->addTab(page, tabTitle(statement));
        }
        m_tabs->setTabToolTip(tab, statement);
    }
    // From the last, so the pages after a removed one never move up.
    while (m_tabs->count() > wanted + 1) {
        const int last = m_tabs->count() - 1;
        QWidget *page = m_tabs->widget(last);
        m_tabs->removeTab(last);
        delete page;
    }
    m_waiting = std::move(results);
    m_count = wanted;
}

QTableView *ResultTabs::build(int index) const
{
    QWidget *page = m_tabs->widget(index + 1);
    if (!page)
        return nullptr;
    if (auto *made = page->findChild<QTableView *>(QString(), Qt::FindDirectChildrenOnly))
        return made;
    if (size_t(index) >= m_waiting.size() || !m_waiting[size_t(index)].result)
        return nullptr;
    auto *view = new grid::GridView(page); // the model, and with it the result, go with it
    view->setObjectName(QStringLiteral("sqlResultGrid%1").arg(index + 1));
    auto *model = new ResultSetModel(std::move(m_waiting[size_t(index)].result), view);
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
    page->layout()->addWidget(view);
    view->show(); // now, not at the next turn of the event loop: it takes clicks at once
    return view;
}

} // namespace veldry::manager::console
