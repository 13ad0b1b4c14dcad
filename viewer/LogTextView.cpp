#include "LogTextView.h"

#include "MappedLog.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

namespace veldry::viewer {

namespace {

constexpr int Margin = 4;
// Indexed at once (a millisecond or two): a small log is counted before it is shown, a big one
// takes its first estimate of the line length from here.
constexpr qsizetype IndexedAtOnce = 4 * 1024 * 1024;
// How far a line on screen is looked through for its end.
constexpr qsizetype ScreenLineScan = 64 * 1024 * 1024;
// The indexer hands over what it found every so many bytes, and looks at its stop flag as often.
constexpr qsizetype IndexChunk = 4 * 1024 * 1024;

int columnOfByte(QByteArrayView utf8, qsizetype bytes)
{
    return int(QString::fromUtf8(utf8.first(std::clamp<qsizetype>(bytes, 0, utf8.size()))).size());
}

qsizetype byteOfColumn(const QString &text, int column)
{
    return QStringView(text).first(std::clamp(column, 0, int(text.size()))).toUtf8().size();
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

inline unsigned char foldAscii(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? u + ('a' - 'A') : u;
}

struct FoldedHash
{
    std::size_t operator()(char c) const { return foldAscii(c); }
};
struct FoldedEqual
{
    bool operator()(char a, char b) const { return foldAscii(a) == foldAscii(b); }
};

// The first match of `needle` in [from, to) of `data`, or -1.
qsizetype findForward(const char *data, qsizetype from, qsizetype to, const QByteArray &needle)
{
    if (to - from < needle.size())
        return -1;
    const std::boyer_moore_horspool_searcher searcher(needle.begin(), needle.end(), FoldedHash(),
                                                      FoldedEqual());
    const auto [at, end] = searcher(data + from, data + to);
    return at == data + to ? -1 : at - data;
}

// The start of the last match of `needle` lying within [from, to) of `data`, or -1.
qsizetype findBackward(const char *data, qsizetype from, qsizetype to, const QByteArray &needle)
{
    if (to - from < needle.size())
        return -1;
    using Reverse = std::reverse_iterator<const char *>;
    const std::boyer_moore_horspool_searcher searcher(
        Reverse(needle.constEnd()), Reverse(needle.constBegin()), FoldedHash(), FoldedEqual());
    const Reverse first(data + to), last(data + from);
    const auto [at, end] = searcher(first, last);
    if (at == last)
        return -1;
    return (at.base() - data) - needle.size();
}

} // namespace

// The background count of a mapped file: scans [from, to) in chunks on its own thread and hands
// over the marks it found under the lock. It holds the mapping, so the bytes stay while it reads.
class LogTextView::IndexJob
{
public:
    IndexJob(std::shared_ptr<const MappedLog> mapping, const LineIndex &from, qsizetype to)
        : m_mapping(std::move(mapping))
    {
        LineIndex start;
        start.marks.clear();
        start.lines = from.lines;
        start.lastStart = from.lastStart;
        start.longest = from.longest;
        start.upTo = from.upTo;
        m_published = start;
        m_thread = std::thread([this, start, to]() mutable { run(start, to); });
    }
    ~IndexJob()
    {
        m_stop.store(true);
        m_thread.join();
    }

    // Moves the marks found since the last call to the end of `index` and takes the counts.
    // True once the job has reached its end.
    bool collect(LineIndex &index)
    {
        const std::lock_guard lock(m_mutex);
        index.marks.insert(index.marks.end(), m_published.marks.begin(), m_published.marks.end());
        m_published.marks.clear();
        index.lines = m_published.lines;
        index.lastStart = m_published.lastStart;
        index.longest = m_published.longest;
        index.upTo = m_published.upTo;
        return m_done;
    }

private:
    void run(LineIndex work, qsizetype to)
    {
        const char *data = m_mapping->data();
        while (work.upTo < to && !m_stop.load(std::memory_order_relaxed)) {
            work.scan(data, std::min(to, work.upTo + IndexChunk));
            const std::lock_guard lock(m_mutex);
            m_published.marks.insert(m_published.marks.end(), work.marks.begin(), work.marks.end());
            work.marks.clear();
            m_published.lines = work.lines;
            m_published.lastStart = work.lastStart;
            m_published.longest = work.longest;
            m_published.upTo = work.upTo;
        }
        const std::lock_guard lock(m_mutex);
        m_done = true;
    }

