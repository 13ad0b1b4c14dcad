/*
 * Holds the text as one UTF-8 buffer with a vector of line-start offsets, and works out painting,
 * hit-testing, selection and scrolling from those two. New text comes in through replaceText() or
 * the append functions, and indexFrom() then extends the index over the added bytes. The vertical
 * scroll bar counts lines and the horizontal one pixels; paintEvent() and offsetAt() read both and
 * share visibleWindow() and layoutLine(), so that a click lands on the character drawn there.
 * Selection ends are byte offsets and are turned into UTF-16 columns at the layout. A mapping must
 * outlive the buffer that refers to it, which fixes the order of steps wherever the text changes.
 */
#include "ResultTextView.h"

#include "files/Files.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QFontDatabase>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veldry::ui {

namespace {

// Pixels kept free to the left of the text and above it. paintEvent() adds it and offsetAt() takes
// it off again, so both must use the same value.
constexpr int Margin = 4;

// Character index in `text` of the byte offset `bytes` into its UTF-8 form.
int columnOfByte(QByteArrayView utf8, qsizetype bytes)
{
    // Columns are UTF-16 units, as QTextLayout counts them: in "aéb", whose é takes two bytes,
    // byte 3 is column 2. The clamp lets paintEvent() pass offsets that lie before or after the
    // given bytes.
    return int(QString::fromUtf8(utf8.first(std::clamp<qsizetype>(bytes, 0, utf8.size()))).size());
}

// The way back from columnOfByte(): column 2 of "aéb" gives byte 3.
qsizetype byteOfColumn(const QString &text, int column)
{
    return QStringView(text).first(std::clamp(column, 0, int(text.size()))).toUtf8().size();
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// A shown file that shrinks under its mapping (a log rotated by truncating it in place) would end
// the program with SIGBUS at the next read past the new end. The mappings of the views are listed
// here, and a fault inside one of them gets a page of zeros in place of the missing file page, so
// the read goes on; the next showFile() sees the file as it is now.
class MappedRanges
{
public:
    // A start of 0 marks a free slot, and the compare-exchange claims it in one step. Until the
    // size is stored it is 0, so the half-filled slot matches no address. The slots are atomics
    // because the signal handler reads them and could not wait for a lock held by the thread it
    // interrupted.
    static void add(const void *start, std::size_t size)
    {
        installHandler();
        for (Slot &slot : ranges()) {
            std::uintptr_t expected = 0;
            if (slot.start.compare_exchange_strong(expected, std::uintptr_t(start))) {
                slot.size.store(size);
                return;
            }
        }
        // More views than slots: that mapping stays unguarded.
    }
    static void remove(const void *start)
    {
        for (Slot &slot : ranges()) {
            if (slot.start.load() == std::uintptr_t(start)) {
                // The size goes first, so that the slot matches nothing by the time it is marked
                // free.
                slot.size.store(0);
                slot.start.store(0);
                return;
            }
        }
    }

private:
    struct Slot
    {
        std::atomic<std::uintptr_t> start { 0 };
        std::atomic<std::size_t> size { 0 };
    };
    static constexpr int SlotCount = 64;
    static std::array<Slot, SlotCount> &ranges()
    {
        static std::array<Slot, SlotCount> list;
        return list;
    }
    // The SIGBUS action found when the handler was installed, kept so that faults outside the
    // listed ranges can be passed on to it.
    static struct sigaction &previous()
    {
        static struct sigaction action
        { };
        return action;
    }

    static void installHandler()
    {
        // The static runs the lambda once per process, however many files are shown. A second
        // installation would save onBusError() itself as the previous action, and passing a fault
        // on would then call it without end.
        static const bool installed = [] {
            struct sigaction action
            {
            };
            action.sa_sigaction = &onBusError;
            // SA_SIGINFO delivers the fault address. SA_NODEFER leaves SIGBUS unblocked inside the
            // handler, so the raise() at its end takes effect at once.
            action.sa_flags = SA_SIGINFO | SA_NODEFER;
            sigemptyset(&action.sa_mask);
            return sigaction(SIGBUS, &action, &previous()) == 0;
        }();
        Q_UNUSED(installed);
    }

    // Returning from here runs the faulting read again, which now finds the zero page. One page is
    // replaced per fault; a read that goes on into the next missing page faults again and is
    // served the same way.
    static void onBusError(int signal, siginfo_t *info, void *context)
    {
        const auto address = std::uintptr_t(info->si_addr);
        for (Slot &slot : ranges()) {
            const std::uintptr_t start = slot.start.load();
            if (start != 0 && address >= start && address < start + slot.size.load()) {
                // Rounds down to the start of the page: with pages of 4096 bytes, 0x12345 becomes
                // 0x12000.
                const std::uintptr_t page = address & ~std::uintptr_t(sysconf(_SC_PAGESIZE) - 1);
                // MAP_FIXED puts the anonymous page exactly over the file page. If that fails, the
                // fault is handed on below like a foreign one, since returning would only repeat
                // it.
                if (mmap(reinterpret_cast<void *>(page), std::size_t(sysconf(_SC_PAGESIZE)),
                         PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0)
                    != MAP_FAILED)
                    return;
            }
        }
        // Not ours: whatever handled it before, or the default end.
        const struct sigaction &before = previous();
        // The flag tells which of the two handler forms the saved action holds; they take
        // different arguments.
        if (before.sa_flags & SA_SIGINFO) {
            before.sa_sigaction(signal, info, context);
        } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
            before.sa_handler(signal);
        } else {
            ::signal(SIGBUS, SIG_DFL);
            // The default action has just been restored, so this ends the process instead of
            // entering the handler again. An earlier SIG_IGN comes here too, as ignoring the fault
            // would only repeat the read.
            raise(SIGBUS);
        }
    }
};

} // namespace

