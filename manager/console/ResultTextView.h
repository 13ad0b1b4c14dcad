#pragma once

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QTimer>
#include <vector>

class QTextLayout;

namespace veldry::manager::console {

// A read-only text view built for big output: the text is kept as one UTF-8 buffer with an index
// of line starts, appending costs only the new text, and a paint lays out only the visible lines.
// It selects with the mouse (drag, shift-click, double-click for a word), copies (Ctrl+C, context
// menu, and the X11 selection), selects all and scrolls like a text view. Its text reads and writes
// through the `plainText` property, as on a stock plain-text view. UI thread only.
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
    // The text as stored, without a conversion.
    const QByteArray &utf8Text() const { return m_text; }
    // Appends UTF-8 text; only the new part is indexed.
    void appendUtf8(QByteArrayView text);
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
    int lineAt(qsizetype offset) const;
    QByteArrayView lineBytes(int line) const;
    void indexFrom(qsizetype from);
    void updateScrollBars();
    int lineHeight() const;
    int visibleLines() const;
    qsizetype offsetAt(const QPoint &viewportPos) const;
    void extendSelectionTo(const QPoint &viewportPos);
    void setCursorKeepAnchor(qsizetype offset);
    void publishSelection();
    void layoutLine(QTextLayout &layout, const QString &text) const;

    QByteArray m_text;
    std::vector<qsizetype> m_lineStarts { 0 };
    qsizetype m_longestLine = 0; // in bytes, for the horizontal range
    qsizetype m_anchor = 0; // selection, as byte offsets into m_text
    qsizetype m_cursor = 0;
    bool m_dragging = false;
    QPoint m_lastDragPos;
    QTimer m_autoScroll;
};

} // namespace veldry::manager::console
