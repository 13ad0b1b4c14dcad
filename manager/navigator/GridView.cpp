#include "GridView.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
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

void PlainTextDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    const QString text = opt.text;
    const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (opt.state & QStyle::State_Active) ? QPalette::Normal
                                                                            : QPalette::Inactive;
    const bool selected = opt.state & QStyle::State_Selected;
    if (opt.features & (QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration)) {
        // Check boxes and icons as the style draws them, the text below.
        opt.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    } else {
        // A plain text cell: the view has drawn the row's background already.
        if (selected)
            painter->fillRect(opt.rect, opt.palette.brush(group, QPalette::Highlight));
        if (opt.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(opt);
            focus.backgroundColor = opt.palette.color(group, selected ? QPalette::Highlight
                                                                      : QPalette::Base);
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
        }
    }
    if (text.isEmpty())
        return;
    // The text fills the cell less the style's margins; asking the style for the text rectangle
    // would lay the text out once more just to measure it.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect r = opt.rect.adjusted(margin, 0, -margin, 0);
    painter->save();
    painter->setPen(opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(opt.font);
    // Line breaks inside a value would make the row taller: draw them as blanks.
    QString line = text;
    line.replace(u'\n', u' ').replace(u'\r', u' ');
    // Only texts that may not fit are measured for eliding; the others are clipped at worst.
    if (line.size() * opt.fontMetrics.averageCharWidth() * 3 / 2 > r.width())
        line = opt.fontMetrics.elidedText(line, Qt::ElideRight, r.width());
    painter->drawText(r, int(opt.displayAlignment) | Qt::TextSingleLine, line);
    painter->restore();
}

GridView::GridView(QWidget *parent)
    : QTableView(parent)
{
    setItemDelegate(new PlainTextDelegate(this));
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