// Owns the mapping of a shown file and keeps it listed for the fault handler while it lives.
class ResultTextView::MappedFile
{
public:
    explicit MappedFile(std::unique_ptr<QFile> file, uchar *data, qint64 size)
        : m_file(std::move(file))
        , m_data(data)
    {
        MappedRanges::add(data, std::size_t(size));
    }
    ~MappedFile()
    {
        // Taken off the list before the unmapping, so that the address range is no longer claimed
        // once the system can give it to something else. The QFile is kept as a member because
        // unmap() needs it; it closes after this body.
        MappedRanges::remove(m_data);
        m_file->unmap(m_data);
    }

private:
    std::unique_ptr<QFile> m_file;
    uchar *m_data;
};

ResultTextView::ResultTextView(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // One step of the vertical bar is one line, so its value is the index of the first visible
    // line.
    verticalScrollBar()->setSingleStep(1);
    // A mouse held still outside the viewport sends no move events. The timer repeats the last
    // drag position instead, which scrolls one line per tick, about 20 lines a second.
    m_autoScroll.setInterval(50);
    connect(&m_autoScroll, &QTimer::timeout, this, [this] {
        if (m_dragging)
            extendSelectionTo(m_lastDragPos);
    });
    // Text appended in quick turns (a script's output as it runs, a followed log) is shown at most
    // once a frame: a paint and a new scroll range for every append would cost more than the
    // appends themselves.
    m_appendRefresh.setSingleShot(true);
    m_appendRefresh.setInterval(16);
    connect(&m_appendRefresh, &QTimer::timeout, this, [this] {
        // The scroll range is brought up to date in either case. The repaint is left out when the
        // whole viewport was painted after the last append, since that paint already showed the
        // new text.
        updateStaleScrollBars();
        if (!m_paintedSinceAppend)
            viewport()->update();
    });
    updateScrollBars();
}

// Defined here because the unique_ptr needs the complete MappedFile to delete it, and the header
// only declares that class.
ResultTextView::~ResultTextView() = default;

void ResultTextView::setPlainText(const QString &text)
{
    replaceText(text.toUtf8(), nullptr);
}

