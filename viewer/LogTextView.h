#pragma once

#include "LineIndex.h"

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QTimer>
#include <memory>
#include <vector>

class QTextLayout;

namespace veldry::viewer {

class MappedLog;

// The log viewer's text: a read-only view that shows a file as it lies on disk, however big.
//
// showFile() maps the file and paints its first screen at once: nothing on the way to it depends
// on the file's size. The line index (LineIndex, sparse) is built by a thread of its own in the
// background; until it is complete the vertical range is an estimate from the lines counted so
// far, and scrolling by keys and wheel, the end of the log (Ctrl+End, scrollToEnd()), selecting
// and finding work from the bytes directly, so none of them waits for the count. The position
// shown is held as the byte offset of the first line on screen; the scroll bar follows it.
//
// A reload of the file unchanged on disk (same device, inode, size and times) keeps the mapping
// and its index. growFile() takes in what was appended to the shown file since, indexing only
// the new part. Text set or appended (the journal) is held in memory and indexed as it comes.
//
// The whole text reads and writes through the `plainText` property, as on a stock plain-text
// view (built when asked). It selects with the mouse, copies (Ctrl+C, the context menu and the X11
// selection) and scrolls like a text view. UI thread only; the indexing thread reads only the
// mapping, which it shares, and is ended with the view.
class LogTextView : public QAbstractScrollArea
{
    Q_OBJECT
    Q_PROPERTY(QString plainText READ toPlainText WRITE setPlainText)
    Q_PROPERTY(QString selectedText READ selectedText)
    Q_PROPERTY(int lineCount READ lineCount)
    Q_PROPERTY(bool indexComplete READ isIndexComplete)

public:
    explicit LogTextView(QWidget *parent = nullptr);
    ~LogTextView() override;

    QString toPlainText() const;
    void setPlainText(const QString &text);
    // Shows the file at `path` without copying it. The same file unchanged since it was shown
    // keeps what was read of it. False, with the view unchanged, when it cannot be opened or read
    // or is not a regular file (a FIFO or a device is refused without waiting on it); `error`
    // then says why.
    bool showFile(const QString &path, QString *error = nullptr);
    bool isShowingMappedFile() const { return m_mapped != nullptr; }
    // What became of the shown file since it was shown or last grown.
    enum class Growth {
        Unchanged,
        Grew, // bytes were appended: they are shown now
        Replaced, // another file under the name, or one cut short: it needs a reload
    };
    Growth growFile();
    // Appends UTF-8 text (a shown file is copied into memory first); only the new part is indexed.
    void appendUtf8(QByteArrayView text);

    // Lines of the text, counted exactly once the index is complete and estimated before.
    int lineCount() const;
    bool isIndexComplete() const { return m_index.upTo >= m_size; }
    QString lineText(int line) const;
    int firstVisibleLine() const { return int(std::min<qsizetype>(m_topLine, INT_MAX)); }
    // The lines on screen, each ended by a line feed.
    QString visibleText() const;
    // True when the last line is on screen.
    bool isAtEnd() const;
    // Bytes the line index holds.
    qsizetype indexMemory() const { return m_index.memoryBytes(); }

    bool hasSelection() const { return m_anchor != m_cursor; }
    QString selectedText() const;
    // Selects the bytes [start, end) of the UTF-8 text (clamped; the order does not matter).
    void setSelection(qsizetype start, qsizetype end);
    qsizetype selectionStart() const { return std::min(m_anchor, m_cursor); }

    // Finds `text` (letters A to Z in either case) after the selection, or before it, going round
    // past the end or the start once; selects the match and scrolls it into view.
    enum class Found { No, Yes, AfterWrap };
    Found find(const QString &text, bool backwards = false);

public slots:
    void copy();
    void selectAll();
    void clearSelection();
    void scrollToStart();
    void scrollToEnd();

signals:
    void selectionChanged();
    // The whole text is indexed: lineCount() is exact from now on.
    void indexed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct LineSpan
    {
        qsizetype start = 0;
        qsizetype end = 0; // before the line feed
    };
    // The bytes of a line that are laid out for painting and hit-testing, and the x at which the
    // first of them starts (from the line's start, unscrolled). All of a short line.
    struct LineWindow
    {
        qsizetype from = 0;
        qsizetype to = 0;
        qreal x = 0;
    };
    static constexpr qsizetype LongLine = 4096;
    class IndexJob;

    void replaceText(QByteArray owned, std::shared_ptr<const MappedLog> mapped);
    void indexInBackground();
    void startCount();
    void collectIndex();
    void stopIndexing();
    void keepShownTail();

    // Byte walks; none needs the index.
    qsizetype lineEnd(qsizetype start) const;
    qsizetype nextLineStart(qsizetype start) const; // m_size past the last line
    qsizetype lineStartBefore(qsizetype offset) const; // start of the line holding offset
    qsizetype lastTopStart() const;
    // The index where it reaches, an estimate beyond.
    qsizetype lineStartOf(qsizetype line) const;
    qsizetype lineNumberAt(qsizetype start) const;
    double averageLineBytes() const;
    qsizetype lineTotal() const;

    void setTop(qsizetype start, qsizetype line = -1);
    void scrollLines(qsizetype delta);
    void ensureVisible(qsizetype offset);
    const std::vector<LineSpan> &visibleSpans() const;
    LineSpan spanAt(qsizetype offset) const;
    QByteArrayView bytes(const LineSpan &span) const;

    LineWindow visibleWindow(const LineSpan &span) const;
    qreal cellWidth() const;
    void updateScrollBars();
    int lineHeight() const;
    int visibleLines() const;
    qsizetype offsetAt(const QPoint &viewportPos) const;
    void extendSelectionTo(const QPoint &viewportPos);
    void setCursorKeepAnchor(qsizetype offset);
    void publishSelection();
    void layoutLine(QTextLayout &layout, const QString &text) const;

    // The text: a mapped file, or bytes held here.
    std::shared_ptr<const MappedLog> m_mapped;
    QByteArray m_owned;
    QString m_path; // of the mapped file
    // A copy of the last bytes of the file as shown. The file's bytes show through the mapping as
    // they are now, so only a copy tells a file cut short and written past its old length (a
    // rotation by truncation in place) from one that was appended to.
    QByteArray m_shownTail;
    const char *m_data = nullptr;
    qsizetype m_size = 0;

    LineIndex m_index;
    std::unique_ptr<IndexJob> m_job;
    QTimer m_jobPoll;
    bool m_countAfterPaint = false; // the count starts once the text on screen is painted

    qsizetype m_topStart = 0; // the first line on screen, as the offset of its start
    qsizetype m_topLine = 0; // its number (an estimate while beyond the index)
    bool m_settingScroll = false;
    mutable qsizetype m_lastTop = -1; // lastTopStart(), until the text or the height changes
    mutable std::vector<LineSpan> m_spans; // the lines on screen, until the top changes
    mutable bool m_spansValid = false;

    qsizetype m_anchor = 0; // selection, as byte offsets into the text
    qsizetype m_cursor = 0;
    bool m_dragging = false;
    QPoint m_lastDragPos;
    QTimer m_autoScroll;
};

} // namespace veldry::viewer
