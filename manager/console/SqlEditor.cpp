/*
 * Runs a script text field with a numbered left strip, a marked bracket pair, line indenting and a
 * word list at the cursor. Keys enter through keyPressEvent, which takes its own shortcuts first,
 * lets the base class edit the text, and then has showCompletion filter the source's words by the
 * word before the cursor. A chosen entry comes back through the completer's activated signal to
 * insertCompletion. m_listWanted ties keystrokes to refreshCompletion, so names that arrive late
 * open a list only while one is still wanted. The strip's paint events go back to the editor,
 * which knows the line geometry.
 */
#include "SqlEditor.h"

#include "SqlHighlighter.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStringListModel>
#include <QTextBlock>

namespace veldry::manager::console {

class LineNumberArea : public QWidget
{
public:
    explicit LineNumberArea(SqlEditor *editor)
        : QWidget(editor)
        , m_editor(editor)
    {
        setObjectName(QStringLiteral("sqlQueryLineNumbers"));
    }
    QSize sizeHint() const override { return { m_editor->lineNumberAreaWidth(), 0 }; }

protected:
    void paintEvent(QPaintEvent *event) override { m_editor->paintLineNumbers(event); }

private:
    // Not owned: the editor is the parent widget and deletes the strip.
    SqlEditor *m_editor;
};

namespace {

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// Sets `direction` to the way a search for the partner must go: 1 forward from an opening bracket,
// -1 back from a closing one, 0 when `c` is no bracket.
QChar partnerOf(QChar c, int *direction)
{
    switch (c.unicode()) {
    case u'(': *direction = 1; return u')';
    case u'[': *direction = 1; return u']';
    case u'{': *direction = 1; return u'}';
    case u')': *direction = -1; return u'(';
    case u']': *direction = -1; return u'[';
    case u'}': *direction = -1; return u'{';
    default: *direction = 0; return {};
    }
}

} // namespace

SqlEditor::SqlEditor(QWidget *parent)
    : QPlainTextEdit(parent)
{
    // Made before the margins are set below, since resizeEvent, which a margin change can bring
    // about, uses the strip.
    m_lineNumbers = new LineNumberArea(this);
    m_highlighter = new SqlHighlighter(document());
    m_completionModel = new QStringListModel(this);
    m_completer = new QCompleter(m_completionModel, this);
    m_completer->setObjectName(QStringLiteral("sqlQueryCompleter"));
    m_completer->setWidget(this);
    m_completer->setCompletionMode(QCompleter::PopupCompletion);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    // The list keeps the order of the word source, so the completer must not search it as a sorted
    // one.
    m_completer->setModelSorting(QCompleter::UnsortedModel);
    m_completer->setMaxVisibleItems(12);
    m_completer->popup()->setObjectName(QStringLiteral("sqlQueryCompletions"));
    connect(m_completer, qOverload<const QString &>(&QCompleter::activated), this,
            &SqlEditor::insertCompletion);
    // Its window made now: made at the first list, it would hold up that keystroke.
    m_completer->popup()->ensurePolished();
    m_completer->popup()->winId();

    // The margin changes only with the number of digits: going from 99 to 100 lines widens it,
    // going from 100 to 101 leaves the layout alone.
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this](int count) {
        const int digits = QString::number(std::max(1, count)).size();
        if (digits != m_lineDigits) {
            m_lineDigits = digits;
            setViewportMargins(lineNumberAreaWidth(), 0, 0, 0);
        }
    });
    connect(this, &QPlainTextEdit::updateRequest, this, &SqlEditor::updateLineNumberArea);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &SqlEditor::markBrackets);
    m_lineDigits = 1;
    setViewportMargins(lineNumberAreaWidth(), 0, 0, 0);
    applyPalette();
}

int SqlEditor::lineNumberAreaWidth() const
{
    return 10 + fontMetrics().horizontalAdvance(u'9') * std::max(2, m_lineDigits);
}

void SqlEditor::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    const QRect area = contentsRect();
    m_lineNumbers->setGeometry(area.left(), area.top(), lineNumberAreaWidth(), area.height());
}

