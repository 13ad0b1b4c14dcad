/*
 * Colours a script line by line and carries an open comment, literal or quoted name to the next
 * line in the block state. highlightBlock() starts from the state of the line above, walks the
 * text once and stores the state it ends in; Qt goes on to the next line while that stored state
 * changes. Past BlocksPerPass lines the first unfinished one is kept in m_resume, where resume()
 * goes on in a later turn of the event loop.
 */
#include "SqlHighlighter.h"

#include "CompletionCatalogue.h"
#include "ScriptSplitter.h"

#include <QSet>
#include <QTimer>

namespace veldry::manager::console {

namespace {

const QSet<QString> &keywordSet()
{
    static const QSet<QString> set = [] {
        QSet<QString> s;
        for (const QString &word : CompletionCatalogue::keywords())
            s.insert(word);
        return s;
    }();
    return set;
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

} // namespace

SqlHighlighter::SqlHighlighter(QTextDocument *document)
    : QSyntaxHighlighter(document)
{
    setDark(false);
}

// Also run by the constructor, as the formats are empty until then. In a document already coloured
// the line states stay the same, so the cut in highlightBlock() does not apply and all lines are
// recoloured within this call.
void SqlHighlighter::setDark(bool dark)
{
    m_keyword = {};
    m_keyword.setForeground(dark ? QColor(0x82, 0xaa, 0xff) : QColor(0x00, 0x33, 0xb3));
    m_keyword.setFontWeight(QFont::Bold);
    m_string = {};
    m_string.setForeground(dark ? QColor(0xc3, 0xe8, 0x8d) : QColor(0x06, 0x7d, 0x17));
    m_name = {};
    m_name.setForeground(dark ? QColor(0xff, 0xcb, 0x6b) : QColor(0x87, 0x10, 0x94));
    m_comment = {};
    m_comment.setForeground(dark ? QColor(0x9a, 0xa5, 0xb1) : QColor(0x6a, 0x73, 0x7d));
    m_comment.setFontItalic(true);
    m_number = {};
    m_number.setForeground(dark ? QColor(0xf7, 0x8c, 0x6c) : QColor(0x17, 0x50, 0xeb));
    m_heldByte = {};
    m_heldByte.setBackground(QColor(0xff, 0xb0, 0x40));
    m_heldByte.setForeground(QColor(0, 0, 0));
    rehighlight();
}

void SqlHighlighter::resume()
{
    m_passBlocks = 0;
    // Copied and cleared first, because rehighlightBlock() may reach the limit again and set
    // m_resume to a new line.
    const QTextBlock block = m_resume;
    m_resume = QTextBlock();
    if (block.isValid())
        rehighlightBlock(block); // goes on down while the states change, up to the next cut
}

void SqlHighlighter::highlightBlock(const QString &text)
{
    // The first line of a pass queues the reset of the count. While a line is waiting, the reset
    // is left to resume().
    if (m_passBlocks++ == 0)
        QTimer::singleShot(0, this, [this] {
            if (!m_resume.isValid())
                m_passBlocks = 0;
        });
    const qsizetype n = text.size();
    qsizetype i = 0;
    int state = previousBlockState() < 0 ? Plain : previousBlockState();

    // Where a literal or quoted name that is open at `from` ends (after its closing quote), or -1
    // when it runs on past this line.
    const auto closeQuote = [&](QChar quote, qsizetype from) -> qsizetype {
        // A backslash skips the next character, except in backquotes, and a doubled quote stays
        // inside: 'it''s' starting at 0 passes over the pair at 3 and 4 and gives 7. A backslash
        // at the line's end gives -1.
        for (qsizetype k = from; k < n; ++k) {
            if (text[k] == u'\\' && quote != u'`') {
                ++k;
                continue;
            }
            if (text[k] == quote) {
                if (k + 1 < n && text[k + 1] == quote) {
                    ++k;
                    continue;
                }
                return k + 1;
            }
        }
        return -1;
    };
    const auto quoteState = [](QChar quote) {
        return quote == u'\'' ? InSingle : quote == u'"' ? InDouble : InBackquote;
    };

    while (i < n) {
        if (state == InComment) {
            const qsizetype end = text.indexOf(QLatin1String("*/"), i);
            const qsizetype stop = end < 0 ? n : end + 2;
            setFormat(int(i), int(stop - i), m_comment);
            i = stop;
            state = end < 0 ? InComment : Plain;
            continue;
        }
        if (state != Plain) {
            const QChar quote = state == InSingle ? u'\'' : state == InDouble ? u'"' : u'`';
            const qsizetype end = closeQuote(quote, i);
            const qsizetype stop = end < 0 ? n : end;
            setFormat(int(i), int(stop - i), state == InBackquote ? m_name : m_string);
            i = stop;
            if (end >= 0)
                state = Plain;
            continue;
        }
        const QChar c = text[i];
        // Two dashes need a blank or the line's end after them, so 5--3 is no comment. The state
        // stays Plain, as such a comment ends with its line.
        if (c == u'#' || (c == u'-' && i + 1 < n && text[i + 1] == u'-'
                          && (i + 2 >= n || text[i + 2].isSpace()))) {
            setFormat(int(i), int(n - i), m_comment);
            break;
        }
        if (c == u'/' && i + 1 < n && text[i + 1] == u'*') {
            state = InComment;
            setFormat(int(i), 2, m_comment);
            i += 2;
            continue;
        }
        if (c == u'\'' || c == u'"' || c == u'`') {
            const qsizetype end = closeQuote(c, i + 1);
            const qsizetype stop = end < 0 ? n : end;
            setFormat(int(i), int(stop - i), c == u'`' ? m_name : m_string);
            if (end < 0)
                state = quoteState(c);
            i = stop;
            continue;
        }
        // Letters and points belong to the run: 0x1F is one number, but 1e-3 is coloured as 1e and
        // 3.
        if (c.isDigit() && (i == 0 || !isWordChar(text[i - 1]))) {
            qsizetype k = i;
            while (k < n && (text[k].isLetterOrNumber() || text[k] == u'.'))
                ++k;
            setFormat(int(i), int(k - i), m_number);
            i = k;
            continue;
        }
        if (isWordChar(c)) {
            qsizetype k = i;
            while (k < n && isWordChar(text[k]))
                ++k;
            // The lookup uses the upper-case form, so it relies on the catalogue's words being
            // upper case.
            if (k - i >= 2 && k - i <= 17
                && keywordSet().contains(text.mid(i, k - i).toUpper()))
                setFormat(int(i), int(k - i), m_keyword);
            i = k;
            continue;
        }
        ++i;
    }
    // The 201st line of a pass is the first that can be cut, and only if its state would change. A
    // full rehighlight goes on past the cut, so later lines may come here too; the position test
    // keeps the earliest.
    if (m_passBlocks > BlocksPerPass && state != currentBlockState()) {
        // Enough for one keystroke: this line keeps its old state, which ends the pass here, and
        // is coloured again (with the lines after it) in the next pass.
        if (!m_resume.isValid() || currentBlock().position() < m_resume.position())
            m_resume = currentBlock();
        QTimer::singleShot(0, this, &SqlHighlighter::resume);
        return;
    }
    if (m_resume.isValid() && currentBlock() == m_resume)
        m_resume = QTextBlock();
    setCurrentBlockState(state);

    // Done last, since setFormat() replaces the format set above and a held byte must show inside
    // literals and comments too.
    for (qsizetype k = 0; k < n; ++k) {
        if (isHeldByte(text[k]))
            setFormat(int(k), 1, m_heldByte);
    }
}

} // namespace veldry::manager::console
