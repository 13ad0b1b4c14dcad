#pragma once

#include <QPointer>

#include <functional>
#include <vector>

class QAbstractItemView;
class QObject;

namespace veldry::manager {

// The column of lists a browsing window chooses in, one level each (server, database,
// table, ...): which row each level has chosen, choosing a row as the user would, and the
// window's own changes of a level made quietly, without its level-changed handler. Each level
// keeps the view and the model it was given; what a choice means stays the window's handler.
// UI thread only.
class LevelBrowser
{
public:
    using LevelChanged = std::function<void(int level)>;

    // `context` (the window) owns the connections to the levels' selection models.
    explicit LevelBrowser(QObject *context);

    // Adds `view`, its model set, as the next level; returns its number (0, 1, ...). A change
    // of its selection calls the handler given to onLevelChanged(), unless it is made quietly.
    int addLevel(QAbstractItemView *view);
    void onLevelChanged(int level, LevelChanged changed);
    // For a view that replaced its selection model after addLevel().
    void connectSelection(int level);
    int levelCount() const { return int(m_levels.size()); }
    QAbstractItemView *view(int level) const;

    // The chosen row: -1 unless exactly one row is selected.
    int selectedRow(int level) const;
    static int selectedRow(const QAbstractItemView *view);
    // Chooses `row` (out of range: nothing happens) through the selection, so the level's
    // handler runs; choosing the row already chosen runs it too.
    void selectRow(int level, int row, int column = 0);
    // Chooses `row` without the level's handler.
    void selectQuietly(int level, int row, int column = 0);
    // Drops the level's choice without its handler.
    void clearSelection(int level);
    // Drops the choices of every level after `level`, without their handlers.
    void clearBelow(int level);
    // Runs `change` with the level's handler held off; the innermost such change counts.
    void quietly(int level, const std::function<void()> &change);
    bool changingQuietly(int level) const { return m_quiet == level; }

private:
    struct Level
    {
        QPointer<QAbstractItemView> view;
        LevelChanged changed;
    };
    void selectionChanged(int level);
    void choose(int level, int row, int column);

    QObject *m_context;
    std::vector<Level> m_levels;
    int m_quiet = -1;
};

} // namespace veldry::manager