void SqlEditor::changeEvent(QEvent *event)
{
    QPlainTextEdit::changeEvent(event);
    // A new font changes the digit width, so the margin has to be worked out again even though the
    // digit count is the same.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        applyPalette();
    else if (event->type() == QEvent::FontChange)
        setViewportMargins(lineNumberAreaWidth(), 0, 0, 0);
}

void SqlEditor::applyPalette()
{
    const bool dark = palette().color(QPalette::Base).lightness() < 128;
    // Only when it changes: colouring a large script again takes a moment.
    static constexpr char DarkProperty[] = "veldryDarkColours";
    // The property is invalid until the first call, so the constructor's call always hands the
    // highlighter its colours.
    const QVariant was = property(DarkProperty);
    if (was.isValid() && was.toBool() == dark)
        return;
    setProperty(DarkProperty, dark);
    m_highlighter->setDark(dark);
}

void SqlEditor::updateLineNumberArea(const QRect &rect, int dy)
{
    // On a scroll the numbers already drawn are moved by dy pixels, and only the strip's uncovered
    // part needs painting. Otherwise the rows the text repaints are repainted here too.
    if (dy != 0)
        m_lineNumbers->scroll(0, dy);
    else
        m_lineNumbers->update(0, rect.y(), m_lineNumbers->width(), rect.height());
}

void SqlEditor::paintLineNumbers(QPaintEvent *event)
{
    QPainter painter(m_lineNumbers);
    const QPalette pal = palette();
    painter.fillRect(event->rect(), pal.color(QPalette::Window));
    painter.setPen(pal.color(QPalette::Disabled, QPalette::Text));
    painter.setFont(font());
    const int width = m_lineNumbers->width() - 5;
    const int height = fontMetrics().height();
    // Starts at the first block on screen, not at the document's start, so the cost depends on the
    // view and not on the script's length. A wrapped line is one block and gets one number, at its
    // top.
    QTextBlock block = firstVisibleBlock();
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    int bottom = top + qRound(blockBoundingRect(block).height());
    while (block.isValid() && top <= event->rect().bottom()) {
        if (block.isVisible() && bottom >= event->rect().top()) {
            painter.drawText(0, top, width, height, Qt::AlignRight,
                             QString::number(block.blockNumber() + 1));
        }
        block = block.next();
        top = bottom;
        bottom = top + qRound(blockBoundingRect(block).height());
    }
}

void SqlEditor::markBrackets()
{
    QList<QTextEdit::ExtraSelection> marks;
    const QTextCursor cursor = textCursor();
    QTextDocument *doc = document();
    const int position = cursor.position();
    int at = -1;
    int direction = 0;
    QChar partner;
    // The character after the cursor goes first, then the one before it: in "()" with the cursor
    // in the middle, the closing bracket is the one matched.
    for (const int candidate : { position, position - 1 }) {
        if (candidate < 0)
            continue;
        partner = partnerOf(doc->characterAt(candidate), &direction);
        if (direction != 0) {
            at = candidate;
            break;
        }
    }
    if (at >= 0) {
        const QChar self = doc->characterAt(at);
        const int last = doc->characterCount() - 1;
        int depth = 0;
        int match = -1;
        // The scan starts on the bracket itself, which brings depth to 1. In "(a(b))" from
        // position 0, depth is 2 at position 2, 1 at 4 and 0 at 5, so 5 is the match. Brackets of
        // another kind do not count.
        for (int k = at, steps = 0; k >= 0 && k <= last && steps <= BracketReach;
             k += direction, ++steps) {
            const QChar c = doc->characterAt(k);
            if (c == self)
                ++depth;
            else if (c == partner && --depth == 0) {
                match = k;
                break;
            }
        }
        QTextCharFormat format;
        if (match >= 0) {
            // A factor below 100 makes lighter() darken: 70 dims the highlight on a dark
            // background, 160 pales it on a light one.
            format.setBackground(palette().color(QPalette::Highlight).lighter(
                palette().color(QPalette::Base).lightness() < 128 ? 70 : 160));
        } else {
            // No partner within BracketReach characters: match stays -1, and the loop below marks
            // the one bracket alone.
            format.setForeground(QColor(0xd0, 0x20, 0x20));
        }
        format.setFontWeight(QFont::Bold);
        for (const int k : { at, match }) {
            if (k < 0)
                continue;
            QTextEdit::ExtraSelection mark;
            mark.format = format;
            mark.cursor = QTextCursor(doc);
            mark.cursor.setPosition(k);
            mark.cursor.setPosition(k + 1, QTextCursor::KeepAnchor);
            marks.append(mark);
        }
    }
    // Empty marks are still set when old ones are showing, to clear them. With none before or
    // after, the cursor move costs no update.
    if (!marks.isEmpty() || !extraSelections().isEmpty())
        setExtraSelections(marks);
}

