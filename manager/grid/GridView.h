#pragma once

#include <QItemSelectionModel>
#include <QPlainTextEdit>
#include <QRawFont>
#include <QStyledItemDelegate>
#include <QTableView>
#include <functional>

namespace veldry::manager::grid {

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
    void paint(QPainter *painter,
               const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    // A cell's tooltip (ToolTipRole) shows only when the cell cannot show the whole value: it is
    // elided at the column's width or has line breaks.
    bool helpEvent(QHelpEvent *event,
                   QAbstractItemView *view,
                   const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

private:
    // Draws a text of Latin letters, digits and signs that fits `rect` straight from the font's
    // glyphs, without shaping it; false (nothing drawn) for any other text.
    bool drawSimpleText(QPainter *painter,
                        const QFont &font,
                        const QRect &rect,
                        Qt::Alignment alignment,
                        const QString &text) const;

    mutable QFont m_rawFontOf;
    mutable QRawFont m_rawFont;
};

// The result grid's cell editors. A value is edited whole, never cut: a value on one line in a
// line editor without a length limit, a value with line breaks in a multi-line editor
// (MultiLineCellEditor). Before an editor opens, the owner's refusal function may refuse the cell
// with a reason (binary data); the delegate also refuses a value its editor could not give back
// unchanged. A refused cell opens no editor and editRefused() carries the reason. UI thread.
class CellEditorDelegate : public PlainTextDelegate
{
    Q_OBJECT

public:
    // The reason a cell must not be edited as text; empty when it may.
    using Refusal = std::function<QString(const QModelIndex &index)>;

    using PlainTextDelegate::PlainTextDelegate;
    void setRefusal(Refusal fn) { m_refusal = std::move(fn); }

    QWidget *createEditor(QWidget *parent,
                          const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor,
                      QAbstractItemModel *model,
                      const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor,
                              const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

    static QString unfaithfulText();

signals:
    void editRefused(const QString &reason);

private:
    Refusal m_refusal;
};

// The multi-line cell editor: Return starts a new line, Ctrl+Return (or leaving the cell) stores
// the value, Escape abandons the edit. Line breaks are given back as the value had them: "\n", or
// "\r\n" when the value used that throughout.
class MultiLineCellEditor : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit MultiLineCellEditor(QWidget *parent = nullptr);

    void setValue(const QString &value);
    QString value() const;

signals:
    void commitRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_crlf = false;
};

// The result grids: uniform row heights, no per-cell widgets, and a way to end a cell edit
// in progress so its text reaches the model before a statement is built.
//
// What every grid can do, whatever its model (EditableGridModel's roles are used where present):
// - Selection: the view's selection mode and behaviour as the owner sets them (Shift and Ctrl
//   extend a selection of rows or blocks in ExtendedSelection, Ctrl+A selects all).
// - Ctrl+C (and copy()): the selected cells onto the clipboard as tab-separated text with a header
//   line, and as text/csv (GridCopy.h).
// - Sorting by a header click, as sortMode() says: None (the default: clicks do not sort, for
//   grids whose row numbers mean something to their owner, such as the filter settings, or
//   whose owner takes the header's own sectionClicked, as the navigator does),
//   HeldRows (the model sorts the rows it holds and the view sorts again in the same order
//   whenever the model is filled anew with the same columns), or Owner (the view only shows the
//   order and emits sortRequested(); the owner reads the rows in that order itself, such as a
//   server-side order by). The first click on a column asks for ascending, the next for
//   descending, and so on; another column starts ascending again.
// - A row filter (setRowFilter): rows whose shown text holds the filter in no column are hidden
//   (and leave the selection), kept up when the model is filled anew or sorted. Meant for lists
//   held whole (hundreds or thousands of rows).
// - showFirstRows(): scrolls to the first row, as after a filter is applied.
// UI thread.
class GridView : public QTableView
{
    Q_OBJECT
    // The name the grid is known by among the window's saved state. The columns are not saved
    // under it: the navigator rebuilds them for every page.
    Q_PROPERTY(QString autosaveName READ autosaveName WRITE setAutosaveName)

public:
    enum class SortMode { None, HeldRows, Owner };

    explicit GridView(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;

    SortMode sortMode() const { return m_sortMode; }
    void setSortMode(SortMode mode) { m_sortMode = mode; }
    // The column sorted by (-1: none) and its order, as the header's indicator shows them.
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    // Shows an order without sorting (an Owner restoring its order); a column of -1 hides it.
    void setSortIndicator(int column, Qt::SortOrder order);
    void clearSortIndicator() { setSortIndicator(-1, Qt::AscendingOrder); }

    QString rowFilter() const { return m_rowFilter; }
    void setRowFilter(const QString &text);

    void showFirstRows();

    QString autosaveName() const { return m_autosaveName; }
    void setAutosaveName(const QString &name) { m_autosaveName = name; }

    // The grid lines. The view draws them itself (see paintEvent), so QTableView's own showGrid
    // stays off: use these instead.
    bool gridLinesShown() const { return m_grid; }
    void setGridLinesShown(bool show);

    // Writes the text of an open cell editor into the model and closes the editor.
    void commitOpenEditor();
    bool isEditing() const { return state() == EditingState; }

public slots:
    // The selected cells onto the clipboard (see above). Nothing selected: nothing changes.
    void copy();

signals:
    // The viewport changed its width (the owner fits the last column again).
    void viewportResized();
    // A header click asked for this order (every sort mode but None).
    void sortRequested(int column, Qt::SortOrder order);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void headerClicked(int column);
    // After the model was filled anew or moved its rows: the held order and the filter again.
    void modelFilled();
    void applyRowFilter();

    QString m_autosaveName;
    bool m_grid = true;
    SortMode m_sortMode = SortMode::None;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QString m_sortTitle; // of the sorted column, to tell a new result from the same one again
    QString m_rowFilter;
    bool m_rowsHidden = false; // by the filter
    bool m_sorting = false;
    QMetaObject::Connection m_resetConnection, m_layoutConnection;
};

} // namespace veldry::manager::grid
