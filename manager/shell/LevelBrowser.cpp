/*
 * Tracks a row of item views by level number and reports selection changes to one handler per
 * level. Selection signals and repeated choices of the same row meet in selectionChanged(), which
 * drops them while m_quiet holds that level. A level needs its model set before addLevel(),
 * because its selection model is connected there.
 */
#include "LevelBrowser.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

namespace veldry::manager {

LevelBrowser::LevelBrowser(QObject *context)
    : m_context(context)
{ }

int LevelBrowser::addLevel(QAbstractItemView *view)
{
    m_levels.push_back({ view, {} });
    const int level = levelCount() - 1;
    connectSelection(level);
    return level;
}

void LevelBrowser::onLevelChanged(int level, LevelChanged changed)
{
    m_levels.at(size_t(level)).changed = std::move(changed);
}

// Call it once per selection model: a second connection to the same one would run the handler
// twice for a change. The lambda uses `this`, so the browser must live as long as the context's
// connections.
void LevelBrowser::connectSelection(int level)
{
    QAbstractItemView *v = view(level);
    if (!v || !v->selectionModel())
        return;
    QObject::connect(v->selectionModel(), &QItemSelectionModel::selectionChanged, m_context,
                     [this, level] { selectionChanged(level); });
}

// Gives null for an unknown level and also for a view already destroyed, which the QPointer
// notices.
QAbstractItemView *LevelBrowser::view(int level) const
{
    return level >= 0 && level < levelCount() ? m_levels[size_t(level)].view.data() : nullptr;
}

int LevelBrowser::selectedRow(int level) const
{
    const QAbstractItemView *v = view(level);
    return v ? selectedRow(v) : -1;
}

int LevelBrowser::selectedRow(const QAbstractItemView *view)
{
    const QModelIndexList rows = view->selectionModel()->selectedRows();
    return rows.size() == 1 ? rows.first().row() : -1;
}

void LevelBrowser::selectRow(int level, int row, int column)
{
    QAbstractItemView *v = view(level);
    if (!v || row < 0 || row >= v->model()->rowCount())
        return;
    // Choosing the row that is already chosen changes no selection, yet it is handled as one.
    if (selectedRow(v) == row) {
        selectionChanged(level);
        return;
    }
    choose(level, row, column);
}

void LevelBrowser::selectQuietly(int level, int row, int column)
{
    quietly(level, [this, level, row, column] { choose(level, row, column); });
}

void LevelBrowser::clearSelection(int level)
{
    quietly(level, [this, level] {
        if (QAbstractItemView *v = view(level))
            v->selectionModel()->clear();
    });
}

void LevelBrowser::clearBelow(int level)
{
    for (int below = level + 1; below < levelCount(); ++below)
        clearSelection(below);
}

// Restoring the previous level lets calls nest: with level 1 quiet, an inner call for level 2 sets
// m_quiet to 2, then puts 1 back. During the inner call level 1 does report its changes.
void LevelBrowser::quietly(int level, const std::function<void()> &change)
{
    const int previous = m_quiet;
    m_quiet = level;
    change();
    m_quiet = previous;
}

void LevelBrowser::selectionChanged(int level)
{
    if (changingQuietly(level))
        return;
    const LevelChanged &changed = m_levels.at(size_t(level)).changed;
    if (changed)
        changed(level);
}

void LevelBrowser::choose(int level, int row, int column)
{
    QAbstractItemView *v = view(level);
    if (!v || row < 0 || row >= v->model()->rowCount())
        return;
    v->selectionModel()->setCurrentIndex(v->model()->index(row, column),
                                         QItemSelectionModel::ClearAndSelect
                                             | QItemSelectionModel::Rows);
}

} // namespace veldry::manager
