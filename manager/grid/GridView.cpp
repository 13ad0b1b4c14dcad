#include "GridView.h"

#include "GridCopy.h"

#include <QApplication>
#include <QClipboard>
#include <QGlyphRun>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QToolTip>
#include <limits>

namespace veldry::manager::grid {

GuardedSelectionModel::GuardedSelectionModel(QAbstractItemModel *model, QObject *parent)
    : QItemSelectionModel(model, parent)
{ }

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

void PlainTextDelegate::paint(QPainter *painter,
                              const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    const QString text = opt.text;
    const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
        : (opt.state & QStyle::State_Active)                                ? QPalette::Normal
                                                                            : QPalette::Inactive;
    const bool selected = opt.state & QStyle::State_Selected;
    if (opt.features
        & (QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration)) {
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
            focus.backgroundColor
                = opt.palette.color(group, selected ? QPalette::Highlight : QPalette::Base);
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
    QColor pen = opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    if (selected && index.data(Qt::ForegroundRole).isValid()) {
        // A cell drawn in its own colour (a grey NULL) stays apart in a selected row too: the
        // selection's text colour, part way to the highlight.
        const QColor back = opt.palette.color(group, QPalette::Highlight);
        pen = QColor::fromRgbF((pen.redF() * 3 + back.redF() * 2) / 5,
                               (pen.greenF() * 3 + back.greenF() * 2) / 5,
                               (pen.blueF() * 3 + back.blueF() * 2) / 5);
    }
    painter->setPen(pen);
    painter->setFont(opt.font);
    // Line breaks inside a value would make the row taller: draw them as blanks (the view hands
    // line feeds over as line separators).
    QString line = text;
    line.replace(u'\n', u' ')
        .replace(u'\r', u' ')
        .replace(QChar::LineSeparator, u' ')
        .replace(QChar::ParagraphSeparator, u' ');
    // Only texts that may not fit are measured for eliding; the others are clipped at worst.
    if (line.size() * opt.fontMetrics.averageCharWidth() * 3 / 2 > r.width())
        line = opt.fontMetrics.elidedText(line, Qt::ElideRight, r.width());
    if (!drawSimpleText(painter, opt.font, r, opt.displayAlignment, line))
        painter->drawText(r, int(opt.displayAlignment) | Qt::TextSingleLine, line);
    painter->restore();
}

bool PlainTextDelegate::helpEvent(QHelpEvent *event,
                                  QAbstractItemView *view,
                                  const QStyleOptionViewItem &option,
                                  const QModelIndex &index)
{
    if (!event || event->type() != QEvent::ToolTip || !view || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString tip = index.data(Qt::ToolTipRole).toString();
    const QString shown = index.data(Qt::DisplayRole).toString();
    const QStyle *style = view->style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const bool whole = !shown.contains(u'\n') && !shown.contains(u'\r')
        && option.fontMetrics.horizontalAdvance(shown) <= option.rect.width() - 2 * margin;
    if (tip.isEmpty() || whole) {
        QToolTip::hideText();
        event->accept();
        return true;
    }
    QToolTip::showText(event->globalPos(), tip, view->viewport(), option.rect);
    return true;
}

bool PlainTextDelegate::drawSimpleText(QPainter *painter,
                                       const QFont &font,
                                       const QRect &rect,
                                       Qt::Alignment alignment,
                                       const QString &text) const
{
    // Shaping a text lays it out through the full text engine, which is most of what drawing a
    // grid costs. Latin letters, digits and signs need none of it: one glyph per character, set
    // side by side. Anything else (other scripts, combining marks, characters the font lacks)
    // goes the full way.
    // Kerning and ligatures are left out: in a grid of values the difference does not show.
    if (font.letterSpacing() != 0 || font.wordSpacing() != 0
        || font.capitalization() != QFont::MixedCase)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u < 0xa0) || u >= 0x250)
            return false;
    }
    if (!m_rawFont.isValid() || !(m_rawFontOf == font)) {
        m_rawFont = QRawFont::fromFont(font);
        m_rawFontOf = font;
    }
    if (!m_rawFont.isValid())
        return false;
    const QList<quint32> glyphs = m_rawFont.glyphIndexesForString(text);
    if (glyphs.size() != text.size() || glyphs.contains(0u))
        return false;
    const QList<QPointF> advances = m_rawFont.advancesForGlyphIndexes(glyphs);
    QList<QPointF> positions;
    positions.reserve(glyphs.size());
    qreal x = 0;
    for (const QPointF &advance : advances) {
        positions.append(QPointF(x, 0));
        x += advance.x();
    }
    if (x > rect.width())
        return false; // clipped or elided by the full way
    qreal left = rect.left();
    if (alignment & Qt::AlignRight)
        left = rect.right() + 1 - x;
    else if (alignment & Qt::AlignHCenter)
        left = rect.left() + (rect.width() - x) / 2;
    const qreal ascent = m_rawFont.ascent();
    const qreal height = ascent + m_rawFont.descent();
    // As the text engine: at the top unless centred or at the bottom.
    qreal baseline = rect.top() + ascent;
    if (alignment & Qt::AlignVCenter)
        baseline = rect.top() + (rect.height() - height) / 2 + ascent;
    else if (alignment & Qt::AlignBottom)
        baseline = rect.bottom() + 1 - m_rawFont.descent();
    QGlyphRun run;
    run.setRawFont(m_rawFont);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    painter->drawGlyphRun(QPointF(left, qRound(baseline)), run);
    return true;
}

