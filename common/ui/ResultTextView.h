#pragma once

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QTimer>
#include <memory>
#include <vector>

class QTextLayout;

namespace veldry::ui {

// A read-only text view built for big output: the text is kept as one UTF-8 buffer with an index
// of line starts, appending costs only the new text, and a paint lays out only the visible lines.
// It selects with the mouse (drag, shift-click, double-click for a word), copies (Ctrl+C, context
// menu, and the X11 selection), selects all and scrolls like a text view. Its text reads and writes
// through the `plainText` property, as on a stock plain-text view. UI thread only.
//
// It can also show a file as it lies on disk: showFile() maps it read-only and indexes the mapped
// bytes in place, so a log of hundreds of megabytes costs its page cache and the line index, not a
// copy. The mapping is held until the next text is set. A file rewritten in place shows through at
// once (up to the length it had); one cut short reads as zero bytes past its new end rather than
// ending the program.
class ResultTextView : public QAbstractScrollArea
{
    Q_OBJECT
    Q_PROPERTY(QString plainText READ toPlainText WRITE setPlainText)
    Q_PROPERTY(QString selectedText READ selectedText)
    Q_PROPERTY(int lineCount READ lineCount)

public:
    explicit ResultTextView(QWidget *parent = nullptr);
    ~ResultTextView() override;

    QString toPlainText() const { return QString::fromUtf8(m_text); }
    void setPlainText(const QString &text);
    // The text as stored, without a conversion. For a shown file the array refers to the mapping:
    // neither it nor a copy of it outlives the next change of the view's text.
    const QByteArray &utf8Text() const { return m_text; }
    // Shows the file at `path` without copying it (an empty or unmappable file is read instead).
    // False, with the view unchanged, when it cannot be opened or read or is not a regular file
    // (a FIFO or a device is refused without waiting on it); `error` then says why.
    bool showFile(const QString &path, QString *error = nullptr);
    bool isShowingMappedFile() const { return m_mappedFile != nullptr; }
    // Appends UTF-8 text; only the new part is indexed. The text, its lines and the selection
    // take it at once; the view shows it (and its scroll range grows) within a frame's time, once
    // for all the appends of that time.
    void appendUtf8(QByteArrayView text);
    // The same; a piece at least as long as the text so far (a large result's table) is taken
    // over with the text so far put before it, rather than copied, so that it is never held twice.
    void appendUtf8Moved(QByteArray &&text);
    void appendPlainText(const QString &text) { appendUtf8(text.toUtf8()); }

    int lineCount() const { return int(m_lineStarts.size()); }
    QString lineText(int line) const;

    bool hasSelection() const { return m_anchor != m_cursor; }
    QString selectedText() const;
    // Selects the bytes [start, end) of the UTF-8 text (clamped; the order does not matter).
    void setSelection(qsizetype start, qsizetype end);
    int firstVisibleLine() const;

public slots:
    void copy();
    void selectAll();
    void clearSelection();
    void scrollToEnd();

signals:
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct LineSpan
    {
        qsizetype start = 0;
        qsizetype end = 0; // before the line feed
    };
    LineSpan span(int line) const;
    // The bytes of a line that are laid out for painting and hit-testing, and the x at which the
    // first of them starts (from the line's start, unscrolled). All of a short line.
    struct LineWindow
    {
        qsizetype from = 0;
        qsizetype to = 0;
        qreal x = 0;
    };
    static constexpr qsizetype LongLine = 4096;
    LineWindow visibleWindow(int line) const;
    // The advance of the widest ASCII character: one byte's share of the horizontal range.
    qreal cellWidth() const;
    int lineAt(qsizetype offset) const;
    QByteArrayView lineBytes(int line) const;
    void indexFrom(qsizetype from);
    class MappedFile;
    void replaceText(QByteArray text, std::unique_ptr<MappedFile> mapping);
    void updateScrollBars();
    // After appends: the scroll ranges they have not yet updated.
    void updateStaleScrollBars();
    int lineHeight() const;
    int visibleLines() const;
    qsizetype offsetAt(const QPoint &viewportPos) const;
    void extendSelectionTo(const QPoint &viewportPos);
    void setCursorKeepAnchor(qsizetype offset);
    void publishSelection();
    void layoutLine(QTextLayout &layout, const QString &text) const;

    QByteArray m_text;
    std::unique_ptr<MappedFile> m_mappedFile; // the mapping m_text refers to, when it does
    std::vector<qsizetype> m_lineStarts { 0 };
    qsizetype m_longestLine = 0; // in bytes, for the horizontal range
    qsizetype m_anchor = 0; // selection, as byte offsets into m_text
    qsizetype m_cursor = 0;
    bool m_dragging = false;
    QPoint m_lastDragPos;
    QTimer m_autoScroll;
    QTimer m_appendRefresh;
    bool m_scrollBarsStale = false;
    bool m_paintedSinceAppend = true; // a paint of the whole viewport came after the last append
};

} // namespace veldry::ui