    std::shared_ptr<const MappedLog> m_mapping;
    std::atomic<bool> m_stop { false };
    std::mutex m_mutex;
    LineIndex m_published;
    bool m_done = false;
    std::thread m_thread;
};

LogTextView::LogTextView(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(1);
    m_autoScroll.setInterval(50);
    connect(&m_autoScroll, &QTimer::timeout, this, [this] {
        if (m_dragging)
            extendSelectionTo(m_lastDragPos);
    });
    m_jobPoll.setInterval(25);
    connect(&m_jobPoll, &QTimer::timeout, this, &LogTextView::collectIndex);
    replaceText({}, nullptr);
}

LogTextView::~LogTextView()
{
    stopIndexing();
}

QString LogTextView::toPlainText() const
{
    return QString::fromUtf8(m_data, m_size);
}

void LogTextView::setPlainText(const QString &text)
{
    replaceText(text.toUtf8(), nullptr);
    m_path.clear();
}

bool LogTextView::showFile(const QString &path, QString *error)
{
    // The file as it was shown, unchanged since: the mapping and what was counted of it stay.
    if (m_mapped && path == m_path) {
        const std::optional<FileIdentity> now = identityOf(path);
        if (now && *now == m_mapped->identity()) {
            m_anchor = m_cursor = 0;
            horizontalScrollBar()->setValue(0);
            setTop(0, 0);
            emit selectionChanged();
            return true;
        }
    }
    QString why;
    QByteArray read;
    std::unique_ptr<MappedLog> mapped = MappedLog::map(path, why, &read);
    if (!mapped && !why.isEmpty()) {
        if (error)
            *error = why;
        return false;
    }
    replaceText(std::move(read), std::move(mapped));
    m_path = path;
    keepShownTail();
    return true;
}

void LogTextView::keepShownTail()
{
    constexpr qsizetype TailBytes = 4096;
    const qsizetype n = std::min(m_size, TailBytes);
    m_shownTail = QByteArray(m_data + m_size - n, n);
}

void LogTextView::replaceText(QByteArray owned, std::shared_ptr<const MappedLog> mapped)
{
    stopIndexing();
    // The new text first: the old one may still refer to the mapping that is let go here.
    m_owned = std::move(owned);
    m_mapped = std::move(mapped);
    m_data = m_mapped ? m_mapped->data() : m_owned.constData();
    m_size = m_mapped ? m_mapped->size() : m_owned.size();
    m_index = LineIndex();
    m_anchor = m_cursor = 0;
    m_lastTop = -1;
    if (m_mapped && m_size > IndexedAtOnce) {
        m_index.scan(m_data, IndexedAtOnce);
        indexInBackground();
    } else {
        m_index.scan(m_data, m_size);
    }
    horizontalScrollBar()->setValue(0);
    setTop(0, 0);
    emit selectionChanged();
}

void LogTextView::indexInBackground()
{
    if (m_job || !m_mapped || m_index.upTo >= m_size)
        return;
    // The count faults the file's pages in, and page faults of one thread slow down those of
    // another: a view on screen first paints, then counts (or after a moment, should no paint
    // come).
    if (isVisible() && !m_countAfterPaint) {
        m_countAfterPaint = true;
        viewport()->update();
        QTimer::singleShot(100, this, &LogTextView::startCount);
        return;
    }
    startCount();
}

void LogTextView::startCount()
{
    m_countAfterPaint = false;
    if (m_job || !m_mapped || m_index.upTo >= m_size)
        return;
    m_job = std::make_unique<IndexJob>(m_mapped, m_index, m_size);
    m_jobPoll.start();
}

void LogTextView::collectIndex()
{
    if (!m_job)
        return;
    const bool wasExact = m_topStart <= m_index.upTo;
    const bool done = m_job->collect(m_index);
    if (done) {
        m_job.reset();
        m_jobPoll.stop();
    }
    // The top line's number becomes exact as the count passes it.
    if (!wasExact || done)
        m_topLine = lineNumberAt(m_topStart);
    updateScrollBars();
    if (done) {
        if (m_index.upTo < m_size)
            indexInBackground(); // the file grew while it was counted
        else
            emit indexed();
    }
}

void LogTextView::stopIndexing()
{
    if (!m_job)
        return;
    m_job->collect(m_index); // what it found so far stays good
    m_job.reset();
    m_jobPoll.stop();
}

LogTextView::Growth LogTextView::growFile()
{
    if (!m_mapped && m_path.isEmpty())
        return Growth::Unchanged;
    const std::optional<FileIdentity> now = identityOf(m_path);
    if (!now)
        return Growth::Unchanged; // gone for the moment (a rotation in progress): keep showing
    const FileIdentity &was = m_mapped ? m_mapped->identity() : FileIdentity {};
    if (m_mapped && (now->device != was.device || now->inode != was.inode))
        return Growth::Replaced;
    if (now->size < m_size)
        return Growth::Replaced;
    if (now->size == m_size)
        return Growth::Unchanged;
    // Mapped anew over the whole length; the bytes shown so far are the same bytes of the file,
    // so their index stays and only the new part is counted.
    QString why;
    QByteArray read;
    std::unique_ptr<MappedLog> mapped = MappedLog::map(m_path, why, &read);
    if (!mapped) {
        if (!why.isEmpty())
            return Growth::Unchanged;
        // Grown from empty: an empty file was read, not mapped.
        if (read.size() <= m_size)
            return Growth::Unchanged;
        m_owned = std::move(read);
        m_data = m_owned.constData();
        m_size = m_owned.size();
    } else {
        if (m_mapped
            && (mapped->identity().device != was.device || mapped->identity().inode != was.inode))
            return Growth::Replaced;
        if (mapped->size() < m_size
            || std::memcmp(mapped->data() + m_size - m_shownTail.size(), m_shownTail.constData(),
                           size_t(m_shownTail.size()))
                != 0)
            return Growth::Replaced;
        m_mapped = std::move(mapped);
        m_owned.clear();
        m_data = m_mapped->data();
        m_size = m_mapped->size();
    }
    keepShownTail();
    m_lastTop = -1;
    m_spansValid = false;
    if (!m_job && (m_size - m_index.upTo <= IndexChunk || !m_mapped))
        m_index.scan(m_data, m_size);
    else
        indexInBackground();
    updateScrollBars();
    viewport()->update();
    return Growth::Grew;
}

void LogTextView::appendUtf8(QByteArrayView text)
{
    if (text.isEmpty())
        return;
    if (m_mapped) {
        // Appending to a shown file copies it out of the mapping, which can then go.
        stopIndexing();
        m_owned = QByteArray(m_data, m_size);
        m_mapped.reset();
        m_path.clear();
    }
    m_owned.append(text);
    m_data = m_owned.constData();
    m_size = m_owned.size();
    m_index.scan(m_data, m_size);
    m_lastTop = -1;
    m_spansValid = false;
    updateScrollBars();
    viewport()->update();
}

// --- walking the bytes ------------------------------------------------------------------------

qsizetype LogTextView::lineEnd(qsizetype start) const
{
    if (start >= m_size)
        return m_size;
    const void *nl = std::memchr(m_data + start, '\n', size_t(m_size - start));
    return nl ? static_cast<const char *>(nl) - m_data : m_size;
}

qsizetype LogTextView::nextLineStart(qsizetype start) const
{
    const qsizetype end = lineEnd(start);
    return end >= m_size ? m_size : end + 1;
}

qsizetype LogTextView::lineStartBefore(qsizetype offset) const
{
    offset = std::clamp<qsizetype>(offset, 0, m_size);
    if (offset == 0)
        return 0;
    const void *nl = memrchr(m_data, '\n', size_t(offset));
    return nl ? static_cast<const char *>(nl) - m_data + 1 : 0;
}

qsizetype LogTextView::lastTopStart() const
{
    if (m_lastTop < 0) {
        // The last line sits in the last row: walk back from it a screen's worth of lines.
        // A line longer than a screen line is looked through (see visibleSpans()) ends the walk:
        // the last lines are what the end shows.
        qsizetype start = lineStartBefore(m_size);
        for (int i = 1; i < visibleLines() && start > 0; ++i) {
            const qsizetype from = std::max<qsizetype>(0, start - 1 - ScreenLineScan);
            const void *nl = memrchr(m_data + from, '\n', size_t(start - 1 - from));
            if (!nl && from > 0)
                break;
            start = nl ? static_cast<const char *>(nl) - m_data + 1 : 0;
        }
        m_lastTop = start;
    }
    return m_lastTop;
}

double LogTextView::averageLineBytes() const
{
    if (m_index.lines > 1 && m_index.lastStart > 0)
        return std::max(1.0, double(m_index.lastStart) / double(m_index.lines - 1));
    return std::max<double>(1.0, double(m_index.upTo));
}

qsizetype LogTextView::lineTotal() const
{
    if (isIndexComplete())
        return m_index.lines;
    return m_index.lines + qsizetype(double(m_size - m_index.upTo) / averageLineBytes());
}

int LogTextView::lineCount() const
{
    return int(std::min<qsizetype>(lineTotal(), INT_MAX));
}

qsizetype LogTextView::lineStartOf(qsizetype line) const
{
    if (line <= 0)
        return 0;
    if (line < m_index.lines) {
        const qsizetype mark = line / LineIndex::Stride;
        qsizetype start = m_index.marks[size_t(mark)];
        for (qsizetype n = mark * LineIndex::Stride; n < line; ++n)
            start = nextLineStart(start);
        return start;
    }
    // Beyond the count: where the average line length puts it, at the start of that line.
    const double guess
        = double(m_index.lastStart) + double(line - (m_index.lines - 1)) * averageLineBytes();
    return lineStartBefore(qsizetype(std::min(guess, double(m_size))));
}

qsizetype LogTextView::lineNumberAt(qsizetype start) const
{
    if (start <= m_index.upTo) {
        const auto it = std::upper_bound(m_index.marks.begin(), m_index.marks.end(), start);
        const auto mark = qsizetype(it - m_index.marks.begin()) - 1;
        return mark * LineIndex::Stride
            + countLineFeeds(m_data, m_index.marks[size_t(mark)], start);
    }
    return (m_index.lines - 1) + qsizetype(double(start - m_index.lastStart) / averageLineBytes());
}

QString LogTextView::lineText(int line) const
{
    if (line < 0 || line >= lineCount())
        return {};
    const qsizetype start = lineStartOf(line);
    return QString::fromUtf8(m_data + start, lineEnd(start) - start);
}

QString LogTextView::visibleText() const
{
    QString text;
    const std::vector<LineSpan> &spans = visibleSpans();
    for (size_t row = 0; row < spans.size() && int(row) < visibleLines(); ++row)
        text += QString::fromUtf8(bytes(spans[row])) + QLatin1Char('\n');
    return text;
}

bool LogTextView::isAtEnd() const
{
    return m_topStart >= lastTopStart();
}

// --- position ---------------------------------------------------------------------------------

void LogTextView::setTop(qsizetype start, qsizetype line)
{
    m_topStart = std::clamp<qsizetype>(start, 0, lastTopStart());
    m_topLine = (line >= 0 && m_topStart == start) ? line : lineNumberAt(m_topStart);
    m_spansValid = false;
    updateScrollBars();
    viewport()->update();
}

void LogTextView::scrollLines(qsizetype delta)
{
    qsizetype start = m_topStart;
    const qsizetype last = lastTopStart();
    for (; delta > 0 && start < last; --delta)
        start = nextLineStart(start);
    for (; delta < 0 && start > 0; ++delta)
        start = lineStartBefore(start - 1);
    setTop(start);
}

void LogTextView::scrollToStart()
{
    setTop(0, 0);
}

void LogTextView::scrollToEnd()
{
    setTop(lastTopStart());
}

void LogTextView::ensureVisible(qsizetype offset)
{
    const qsizetype start = lineStartBefore(offset);
    const std::vector<LineSpan> &spans = visibleSpans();
    const int rows = visibleLines();
    const bool onScreen
        = std::any_of(spans.begin(), spans.begin() + std::min<qsizetype>(rows, spans.size()),
                      [start](const LineSpan &s) { return s.start == start; });
    if (!onScreen) {
        // A third of a screen above the line, so what leads to it shows too.
        qsizetype top = start;
        for (int i = 0; i < rows / 3 && top > 0; ++i)
            top = lineStartBefore(top - 1);
        setTop(top);
    }
    QScrollBar *h = horizontalScrollBar();
    const qsizetype column = offset - start;
    const qreal x = column <= LongLine
        ? QFontMetricsF(font()).horizontalAdvance(QString::fromUtf8(m_data + start, column))
        : qreal(column) * cellWidth();
    const int width = viewport()->width() - 2 * Margin;
    if (x < h->value() || x > h->value() + width * 0.9)
        h->setValue(int(std::max<qreal>(0, x - width / 3.0)));
}

const std::vector<LogTextView::LineSpan> &LogTextView::visibleSpans() const
{
    if (!m_spansValid) {
        m_spans.clear();
        // A line is looked through for its end only so far: a file without line feeds would
        // otherwise be read whole before its first screen. Rows after a longer line stay empty
        // until it is scrolled past.
        qsizetype start = m_topStart;
        for (int row = 0; row <= visibleLines() + 1; ++row) {
            const qsizetype limit = std::min(m_size, start + ScreenLineScan);
            const void *nl
                = limit > start ? std::memchr(m_data + start, '\n', size_t(limit - start)) : nullptr;
            const qsizetype end = nl ? static_cast<const char *>(nl) - m_data : limit;
            m_spans.push_back({ start, end });
            if (!nl)
                break;
            start = end + 1;
        }
        m_spansValid = true;
    }
    return m_spans;
}

LogTextView::LineSpan LogTextView::spanAt(qsizetype offset) const
{
    const qsizetype start = lineStartBefore(offset);
    return { start, lineEnd(start) };
}

QByteArrayView LogTextView::bytes(const LineSpan &span) const
{
    return QByteArrayView(m_data + span.start, span.end - span.start);
}

// --- selection and find -----------------------------------------------------------------------

QString LogTextView::selectedText() const
{
    const qsizetype a = std::min(m_anchor, m_cursor);
    const qsizetype b = std::max(m_anchor, m_cursor);
    return QString::fromUtf8(m_data + a, b - a);
}

void LogTextView::setSelection(qsizetype start, qsizetype end)
{
    m_anchor = std::clamp<qsizetype>(start, 0, m_size);
    m_cursor = std::clamp<qsizetype>(end, 0, m_size);
    viewport()->update();
    emit selectionChanged();
}

LogTextView::Found LogTextView::find(const QString &text, bool backwards)
{
    const QByteArray needle = text.toUtf8();
    if (needle.isEmpty() || !m_data)
        return Found::No;
    const qsizetype selStart = std::min(m_anchor, m_cursor);
    const qsizetype n = needle.size();
    qsizetype at = -1;
    bool wrapped = false;
    if (!backwards) {
        // After the selection (or from the caret), then from the top up to where it began.
        const qsizetype from = hasSelection() ? selStart + 1 : selStart;
        at = findForward(m_data, std::min(from, m_size), m_size, needle);
        if (at < 0) {
            at = findForward(m_data, 0, std::min(m_size, from + n - 1), needle);
            wrapped = at >= 0;
        }
    } else {
        at = findBackward(m_data, 0, std::min(m_size, selStart + n - 1), needle);
        if (at < 0) {
            at = findBackward(m_data, selStart, m_size, needle);
            wrapped = at >= 0;
        }
    }
    if (at < 0)
        return Found::No;
    setSelection(at, at + n);
    ensureVisible(at);
    return wrapped ? Found::AfterWrap : Found::Yes;
}

void LogTextView::copy()
{
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

void LogTextView::selectAll()
{
    setSelection(0, m_size);
    publishSelection();
}

void LogTextView::clearSelection()
{
    setSelection(m_cursor, m_cursor);
}

void LogTextView::publishSelection()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

// --- painting ---------------------------------------------------------------------------------

int LogTextView::lineHeight() const
{
    return std::max(1, fontMetrics().lineSpacing());
}

int LogTextView::visibleLines() const
{
    return std::max(1, (viewport()->height() - 2 * Margin) / lineHeight());
}

void LogTextView::updateScrollBars()
{
    const int pageLines = visibleLines();
    QScrollBar *v = verticalScrollBar();
    const int maximum = int(std::clamp<qsizetype>(lineTotal() - pageLines, 0, INT_MAX));
    const bool atLast = m_topStart >= lastTopStart();
    // The bar follows the position held here; a value set from here is no scroll of the user's.
    m_settingScroll = true;
    v->setPageStep(pageLines);
    v->setRange(0, maximum);
    v->setValue(atLast ? maximum : int(std::clamp<qsizetype>(m_topLine, 0, maximum)));
    m_settingScroll = false;
    // The widest line in bytes times the widest ASCII cell: exact for ASCII logs, generous for
    // other scripts. The lines on screen count before the indexer has reached them.
    qsizetype longest = m_index.longestLine();
    for (const LineSpan &s : visibleSpans())
        longest = std::max(longest, s.end - s.start);
    const qsizetype width = qsizetype(std::ceil(double(longest) * cellWidth())) + 2 * Margin;
    QScrollBar *h = horizontalScrollBar();
    const int viewWidth = viewport()->width();
    h->setPageStep(viewWidth);
    h->setSingleStep(fontMetrics().horizontalAdvance(u'M') * 4);
    h->setRange(0, int(std::clamp<qsizetype>(width - viewWidth, 0, INT_MAX / 2)));
}

qreal LogTextView::cellWidth() const
{
    return QFontMetricsF(font()).horizontalAdvance(u'M');
}

LogTextView::LineWindow LogTextView::visibleWindow(const LineSpan &span) const
{
    const QByteArrayView line = bytes(span);
    if (line.size() <= LongLine)
        return { 0, line.size(), 0 };
    // Laying out a line of megabytes takes seconds, on every paint. Of a long line only the part
    // under the viewport is laid out, placed where the horizontal range (a cell per byte) puts it:
    // exact for one-byte text, close for other scripts.
    const qreal cell = std::max<qreal>(1, cellWidth());
    const qsizetype firstCell
        = std::max<qsizetype>(0, qsizetype(horizontalScrollBar()->value() / cell) - 8);
    const qsizetype cells = qsizetype(viewport()->width() / cell) + 16;
    const auto isContinuation = [&](qsizetype at) {
        return at < line.size() && (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80;
    };
    qsizetype from = std::min(firstCell, line.size());
    while (from > 0 && isContinuation(from))
        --from;
    qsizetype to = std::min(line.size(), from + cells * 4);
    while (to < line.size() && isContinuation(to))
        ++to;
    return { from, to, qreal(from) * cell };
}

void LogTextView::layoutLine(QTextLayout &layout, const QString &text) const
{
    layout.setText(text);
    layout.setFont(font());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setLineWidth(1e9);
    layout.endLayout();
}

void LogTextView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QPalette &pal = palette();
    painter.setPen(pal.color(QPalette::Text));
    const int lh = lineHeight();
    const int x = Margin - horizontalScrollBar()->value();
    const qsizetype selStart = std::min(m_anchor, m_cursor);
    const qsizetype selEnd = std::max(m_anchor, m_cursor);
    const QRect area = event->rect();
    const std::vector<LineSpan> &spans = visibleSpans();
    for (size_t row = 0; row < spans.size(); ++row) {
        const LineSpan &s = spans[row];
        const int y = Margin + int(row) * lh;
        if (y > area.bottom() || y + lh < area.top())
            continue;
        if (s.end == s.start && !(selStart <= s.start && selEnd > s.end))
            continue;
        const LineWindow window = visibleWindow(s);
        const QByteArrayView shown = bytes(s).sliced(window.from, window.to - window.from);
        QTextLayout layout;
        layoutLine(layout, QString::fromUtf8(shown));
        QList<QTextLayout::FormatRange> selection;
        const qsizetype start = s.start + window.from;
        if (selEnd > start && selStart <= s.end && selStart != selEnd) {
            const int c0 = columnOfByte(shown, selStart - start);
            const int c1 = columnOfByte(shown, selEnd - start);
            QTextLayout::FormatRange range;
            range.start = c0;
            range.length = c1 - c0;
            range.format.setBackground(pal.brush(QPalette::Highlight));
            range.format.setForeground(pal.brush(QPalette::HighlightedText));
            selection.append(range);
            // A selected line feed shows as a cell of highlight after the text.
            if (selEnd > s.end && start + shown.size() == s.end) {
                const qreal endX = layout.lineAt(0).cursorToX(int(layout.text().size()));
                painter.fillRect(
                    QRectF(x + window.x + endX, y, fontMetrics().horizontalAdvance(u' '), lh),
                    pal.brush(QPalette::Highlight));
            }
        }
        layout.draw(&painter, QPointF(x + window.x, y), selection);
    }
    if (m_countAfterPaint)
        QTimer::singleShot(0, this, &LogTextView::startCount);
}

void LogTextView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    const bool atEnd = m_lastTop >= 0 && m_topStart >= m_lastTop;
    m_lastTop = -1;
    m_spansValid = false;
    if (atEnd)
        m_topStart = lastTopStart();
    else
        m_topStart = std::min(m_topStart, lastTopStart());
    m_topLine = lineNumberAt(m_topStart);
    updateScrollBars();
}

void LogTextView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_lastTop = -1;
        m_spansValid = false;
        updateScrollBars();
    }
}