namespace {

bool hasLineBreak(const QString &text)
{
    return text.contains(u'\n') || text.contains(u'\r');
}

// Every line break is "\r\n" (and there is at least one).
bool usesCrLf(const QString &text)
{
    const qsizetype pairs = text.count(QStringLiteral("\r\n"));
    return pairs > 0 && pairs == text.count(u'\n') && pairs == text.count(u'\r');
}

QString editorValue(const QWidget *editor)
{
    if (auto *multi = qobject_cast<const MultiLineCellEditor *>(editor))
        return multi->value();
    if (auto *line = qobject_cast<const QLineEdit *>(editor))
        return line->text();
    return QString();
}

void setEditorValue(QWidget *editor, const QString &value)
{
    if (auto *multi = qobject_cast<MultiLineCellEditor *>(editor))
        multi->setValue(value);
    else if (auto *line = qobject_cast<QLineEdit *>(editor))
        line->setText(value);
}

} // namespace

MultiLineCellEditor::MultiLineCellEditor(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("multiLineCellEditor"));
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
}

void MultiLineCellEditor::setValue(const QString &value)
{
    m_crlf = usesCrLf(value);
    setPlainText(m_crlf ? QString(value).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                        : value);
}

QString MultiLineCellEditor::value() const
{
    // The raw text, not toPlainText(), which would also turn no-break spaces into blanks.
    QString text = document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    if (m_crlf)
        text.replace(u'\n', QStringLiteral("\r\n"));
    return text;
}

