#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QTabWidget;
class QTableView;

namespace veldry::mysql {
class StoredResult;
}

namespace veldry::manager::console {

class ResultSetModel;

// The result grids beside the console's text output: one tab per result set of the last run,
// after the tab "Text", titled by the statement that returned it (the whole statement in its
// tooltip). Each grid is a shared result grid (grid::GridView): it sorts its held rows by a header
// click (ascending, then descending), selects rows and blocks with Shift and Ctrl, and copies its
// selection with Ctrl+C as tab-separated text with a header line (text/csv beside it). The grids
// are named "sqlResultGrid1", "sqlResultGrid2", ... in the order of the results. UI thread.
class ResultTabs : public QObject
{
    Q_OBJECT

public:
    // At most this many grids for one run; the text output shows every result whatever the count.
    static constexpr int MaxGrids = 100;

    explicit ResultTabs(QTabWidget *tabs);

    // Drops the grids of the last run (their results are freed with them).
    void clear();
    // A grid for `result` (indexed, see StoredResult::indexRows) after the others; false when
    // MaxGrids are there already.
    bool add(std::shared_ptr<mysql::StoredResult> result, const QString &statement);
    int count() const;
    QTableView *grid(int index) const;
    ResultSetModel *model(int index) const;
    // The grid of the tab shown, or null on the tab "Text".
    QTableView *currentGrid() const;

signals:
    // The tab shown changed (to a grid or to the text).
    void currentChanged();

private:
    QTabWidget *m_tabs;
};

} // namespace veldry::manager::console