void LogTextView::scrollContentsBy(int, int dy)
{
    // The user moved the bar (a drag, a click in its groove or on its arrows): the line at that
    // value, counted where the index reaches and estimated beyond.
    if (dy != 0 && !m_settingScroll) {
        QScrollBar *v = verticalScrollBar();
        const int value = v->value();
        if (value >= v->maximum())
            setTop(lastTopStart());
        else
            setTop(lineStartOf(value), value);
        return;
    }
    viewport()->update();
}

// --- input ------------------------------------------------------------------------------------

qsizetype LogTextView::offsetAt(const QPoint &pos) const
{
    const std::vector<LineSpan> &spans = visibleSpans();
    const int row = std::clamp(int(std::floor(double(pos.y() - Margin) / lineHeight())), 0,
                               int(spans.size()) - 1);
    const LineSpan s = spans[size_t(row)];
    const LineWindow window = visibleWindow(s);
    const QString text = QString::fromUtf8(bytes(s).sliced(window.from, window.to - window.from));
    QTextLayout layout;
    layoutLine(layout, text);
    const qreal x = pos.x() - Margin + horizontalScrollBar()->value() - window.x;
    const int column = layout.lineAt(0).xToCursor(x);
    return std::min(s.start + window.from + byteOfColumn(text, column), s.end);
}