bool ResultTextView::showFile(const QString &path, QString *error)
{
    // Opened without waiting, so that a FIFO does not hold the open until some writer comes; and
    // only a regular file is read, as a device such as /dev/zero never ends.
    const files::OpenedFile opened = files::openRegularFile(path, O_RDONLY);
    if (!opened.ok()) {
        if (error)
            *error = opened.error ? files::errorText(opened.error)
                                  : QStringLiteral("not a regular file");
        return false;
    }
    const int fd = opened.fd;
    auto file = std::make_unique<QFile>();
    // With AutoCloseHandle a successful open makes the QFile the owner of the descriptor. After a
    // failed one it is still ours, hence the close() in that branch.
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (error)
            *error = file->errorString();
        ::close(fd);
        return false;
    }
    const qint64 size = file->size();
    if (size > 0) {
        // A failed mapping leaves `file` in place, so control falls through to readAll() below. It
        // is moved into the MappedFile only once there is a mapping.
        if (uchar *data = file->map(0, size)) {
            // The index is built in one pass from start to end: tell the kernel to read ahead.
            madvise(data, size_t(size), MADV_SEQUENTIAL);
            auto mapping = std::make_unique<MappedFile>(std::move(file), data, size);
            // fromRawData() copies nothing: the array points into the mapping, so the two are
            // handed over together and replaced together.
            replaceText(QByteArray::fromRawData(reinterpret_cast<const char *>(data), size),
                        std::move(mapping));
            return true;
        }
    }
    // Empty, or a file that cannot be mapped (a file of /proc that reports no size).
    QByteArray bytes = file->readAll();
    // readAll() gives an empty array for an empty file as well as for a failed read, so the error
    // state tells them apart. The view has not been touched yet at this point.
    if (file->error() != QFileDevice::NoError) {
        if (error)
            *error = file->errorString();
        return false;
    }
    replaceText(std::move(bytes), nullptr);
    return true;
}

void ResultTextView::replaceText(QByteArray text, std::unique_ptr<MappedFile> mapping)
{
    // The new text first: the old one may still refer to the mapping that is let go here.
    m_text = std::move(text);
    m_mappedFile = std::move(mapping);
    // The index starts with offset 0 and so is never empty: even an empty text has one line, which
    // is what lets indexFrom() use back() and offsetAt() clamp to lineCount() - 1.
    m_lineStarts.assign(1, 0);
    m_longestLine = 0;
    m_anchor = m_cursor = 0;
    indexFrom(0);
    // A refresh still pending from earlier appends has nothing left to do, as the ranges and the
    // repaint are both seen to here.
    m_appendRefresh.stop();
    updateScrollBars();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
    emit selectionChanged();
}

void ResultTextView::appendUtf8(QByteArrayView text)
{
    if (text.isEmpty())
        return;
    const qsizetype from = m_text.size();
    // Appending to a shown file copies it out of the mapping, which can then go.
    m_text.append(text);
    m_mappedFile.reset();
    indexFrom(from);
    m_scrollBarsStale = true;
    m_paintedSinceAppend = false;
    // A running timer is not restarted; otherwise a steady stream of appends would keep putting
    // the refresh off.
    if (!m_appendRefresh.isActive())
        m_appendRefresh.start();
}

void ResultTextView::appendUtf8Moved(QByteArray &&text)
{
    // With 100 bytes so far, a piece of 40 is copied to the end, while one of 5000 becomes the new
    // buffer. A piece whose data is shared would be copied by prepend() anyway, so it takes the
    // plain way too.
    if (text.size() < m_text.size() || !text.isDetached()) {
        appendUtf8(QByteArrayView(text));
        return;
    }
    if (text.isEmpty())
        return;
    const qsizetype from = m_text.size();
    // This reads the old text, which may lie in the mapping, so the mapping is let go only after
    // m_text has been replaced.
    text.prepend(m_text);
    m_text = std::move(text);
    m_mappedFile.reset(); // the text no longer refers to a shown file's mapping
    indexFrom(from);
    m_scrollBarsStale = true;
    m_paintedSinceAppend = false;
    if (!m_appendRefresh.isActive())
        m_appendRefresh.start();
}

