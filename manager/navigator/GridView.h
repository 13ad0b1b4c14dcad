#pragma once

#include <QItemSelectionModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <functional>

namespace veldry::manager::navigator {

// A selection model that asks its owner before any change of selection (selecting, deselecting,
// clearing), so a window can hold the selection where it must stay (line-edit mode). UI thread.
class GuardedSelectionModel : public QItemSelectionModel
{
    Q_OBJECT

public:
    using Guard = std::function<bool(const QItemSelection &selection, SelectionFlags command)>;

    GuardedSelectionModel(QAbstractItemModel *model, QObject *parent);
    void setGuard(Guard guard) { m_guard = std::move(guard); }

    void select(const QModelIndex &index, SelectionFlags command) override;
    void select(const QItemSelection &selection, SelectionFlags command) override;

private:
    Guard m_guard;
};

// Draws a cell's text on one line with QPainter::drawText instead of a text layout per cell;
// everything else (background, selection, focus, check boxes) the style draws as usual.
class PlainTextDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};

// The navigator's grids: uniform row heights, no per-cell widgets, and a way to end a cell edit
// in progress so its text reaches the model before a statement is built.
class GridView : public QTableView
{
    Q_OBJECT

public:
    explicit GridView(QWidget *parent = nullptr);

    // Writes the text of an open cell editor into the model and closes the editor.
    void commitOpenEditor();
    bool isEditing() const { return state() == EditingState; }

signals:
    // The viewport changed its width (the owner fits the last column again).
    void viewportResized();

protected:
    void resizeEvent(QResizeEvent *event) override;
};

} // namespace veldry::manager::navigator
