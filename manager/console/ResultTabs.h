#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

class QTabWidget;
class QTableView;
class QWidget;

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
// are named "sqlResultGrid1", "sqlResultGrid2", ... in the order of the results.
// A tab costs little until it is looked at: its grid and model are made when the tab is first
// shown or when grid() or model() asks for them, so a script of many selects does not build (and
// at the next run drop) a grid for each. UI thread.
class ResultTabs : public QObject
{
    Q_OBJECT

public:
    // At most this many grids for one run; the text output shows every result whatever the count.
    static constexpr int MaxGrids = 100;

    struct Result
    {
        std::shared_ptr<mysql::StoredResult> result; // indexed (StoredResult::indexRows)
        QString statement;
    };

    explicit ResultTabs(QTabWidget *tabs);

    // Drops the grids of the last run (their results are freed with them); their tabs stay, greyed
    // out, until setResults() names them again or takes them away, so a run that shows as many
    // results as the last costs the tab bar nothing.
    void clear();
    // The tabs of this run, one for each result after "Text" (those past MaxGrids left out); the
    // tabs of the last run are retitled, then added or taken away as the count asks, the tab bar
    // laid out once.
    void setResults(std::vector<Result> results);
    int count() const;
    // The grid of tab `index` (0: the first result), made now if it was not yet; null past the
    // last.
    QTableView *grid(int index) const;
    ResultSetModel *model(int index) const;
    // The grid of the tab shown, or null on the tab "Text".
    QTableView *currentGrid() const;

signals:
    // The tab shown changed (to a grid or to the text).
    void currentChanged();

private:
    QTableView *build(int index) const;

    QTabWidget *m_tabs;
    int m_count = 0; // the tabs of results after "Text"; greyed-out ones of the last run follow
    // The results whose grids are not made yet, by tab (0: the first result); empty once made.
    mutable std::vector<Result> m_waiting;
};

} // namespace veldry::manager::console