void LogTextView::setCursorKeepAnchor(qsizetype offset)
{
    if (offset == m_cursor)
        return;
    m_cursor = offset;
    viewport()->update();
    emit selectionChanged();
}

void LogTextView::extendSelectionTo(const QPoint &pos)
{
    if (pos.y() < 0)
        scrollLines(-1);
    else if (pos.y() > viewport()->height())
        scrollLines(1);
    setCursorKeepAnchor(offsetAt(QPoint(pos.x(), std::clamp(pos.y(), 0, viewport()->height()))));
}

void LogTextView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const qsizetype offset = offsetAt(event->position().toPoint());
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

void LogTextView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    m_lastDragPos = event->position().toPoint();
    extendSelectionTo(m_lastDragPos);
}

void LogTextView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_dragging) {
        m_dragging = false;
        m_autoScroll.stop();
        publishSelection();
    }
}

void LogTextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const qsizetype offset = offsetAt(event->position().toPoint());
    const LineSpan s = spanAt(offset);
    // A word of a line shorter than the layout limit; in a longer one the part on screen.
    const LineWindow window = visibleWindow(s);
    const qsizetype base = s.start + window.from;
    const QByteArrayView shown = bytes(s).sliced(window.from, window.to - window.from);
    const QString text = QString::fromUtf8(shown);
    const int column = columnOfByte(shown, offset - base);
    int begin = column;
    int end = column;
    while (begin > 0 && isWordChar(text[begin - 1]))
        --begin;
    while (end < text.size() && isWordChar(text[end]))
        ++end;
    setSelection(base + byteOfColumn(text, begin), base + byteOfColumn(text, end));
    publishSelection();
}