void MultiLineCellEditor::keyPressEvent(QKeyEvent *event)
{
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (isReturn && (event->modifiers() & Qt::ControlModifier)) {
        emit commitRequested();
        return;
    }
    if (isReturn) {
        // Shift+Return would insert a line separator, which is not a line break of the value.
        insertPlainText(QStringLiteral("\n"));
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

QString CellEditorDelegate::unfaithfulText()
{
    return QStringLiteral("This value cannot be edited as text without changing it.");
}

QWidget *CellEditorDelegate::createEditor(QWidget *parent,
                                          const QStyleOptionViewItem &,
                                          const QModelIndex &index) const
{
    auto *self = const_cast<CellEditorDelegate *>(this);
    if (m_refusal) {
        const QString reason = m_refusal(index);
        if (!reason.isEmpty()) {
            emit self->editRefused(reason);
            return nullptr;
        }
    }
    const QString value = index.data(Qt::EditRole).toString();
    QWidget *editor = nullptr;
    if (hasLineBreak(value)) {
        auto *multi = new MultiLineCellEditor(parent);
        connect(multi, &MultiLineCellEditor::commitRequested, self, [self, multi] {
            emit self->commitData(multi);
            emit self->closeEditor(multi, QAbstractItemDelegate::NoHint);
        });
        editor = multi;
    } else {
        auto *line = new QLineEdit(parent);
        line->setObjectName(QStringLiteral("lineCellEditor"));
        line->setFrame(false);
        // QLineEdit cuts its text at 32,767 characters unless told otherwise.
        line->setMaxLength(std::numeric_limits<int>::max());
        editor = line;
    }
    // An editor that would give back another text than the value (a lone carriage return, a
    // paragraph or line separator inside it) must not open: committing it would change the value.
    setEditorValue(editor, value);
    if (editorValue(editor) != value) {
        delete editor;
        emit self->editRefused(unfaithfulText());
        return nullptr;
    }
    return editor;
}

void CellEditorDelegate::setEditorData(QWidget *, const QModelIndex &) const
{
    // createEditor() has given the editor its value already (it had to, to check it); setting it
    // again when the model changes meanwhile would throw away what the user typed.
}

void CellEditorDelegate::setModelData(QWidget *editor,
                                      QAbstractItemModel *model,
                                      const QModelIndex &index) const
{
    model->setData(index, editorValue(editor), Qt::EditRole);
}

void CellEditorDelegate::updateEditorGeometry(QWidget *editor,
                                              const QStyleOptionViewItem &option,
                                              const QModelIndex &) const
{
    QRect r = option.rect;
    if (qobject_cast<MultiLineCellEditor *>(editor)) {
        // A few lines high and wide enough to read.
        const int line = option.fontMetrics.lineSpacing();
        r.setHeight(std::max(r.height(), line * 8 + 8));
        r.setWidth(std::max(r.width(), line * 24));
    }
    // Kept inside the visible grid: the column of a long value is far wider than the screen, and
    // an editor as wide would hide its own cursor.
    if (const QWidget *area = editor->parentWidget()) {
        const QRect bounds = area->rect();
        if (r.width() <= bounds.width() && r.right() > bounds.right())
            r.moveRight(bounds.right());
        if (r.height() <= bounds.height() && r.bottom() > bounds.bottom())
            r.moveBottom(bounds.bottom());
        r = r.intersected(bounds);
    }
    editor->setGeometry(r);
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
    // The grid lines and the background are drawn by paintEvent, in bands (see there).
    QTableView::setShowGrid(false);
    viewport()->setAutoFillBackground(false);
}

void GridView::setModel(QAbstractItemModel *model)
{
    disconnect(m_resetConnection);
    disconnect(m_layoutConnection);
    QTableView::setModel(model);
    if (model) {
        m_resetConnection
            = connect(model, &QAbstractItemModel::modelReset, this, &GridView::modelFilled);
        m_layoutConnection
            = connect(model, &QAbstractItemModel::layoutChanged, this, &GridView::modelFilled);
    }
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &GridView::headerClicked,
            Qt::UniqueConnection);
}

void GridView::setSortIndicator(int column, Qt::SortOrder order)
{
    m_sortColumn = column;
    m_sortOrder = order;
    m_sortTitle = column >= 0 && model()
        ? model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString()
        : QString();
    QHeaderView *header = horizontalHeader();
    header->setSortIndicatorShown(column >= 0);
    header->setSortIndicator(column, order);
}

void GridView::headerClicked(int column)
{
    // None: the click is the owner's, if it wants it (the header's own signals).
    if (m_sortMode == SortMode::None || !model())
        return;
    const Qt::SortOrder order = column == m_sortColumn && m_sortOrder == Qt::AscendingOrder
        ? Qt::DescendingOrder
        : Qt::AscendingOrder;
    setSortIndicator(column, order);
    if (m_sortMode == SortMode::HeldRows) {
        m_sorting = true;
        model()->sort(column, order);
        m_sorting = false;
        applyRowFilter();
    }
    emit sortRequested(column, order);
}

void GridView::modelFilled()
{
    if (m_sorting)
        return;
    if (m_sortMode == SortMode::HeldRows && m_sortColumn >= 0 && model()) {
        const bool same = m_sortColumn < model()->columnCount()
            && model()->headerData(m_sortColumn, Qt::Horizontal, Qt::DisplayRole).toString()
                == m_sortTitle;
        if (same) {
            m_sorting = true;
            model()->sort(m_sortColumn, m_sortOrder);
            m_sorting = false;
        } else {
            clearSortIndicator();
        }
    }
    applyRowFilter();
}

void GridView::setRowFilter(const QString &text)
{
    m_rowFilter = text;
    applyRowFilter();
    showFirstRows();
}

void GridView::applyRowFilter()
{
    QAbstractItemModel *m = model();
    // Nothing to do for a grid that filters nothing (every page of the navigator).
    if (!m || (m_rowFilter.isEmpty() && !m_rowsHidden))
        return;
    m_rowsHidden = false;
    const int rows = m->rowCount(rootIndex());
    const int columns = m->columnCount(rootIndex());
    QItemSelection leaving;
    for (int r = 0; r < rows; ++r) {
        bool shown = m_rowFilter.isEmpty();
        for (int c = 0; c < columns && !shown; ++c) {
            if (!isColumnHidden(c)
                && m->index(r, c, rootIndex())
                       .data(Qt::DisplayRole)
                       .toString()
                       .contains(m_rowFilter, Qt::CaseInsensitive))
                shown = true;
        }
        if (isRowHidden(r) != !shown)
            setRowHidden(r, !shown);
        m_rowsHidden = m_rowsHidden || !shown;
        // A hidden row must not stay chosen: an action on "the selected row" would reach a row
        // the user cannot see.
        if (!shown && selectionModel() && selectionModel()->rowIntersectsSelection(r, rootIndex()))
            leaving.select(m->index(r, 0, rootIndex()), m->index(r, columns - 1, rootIndex()));
    }
    if (!leaving.isEmpty())
        selectionModel()->select(leaving, QItemSelectionModel::Deselect);
}

void GridView::showFirstRows()
{
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
}

void GridView::copy()
{
    if (!model() || !selectionModel() || !selectionModel()->hasSelection())
        return;
    const CopiedCells cells = copiedCells(
        *model(), *selectionModel(), [this](int row) { return !isRowHidden(row); },
        [this](int column) { return !isColumnHidden(column); });
    if (cells.rows == 0)
        return;
    QGuiApplication::clipboard()->setMimeData(mimeDataOf(cells));
}

void GridView::keyPressEvent(QKeyEvent *event)
{
    // The stock view copies the current cell's text alone.
    if (event == QKeySequence::Copy && state() != EditingState) {
        copy();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void GridView::setGridLinesShown(bool show)
{
    if (m_grid == show)
        return;
    m_grid = show;
    viewport()->update();
}

void GridView::paintEvent(QPaintEvent *event)
{
    // The raster engine hands every fill taller than about a hundred lines to its thread pool,
    // and waking those threads costs far more than the fill itself: a full-height grid line per
    // column made a repaint of the grid several times slower. So the background and the
    // vertical lines are drawn in bands lower than that; the row lines are one line each.
    constexpr int Band = 64;
    const QRect dirty = event->rect();
    {
        QPainter painter(viewport());
        const QBrush base = viewport()->palette().brush(viewport()->backgroundRole());
        for (int y = dirty.top(); y <= dirty.bottom(); y += Band)
            painter.fillRect(
                QRect(dirty.left(), y, dirty.width(), std::min(Band, dirty.bottom() - y + 1)),
                base);
    }
    QTableView::paintEvent(event);
    if (!m_grid || !model())
        return;
    const int rows = model()->rowCount(rootIndex());
    const int columns = model()->columnCount(rootIndex());
    if (rows == 0 || columns == 0)
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int gridHint = style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this);
    const QColor gridColor = QColor::fromRgba(uint(gridHint));
    // Solid lines are filled rectangles one pixel wide, which the engine fills far faster than
    // it draws lines; other styles of line are drawn as lines.
    const bool solid = gridStyle() == Qt::SolidLine;
    painter.setPen(QPen(gridColor, 0, gridStyle()));
    const auto line = [&](int x1, int y1, int x2, int y2) {
        if (solid)
            painter.fillRect(QRect(QPoint(x1, y1), QPoint(x2, y2)), gridColor);
        else
            painter.drawLine(x1, y1, x2, y2);
    };
    const int firstRow = std::max(0, rowAt(dirty.top()));
    int lastRow = rowAt(dirty.bottom());
    if (lastRow < 0)
        lastRow = rows - 1;
    const int bottom
        = std::min(dirty.bottom(), rowViewportPosition(rows - 1) + rowHeight(rows - 1) - 1);
    int right = dirty.left() - 1;
    for (int c = 0; c < columns; ++c) {
        if (isColumnHidden(c))
            continue;
        const int x = columnViewportPosition(c) + columnWidth(c) - 1;
        right = std::max(right, x);
        if (x < dirty.left() || x > dirty.right())
            continue;
        for (int y = dirty.top(); y <= bottom; y += Band)
            line(x, y, x, std::min(bottom, y + Band - 1));
    }
    right = std::min(right, dirty.right());
    for (int r = firstRow; r <= lastRow; ++r) {
        if (isRowHidden(r))
            continue;
        const int y = rowViewportPosition(r) + rowHeight(r) - 1;
        line(dirty.left(), y, right, y);
    }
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

} // namespace veldry::manager::grid
