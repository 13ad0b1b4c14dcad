#pragma once

#include <QStyledItemDelegate>
#include <QTableView>

namespace veldry::manager::create {

// The column grid: rows of 20 pixels, whole rows selected, and a small pop-up as the editor of the
// Data Type, NULL and Options cells (choosing an item stores it at once). UI thread.
class ColumnGridView : public QTableView
{
    Q_OBJECT

public:
    explicit ColumnGridView(QWidget *parent = nullptr);

    // Stores what an open cell editor holds and closes it, so an action sees what the user typed
    // without having to leave the cell first.
    void commitOpenEditor();
};

// Editor of the pop-up cells: a combo box in the small font, filled from the model's items.
class PopUpCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent,
                          const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor,
                      QAbstractItemModel *model,
                      const QModelIndex &index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

} // namespace veldry::manager::create