void ResultTextView::updateStaleScrollBars()
{
    if (m_scrollBarsStale)
        updateScrollBars();
}

// Scans for line feeds from `from` to the end. With "ab\ncd" the starts are {0, 3}; appending
// "e\nf" scans from 5, finds the line feed at 6, records a length of 3 for "cde" and adds 7,
// giving {0, 3, 7}.
void ResultTextView::indexFrom(qsizetype from)
{
    const char *data = m_text.constData();
    const qsizetype size = m_text.size();
    // The last known line may have begun before `from` and go on into the new bytes, so its length
    // is measured from its own start.
    qsizetype lineStart = m_lineStarts.back();
    qsizetype pos = from;
    while (pos < size) {
        const void *nl = std::memchr(data + pos, '\n', size_t(size - pos));
        if (!nl)
            break;
        const qsizetype at = static_cast<const char *>(nl) - data;
        m_longestLine = std::max(m_longestLine, at - lineStart);
        lineStart = at + 1;
        m_lineStarts.push_back(lineStart);
        pos = lineStart;
    }
    // The last line has no line feed yet but counts for the width too. A text that ends in a line
    // feed has an empty line after it.
    m_longestLine = std::max(m_longestLine, size - lineStart);
}

ResultTextView::LineSpan ResultTextView::span(int line) const
{
    const qsizetype start = m_lineStarts[size_t(line)];
    const qsizetype end = size_t(line) + 1 < m_lineStarts.size()
        ? m_lineStarts[size_t(line) + 1] - 1
        : m_text.size();
    return { start, end };
}

QByteArrayView ResultTextView::lineBytes(int line) const
{
    const LineSpan s = span(line);
    return QByteArrayView(m_text.constData() + s.start, s.end - s.start);
}

QString ResultTextView::lineText(int line) const
{
    if (line < 0 || line >= lineCount())
        return {};
    return QString::fromUtf8(lineBytes(line));
}

int ResultTextView::lineAt(qsizetype offset) const
{
    const auto it = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), offset);
    return int(it - m_lineStarts.begin()) - 1;
}

QString ResultTextView::selectedText() const
{
    // The anchor lies after the cursor when the selection was made backwards.
    const qsizetype a = std::min(m_anchor, m_cursor);
    const qsizetype b = std::max(m_anchor, m_cursor);
    return QString::fromUtf8(QByteArrayView(m_text).sliced(a, b - a));
}

void ResultTextView::setSelection(qsizetype start, qsizetype end)
{
    m_anchor = std::clamp<qsizetype>(start, 0, m_text.size());
    m_cursor = std::clamp<qsizetype>(end, 0, m_text.size());
    viewport()->update();
    emit selectionChanged();
}