void LogTextView::keyPressEvent(QKeyEvent *event)
{
    QScrollBar *h = horizontalScrollBar();
    if (event == QKeySequence::Copy) {
        copy();
    } else if (event == QKeySequence::SelectAll) {
        selectAll();
    } else if (event == QKeySequence::MoveToStartOfDocument) {
        scrollToStart();
    } else if (event == QKeySequence::MoveToEndOfDocument) {
        scrollToEnd();
    } else {
        switch (event->key()) {
        case Qt::Key_Up:
            scrollLines(-1);
            break;
        case Qt::Key_Down:
            scrollLines(1);
            break;
        case Qt::Key_PageUp:
            scrollLines(-visibleLines());
            break;
        case Qt::Key_PageDown:
            scrollLines(visibleLines());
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
            QAbstractScrollArea::keyPressEvent(event);
            return;
        }
    }
    event->accept();
}

void LogTextView::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    if (std::abs(delta.y()) < std::abs(delta.x()) || (event->modifiers() & Qt::AltModifier)) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    // By lines from the line on screen, so a wheel over a log still being counted moves evenly.
    const int steps = delta.y() * QApplication::wheelScrollLines() / 120;
    if (steps != 0)
        scrollLines(-steps);
    event->accept();
}

void LogTextView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *copyAction
        = menu->addAction(tr("&Copy"), QKeySequence::Copy, this, &LogTextView::copy);
    copyAction->setEnabled(hasSelection());
    menu->addAction(tr("Select &All"), QKeySequence::SelectAll, this, &LogTextView::selectAll);
    menu->popup(event->globalPos());
}

} // namespace veldry::viewer
