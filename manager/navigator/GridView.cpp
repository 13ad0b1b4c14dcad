#include "GridView.h"

#include <QHeaderView>
#include <QResizeEvent>

namespace veldry::manager::navigator {

GuardedSelectionModel::GuardedSelectionModel(QAbstractItemModel *model, QObject *parent)
    : QItemSelectionModel(model, parent)
{}

void GuardedSelectionModel::select(const QModelIndex &index, SelectionFlags command)
{
    // The base class forwards to the selection overload below, which holds the guard.
    QItemSelectionModel::select(index, command);
}

void GuardedSelectionModel::select(const QItemSelection &selection, SelectionFlags command)
{
    if (command != NoUpdate && m_guard && !m_guard(selection, command))
        return;
    QItemSelectionModel::select(selection, command);
}

GridView::GridView(QWidget *parent)
    : QTableView(parent)
{
    // Every row the same height: the view never measures rows, so a page of thousands of rows
    // costs nothing beyond the visible ones.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    setWordWrap(false);
    setAlternatingRowColors(true);
    setHorizontalScrollMode(ScrollPerPixel);
    setDragEnabled(false);
}

void GridView::commitOpenEditor()
{
    if (state() != EditingState)
        return;
    if (QWidget *editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void GridView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    if (event->oldSize().width() != event->size().width())
        emit viewportResized();
}

} // namespace veldry::manager::navigator