void ResultTextView::copy()
{
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

void ResultTextView::selectAll()
{
    setSelection(0, m_text.size());
    publishSelection();
}

void ResultTextView::clearSelection()
{
    setSelection(m_cursor, m_cursor);
}

void ResultTextView::publishSelection()
{
    // Called when a selection is complete rather than at each mouse move, so a drag converts its
    // text once. Platforms without a separate mouse selection are left out by supportsSelection().
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

int ResultTextView::lineHeight() const
{
    // At least 1, because visibleLines() and offsetAt() divide by it.
    return std::max(1, fontMetrics().lineSpacing());
}

int ResultTextView::visibleLines() const
{
    return std::max(1, (viewport()->height() - 2 * Margin) / lineHeight());
}

int ResultTextView::firstVisibleLine() const
{
    return verticalScrollBar()->value();
}

void ResultTextView::scrollToEnd()
{
    // The appended lines may not be in the range yet, and maximum() would then stop short of the
    // end.
    updateStaleScrollBars();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void ResultTextView::updateScrollBars()
{
    m_scrollBarsStale = false;
    const int pageLines = visibleLines();
    QScrollBar *v = verticalScrollBar();
    v->setPageStep(pageLines);
    v->setRange(0, std::max(0, lineCount() - pageLines));
    // The widest line in bytes times the widest ASCII cell: exact for the tables, generous for
    // other scripts.
    const qsizetype width = qsizetype(std::ceil(double(m_longestLine) * cellWidth())) + 2 * Margin;
    QScrollBar *h = horizontalScrollBar();
    const int viewWidth = viewport()->width();
    h->setPageStep(viewWidth);
    h->setSingleStep(fontMetrics().horizontalAdvance(u'M') * 4);
    // The scroll bar takes an int, while the width of a very long line may exceed one; the upper
    // bound also leaves room for int sums with the value.
    h->setRange(0, int(std::clamp<qsizetype>(width - viewWidth, 0, INT_MAX / 2)));
}

qreal ResultTextView::cellWidth() const
{
    return QFontMetricsF(font()).horizontalAdvance(u'M');
}

ResultTextView::LineWindow ResultTextView::visibleWindow(int line) const
{
    const QByteArrayView bytes = lineBytes(line);
    if (bytes.size() <= LongLine)
        return { 0, bytes.size(), 0 };
    // Laying out a line of megabytes takes seconds, on every paint. Of a long line only the part
    // under the viewport is laid out, placed where the horizontal range (a cell per byte) puts it:
    // exact for one-byte text, close for other scripts.
    const qreal cell = std::max<qreal>(1, cellWidth());
    // Eight cells are added before the viewport and, in all, sixteen to its width. With cells of 8
    // pixels, a scroll value of 80000 and a viewport of 800, the window starts at byte 9992, takes
    // 116 cells and is placed at x 79936.
    const qsizetype firstCell
        = std::max<qsizetype>(0, qsizetype(horizontalScrollBar()->value() / cell) - 8);
    const qsizetype cells = qsizetype(viewport()->width() / cell) + 16;
    // UTF-8 continuation bytes have the form 10xxxxxx. Both ends are moved off them, so that no
    // character is cut in half and decoded as a replacement character.
    const auto isContinuation = [&](qsizetype at) {
        return at < bytes.size() && (static_cast<unsigned char>(bytes[at]) & 0xC0) == 0x80;
    };
    qsizetype from = std::min(firstCell, bytes.size());
    while (from > 0 && isContinuation(from))
        --from;
    // A UTF-8 character takes up to four bytes, so this many bytes hold at least `cells`
    // characters.
    qsizetype to = std::min(bytes.size(), from + cells * 4);
    while (to < bytes.size() && isContinuation(to))
        ++to;
    return { from, to, qreal(from) * cell };
}

void ResultTextView::layoutLine(QTextLayout &layout, const QString &text) const
{
    layout.setText(text);
    layout.setFont(font());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    // Without wrapping and with a practically endless width the text stays on one layout line, so
    // callers can use lineAt(0).
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setLineWidth(1e9);
    layout.endLayout();
}

void ResultTextView::paintEvent(QPaintEvent *event)
{
    // A partial paint may leave appended lines undrawn, so it does not count as having shown them.
    if (event->rect().contains(viewport()->rect()))
        m_paintedSinceAppend = true;
    QPainter painter(viewport());
    const QPalette &pal = palette();
    painter.setPen(pal.color(QPalette::Text));
    const int lh = lineHeight();
    const int first = firstVisibleLine();
    const int x = Margin - horizontalScrollBar()->value();
    // visibleLines() rounds down, so the lines after it cover the partly visible one at the
    // bottom.
    const int last = std::min(lineCount() - 1, first + visibleLines() + 1);
    const qsizetype selStart = std::min(m_anchor, m_cursor);
    const qsizetype selEnd = std::max(m_anchor, m_cursor);
    const QRect area = event->rect();
    for (int line = first; line <= last; ++line) {
        const int y = Margin + (line - first) * lh;
        if (y > area.bottom() || y + lh < area.top())
            continue;
        const LineSpan s = span(line);
        // An empty line has nothing to draw unless its line feed is selected, which shows as a
        // highlighted cell.
        if (s.end == s.start && !(selStart <= s.start && selEnd > s.end))
            continue;
        const LineWindow window = visibleWindow(line);
        const QByteArrayView bytes = lineBytes(line).sliced(window.from, window.to - window.from);
        QTextLayout layout;
        layoutLine(layout, QString::fromUtf8(bytes));
        QList<QTextLayout::FormatRange> selection;
        const qsizetype start = s.start + window.from;
        if (selEnd > start && selStart <= s.end && selStart != selEnd) {
            // A selection that begins before the window gives a negative offset, which is clamped
            // to 0: with the window at byte 200 and bytes 150 to 220 of ASCII text selected, the
            // columns are 0 and 20.
            const int c0 = columnOfByte(bytes, selStart - start);
            const int c1 = columnOfByte(bytes, selEnd - start);
            QTextLayout::FormatRange range;
            range.start = c0;
            range.length = c1 - c0;
            range.format.setBackground(pal.brush(QPalette::Highlight));
            range.format.setForeground(pal.brush(QPalette::HighlightedText));
            selection.append(range);
            // A selected line feed shows as a cell of highlight after the text.
            if (selEnd > s.end && start + bytes.size() == s.end) {
                // Reached only when the window extends to the end of the line; otherwise the end
                // of the laid-out text is not where the line feed is.
                const qreal endX = layout.lineAt(0).cursorToX(int(layout.text().size()));
                painter.fillRect(
                    QRectF(x + window.x + endX, y, fontMetrics().horizontalAdvance(u' '), lh),
                    pal.brush(QPalette::Highlight));
            }
        }
        layout.draw(&painter, QPointF(x + window.x, y), selection);
    }
}

void ResultTextView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void ResultTextView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    // Line height and cell width come from the font, so the page and both ranges change with it.
    if (event->type() == QEvent::FontChange)
        updateScrollBars();
}

void ResultTextView::scrollContentsBy(int, int)
{
    // The whole viewport is repainted rather than shifted, since the vertical value counts lines,
    // not pixels.
    viewport()->update();
}

qsizetype ResultTextView::offsetAt(const QPoint &pos) const
{
    // floor() rather than truncation, so that a point in the top margin gives row -1 and not 0.
    // With lines of 16 pixels, y 40 gives 36 / 16 and so row 2.
    const int row = int(std::floor(double(pos.y() - Margin) / lineHeight()));
    const int line = std::clamp(firstVisibleLine() + row, 0, lineCount() - 1);
    const LineSpan s = span(line);
    const LineWindow window = visibleWindow(line);
    const QString text
        = QString::fromUtf8(lineBytes(line).sliced(window.from, window.to - window.from));
    QTextLayout layout;
    layoutLine(layout, text);
    // Undoes the shifts paintEvent() applies: margin, scrolling and the place of the window in the
    // line.
    const qreal x = pos.x() - Margin + horizontalScrollBar()->value() - window.x;
    const int column = layout.lineAt(0).xToCursor(x);
    // Bytes that are not valid UTF-8 decode to a replacement character that is three bytes long
    // when encoded, so the sum can pass the end of the line and is capped there.
    return std::min(s.start + window.from + byteOfColumn(text, column), s.end);
}

void ResultTextView::setCursorKeepAnchor(qsizetype offset)
{
    // The auto-scroll timer repeats the same position during a drag; without this each tick would
    // repaint and emit the signal.
    if (offset == m_cursor)
        return;
    m_cursor = offset;
    viewport()->update();
    emit selectionChanged();
}

void ResultTextView::extendSelectionTo(const QPoint &pos)
{
    // Scrolling comes first, because offsetAt() works from the scroll bar's new value. The
    // position is then clamped to the viewport, so the selection grows as lines scroll in.
    QScrollBar *v = verticalScrollBar();
    if (pos.y() < 0)
        v->setValue(v->value() - 1);
    else if (pos.y() > viewport()->height())
        v->setValue(v->value() + 1);
    setCursorKeepAnchor(offsetAt(QPoint(pos.x(), std::clamp(pos.y(), 0, viewport()->height()))));
}

void ResultTextView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const qsizetype offset = offsetAt(event->position().toPoint());
    // Shift keeps the anchor of the earlier selection and moves just its other end; a plain press
    // starts an empty one. Dragging extends either.
    if (event->modifiers() & Qt::ShiftModifier) {
        setCursorKeepAnchor(offset);
    } else {
        m_anchor = offset;
        m_cursor = offset;
        viewport()->update();
        emit selectionChanged();
    }
    m_dragging = true;
    m_lastDragPos = event->position().toPoint();
    m_autoScroll.start();
}

void ResultTextView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    m_lastDragPos = event->position().toPoint();
    extendSelectionTo(m_lastDragPos);
}