void SqlEditor::indentSelection(bool out)
{
    QTextCursor cursor = textCursor();
    if (!out && !cursor.hasSelection()) {
        // Fills up to the next multiple of IndentWidth: at column 6 it inserts 4 - 2 = 2 blanks,
        // at column 8 a full 4.
        const int column = cursor.positionInBlock();
        cursor.insertText(QString(IndentWidth - column % IndentWidth, u' '));
        return;
    }
    QTextDocument *doc = document();
    // Without a selection, start and end are both the cursor's position, so Shift+Tab works on the
    // cursor's line alone.
    const QTextBlock first = doc->findBlock(cursor.selectionStart());
    QTextBlock last = doc->findBlock(cursor.selectionEnd());
    // A selection that ends at the start of a line does not take that line along.
    if (cursor.hasSelection() && last != first && cursor.selectionEnd() == last.position())
        last = last.previous();
    // Groups the edits of all lines, so one undo takes the whole indent back.
    cursor.beginEditBlock();
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        QTextCursor line(block);
        if (out) {
            const QString text = block.text();
            // Removes at most one level: 6 leading blanks lose 4, 2 lose both, and a leading tab
            // counts as one level. With 0 nothing gets selected, so the line stays as it is.
            int blanks = 0;
            while (blanks < IndentWidth && blanks < text.size() && text[blanks] == u' ')
                ++blanks;
            if (blanks == 0 && text.startsWith(u'\t'))
                blanks = 1;
            line.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, blanks);
            line.removeSelectedText();
        } else {
            line.insertText(QString(IndentWidth, u' '));
        }
        if (block == last)
            break;
    }
    cursor.endEditBlock();
}

// Looks only at the cursor's own line, and only to the left. For "db.tab.co" it returns "co" with
// the qualifier "tab", the name directly before the last dot.
QString SqlEditor::wordBeforeCursor(QString *qualifier) const
{
    const QTextCursor cursor = textCursor();
    const QTextBlock block = cursor.block();
    const QString text = block.text();
    int end = cursor.positionInBlock();
    int start = end;
    while (start > 0 && isWordChar(text[start - 1]))
        --start;
    if (qualifier) {
        qualifier->clear();
        if (start > 0 && text[start - 1] == u'.') {
            int q = start - 1;
            int qStart = q;
            if (qStart > 0 && text[qStart - 1] == u'`') {
                // In "`my db`.na" the dot is at 7 and the closing backquote at 6, so the search
                // runs back from 5 and finds 0. The name is then the 7 - 2 - 0 = 5 characters from
                // 1: "my db".
                int open = text.lastIndexOf(u'`', qStart - 2);
                if (open >= 0)
                    *qualifier = text.mid(open + 1, qStart - 2 - open);
            } else {
                while (qStart > 0 && isWordChar(text[qStart - 1]))
                    --qStart;
                *qualifier = text.mid(qStart, q - qStart);
            }
        }
    }
    return text.mid(start, end - start);
}

void SqlEditor::complete()
{
    showCompletion(true);
}

void SqlEditor::refreshCompletion()
{
    if (m_completer->popup()->isVisible())
        showCompletion(true);
    else if (m_listWanted)
        showCompletion(false); // only where a word (or a table's ".") is being typed

}

