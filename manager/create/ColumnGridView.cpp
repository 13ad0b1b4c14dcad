/*
 * Sets up the grid and the pop-up editor of its choice cells. Opening such a cell runs
 * createEditor(), which fills a combo box from the model, and setEditorData(), which selects the
 * stored index. Choosing an item emits commitData and closeEditor, and the view answers the first
 * by calling setModelData(), which writes the new index back.
 */
#include "ColumnGridView.h"

#include "ColumnList.h"
#include "ColumnListModel.h"

#include <QComboBox>
#include <QHeaderView>
#include <QTimer>

namespace veldry::manager::create {

namespace {

// Shrinks to 85 percent in whichever unit the font was set, as a font sized in pixels has no point
// size (-1). 12 pixels become 10; 10 would become 8 and are held at 9.
QFont smallFont(QFont font)
{
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 0.85);
    else if (font.pixelSize() > 0)
        font.setPixelSize(qMax(9, font.pixelSize() * 85 / 100));
    return font;
}

} // namespace

ColumnGridView::ColumnGridView(QWidget *parent)
    : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                    | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(20);
    verticalHeader()->setMinimumSectionSize(20);
    verticalHeader()->hide();
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(true);
    setAlternatingRowColors(true);
    // One delegate serves all pop-up columns. The view does not own its delegates, so the parent
    // frees it; text columns keep the default delegate and font.
    auto *popUps = new PopUpCellDelegate(this);
    for (int c = 0; c < ColumnList::ColumnCount; ++c) {
        if (ColumnList::isPopUp(c))
            setItemDelegateForColumn(c, popUps);
    }
}

void ColumnGridView::commitOpenEditor()
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    QWidget *editor = indexWidget(current);
    // indexWidget() also returns widgets that are not editors, hence the check of the state. The
    // commit must come before the close, which by itself stores nothing.
    if (!editor || state() != QAbstractItemView::EditingState)
        return;
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

QWidget *PopUpCellDelegate::createEditor(QWidget *parent,
                                         const QStyleOptionViewItem &,
                                         const QModelIndex &index) const
{
    auto *popUp = new QComboBox(parent);
    popUp->setFont(smallFont(parent->font()));
    if (const auto *model = qobject_cast<const ColumnListModel *>(index.model()))
        popUp->addItems(model->popUpItems(index.column()));
    popUp->setMaxVisibleItems(30);
    // The choice is the edit: store it and close, as a pop-up cell does.
    connect(popUp, &QComboBox::activated, this, [this, popUp] {
        // createEditor() is const but the signals are not. This runs only on a user's choice, even
        // of the same item, and not on setCurrentIndex() in setEditorData().
        auto *self = const_cast<PopUpCellDelegate *>(this);
        emit self->commitData(popUp);
        emit self->closeEditor(popUp, QAbstractItemDelegate::NoHint);
    });
    // Opening the cell is choosing from it: show the list at once rather than a closed pop-up
    // that needs another click.
    QTimer::singleShot(0, popUp, [popUp] {
        // The view shows the editor only after createEditor() has returned, so the list has to
        // wait for the event loop. With popUp as context, the call is dropped if the editor is
        // deleted first.
        if (popUp->isVisible())
            popUp->showPopup();
    });
    return popUp;
}

void PopUpCellDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *popUp = qobject_cast<QComboBox *>(editor))
        popUp->setCurrentIndex(index.data(Qt::EditRole).toInt());
}

void PopUpCellDelegate::setModelData(QWidget *editor,
                                     QAbstractItemModel *model,
                                     const QModelIndex &index) const
{
    if (auto *popUp = qobject_cast<QComboBox *>(editor))
        model->setData(index, popUp->currentIndex(), Qt::EditRole);
}

void PopUpCellDelegate::initStyleOption(QStyleOptionViewItem *option,
                                        const QModelIndex &index) const
{
    // The base call may take a font from the model, so the shrinking comes after it.
    QStyledItemDelegate::initStyleOption(option, index);
    option->font = smallFont(option->font);
}

} // namespace veldry::manager::create