void ResultTextView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_dragging) {
        m_dragging = false;
        m_autoScroll.stop();
        publishSelection();
    }
}

void ResultTextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const qsizetype offset = offsetAt(event->position().toPoint());
    const int line = lineAt(offset);
    const LineSpan s = span(line);
    // The whole line is decoded, not just the visible window, since the word may go on outside it.
    const QString text = QString::fromUtf8(lineBytes(line));
    const int column = columnOfByte(lineBytes(line), offset - s.start);
    int begin = column;
    int end = column;
    // Grows both ways from the click: in "int foo_1 = 2" column 5 gives 4 to 9, "foo_1". Between
    // two other characters nothing grows and the selection is empty.
    while (begin > 0 && isWordChar(text[begin - 1]))
        --begin;
    while (end < text.size() && isWordChar(text[end]))
        ++end;
    setSelection(s.start + byteOfColumn(text, begin), s.start + byteOfColumn(text, end));
    publishSelection();
}

void ResultTextView::keyPressEvent(QKeyEvent *event)
{
    updateStaleScrollBars(); // Ctrl+End goes to the end of all the text
    QScrollBar *v = verticalScrollBar();
    QScrollBar *h = horizontalScrollBar();
    if (event == QKeySequence::Copy) {
        copy();
    } else if (event == QKeySequence::SelectAll) {
        selectAll();
    } else if (event == QKeySequence::MoveToStartOfDocument) {
        v->setValue(0);
    } else if (event == QKeySequence::MoveToEndOfDocument) {
        v->setValue(v->maximum());
    } else {
        switch (event->key()) {
        case Qt::Key_Up:
            v->triggerAction(QAbstractSlider::SliderSingleStepSub);
            break;
        case Qt::Key_Down:
            v->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            break;
        case Qt::Key_PageUp:
            v->triggerAction(QAbstractSlider::SliderPageStepSub);
            break;
        case Qt::Key_PageDown:
            v->triggerAction(QAbstractSlider::SliderPageStepAdd);
            break;
        case Qt::Key_Left:
            h->triggerAction(QAbstractSlider::SliderSingleStepSub);
            break;
        case Qt::Key_Right:
            h->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            break;
        case Qt::Key_Home:
            h->setValue(0);
            break;
        case Qt::Key_End:
            h->setValue(h->maximum());
            break;
        default:
            // Keys not used here go to the base class, and the return leaves it to decide whether
            // the event is accepted.
            QAbstractScrollArea::keyPressEvent(event);
            return;
        }
    }
    event->accept();
}

void ResultTextView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = new QMenu(this);
    // popup() returns at once, so the menu lives on the heap and deletes itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *copyAction
        = menu->addAction(tr("&Copy"), QKeySequence::Copy, this, &ResultTextView::copy);
    copyAction->setEnabled(hasSelection());
    menu->addAction(tr("Select &All"), QKeySequence::SelectAll, this, &ResultTextView::selectAll);
    menu->popup(event->globalPos());
}

} // namespace veldry::ui