void SqlEditor::showCompletion(bool always)
{
    QString qualifier;
    const QString prefix = wordBeforeCursor(&qualifier);
    // Typing "se" closes the list, "sel" shows it, and "t." shows it with an empty prefix because
    // the qualifier is "t".
    if (!always && prefix.size() < 3 && qualifier.isEmpty()) {
        m_listWanted = false;
        m_completer->popup()->hide();
        return;
    }
    // Set before the signal, so that names arriving later find the list still wanted.
    m_listWanted = true;
    // Asks the owner when a list is about to open or the qualifier changes, not for each letter
    // typed into an open list.
    if (!m_completer->popup()->isVisible() || qualifier != m_completionQualifier)
        emit completionWanted();
    QStringList words = m_words ? m_words(qualifier) : QStringList();
    m_completionQualifier = qualifier;
    // Setting the list resets the model, so it is skipped while the words are the same.
    if (words != m_completionModel->stringList())
        m_completionModel->setStringList(words);
    m_completer->setCompletionPrefix(prefix);
    // A single entry equal to the typed word would add nothing. The comparison minds case, so
    // "select" is still offered "SELECT". m_listWanted stays true here, leaving the list to
    // refreshCompletion.
    if (m_completer->completionCount() == 0
        || (m_completer->completionCount() == 1 && m_completer->currentCompletion() == prefix)) {
        m_completer->popup()->hide();
        return;
    }
    m_listWanted = false;
    // Selects the first row, so Return or Tab takes it without an arrow key.
    m_completer->popup()->setCurrentIndex(m_completer->completionModel()->index(0, 0));
    QRect rect = cursorRect();
    rect.setWidth(m_completer->popup()->sizeHintForColumn(0)
                  + m_completer->popup()->verticalScrollBar()->sizeHint().width() + 8);
    m_completer->complete(rect);
}

void SqlEditor::insertCompletion(const QString &word)
{
    QTextCursor cursor = textCursor();
    const QString prefix = wordBeforeCursor(nullptr);
    // Selects the typed prefix so that the insert replaces it: "sel" becomes "SELECT" in the
    // entry's own case. A qualifier before the dot is left alone.
    cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, int(prefix.size()));
    cursor.insertText(word);
    setTextCursor(cursor);
}

void SqlEditor::keyPressEvent(QKeyEvent *event)
{
    const bool popupOpen = m_completer->popup()->isVisible();
    if (popupOpen) {
        switch (event->key()) {
        case Qt::Key_Enter:
        case Qt::Key_Return:
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            event->ignore(); // the completer takes them
            return;
        default:
            break;
        }
    }
    // Keypad keys carry a modifier of their own; without dropping it, Ctrl+Enter on the keypad
    // would not equal ControlModifier.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Space && mods == Qt::ControlModifier) {
        complete();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && mods == Qt::ControlModifier) {
        emit runStatementRequested();
        return;
    }
    if (event->key() == Qt::Key_Tab && mods == Qt::NoModifier) {
        indentSelection(false);
        return;
    }
    // Modifiers are not compared, since this key normally comes with Shift held.
    if (event->key() == Qt::Key_Backtab) {
        indentSelection(true);
        return;
    }
    // Must come before the completion below, which reads the word from the document and needs the
    // new character in it.
    QPlainTextEdit::keyPressEvent(event);

    const QString typed = event->text();
    const bool wordKey = !typed.isEmpty() && (isWordChar(typed.back()) || typed.back() == u'.')
        && !(mods & (Qt::ControlModifier | Qt::AltModifier));
    // Backspace narrows an open list but never opens one.
    if (wordKey || (popupOpen && event->key() == Qt::Key_Backspace)) {
        showCompletion(false);
    } else {
        // Any other key ends the wish for a list, so late names do not open one where the user has
        // moved on.
        m_listWanted = false;
        if (popupOpen)
            m_completer->popup()->hide();
    }
}

} // namespace veldry::manager::console
