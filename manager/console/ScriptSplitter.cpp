#include "ScriptSplitter.h"

#include <utility>

namespace veldry::manager::console {

namespace {

// The server's blanks are ASCII only: a no-break space or another Unicode space is a character of
// the statement to it.
bool isBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || (u >= u'\t' && u <= u'\r');
}

qsizetype skipBlanks(QStringView text, qsizetype pos)
{
    while (pos < text.size() && isBlank(text[pos]))
        ++pos;
    return pos;
}

// The position just after the literal or quoted name that opens at `pos`, or -1 when the text ends
// inside it.
qsizetype skipQuoted(QStringView text, qsizetype pos)
{
    const QChar quote = text[pos];
    const bool escapes = quote != u'`';
    for (qsizetype i = pos + 1; i < text.size(); ++i) {
        const QChar c = text[i];
        if (escapes && c == u'\\') {
            ++i; // the escaped character, whatever it is
        } else if (c == quote) {
            // A doubled quote stays in the literal: it reads as a close and an immediate reopen.
            if (i + 1 < text.size() && text[i + 1] == quote)
                ++i;
            else
                return i + 1;
        }
    }
    return -1;
}

// Where the lexer stands between two characters.
enum class Context { Code, SingleQuoted, DoubleQuoted, BackQuoted, BlockComment };

// What may follow "--" to make a comment: an ASCII blank or control character.
bool endsDashDash(QChar c)
{
    return c.unicode() <= 0x20 || c.unicode() == 0x7f;
}

// The terminator a "DELIMITER x" line sets, or nullopt for every other line.
std::optional<QString> delimiterLine(QStringView line)
{
    static constexpr QStringView Command = u"delimiter";
    qsizetype pos = 0;
    while (pos < line.size() && (line[pos] == u' ' || line[pos] == u'\t'))
        ++pos;
    if (!line.sliced(pos).startsWith(Command, Qt::CaseInsensitive))
        return std::nullopt;
    pos += Command.size();
    if (pos >= line.size() || !isBlank(line[pos]))
        return std::nullopt;
    pos = skipBlanks(line, pos);
    qsizetype end = pos;
    while (end < line.size() && !isBlank(line[end]))
        ++end;
    if (end == pos)
        return std::nullopt;
    return line.sliced(pos, end - pos).toString();
}

// Whether the text holds only blanks and plain /* */ comments: to the client nothing of a statement
// has begun yet. A /*! or /*M! hint is code.
bool onlyBlanksAndComments(QStringView text)
{
    qsizetype pos = skipBlanks(text, 0);
    while (pos < text.size()) {
        const QStringView rest = text.sliced(pos);
        if (!rest.startsWith(u"/*") || rest.sliced(2).startsWith(u'!')
            || rest.sliced(2).startsWith(u"M!"))
            return false;
        const qsizetype close = text.indexOf(u"*/", pos + 2);
        if (close < 0)
            return false;
        pos = skipBlanks(text, close + 2);
    }
    return true;
}

class Lexer
{
public:
    Lexer(QStringView script, Backslashes backslashes, const ReadPoint &from)
        : m_script(script)
        , m_escapes(backslashes == Backslashes::Escape)
        , m_start(qBound<qsizetype>(0, from.position, script.size()))
        , m_lineNumber(from.line - 1)
        , m_delimiter(from.delimiter)
    {
        // Read from within a line, its first part is no line start: the whole-line rules and
        // DELIMITER do not apply to it.
        m_midLine = m_start > 0 && !isLineBreak(script[m_start - 1]);
        m_pending.reserve(qMin<qsizetype>(script.size(), 4096));
    }

    ScriptReading run()
    {
        qsizetype start = m_start;
        while (start <= m_script.size()) {
            ++m_lineNumber;
            qsizetype end = start;
            while (end < m_script.size() && !isLineBreak(m_script[end]))
                ++end;
            qsizetype next = end + 1;
            if (end + 1 < m_script.size() && m_script[end] == u'\r' && m_script[end + 1] == u'\n')
                ++next;
            const QStringView lineBreak
                = m_script.sliced(qMin(end, m_script.size()),
                                  qMin(next, m_script.size()) - qMin(end, m_script.size()));
            line(m_script.sliced(start, end - start), lineBreak);
            start = next;
        }
        if (m_context == Context::Code || m_context == Context::BlockComment)
            finishStatement(m_script.size());
        else
            m_reading.unclosedQuoteLine = m_quoteLine; // the tail is no statement
        return std::move(m_reading);
    }

private:
    // Where the editor shows a line break: a line feed, a carriage return (alone or before a line
    // feed, as one break) and the Unicode line and paragraph separators. A comment that looked
    // ended there must not run on over the next line.
    static bool isLineBreak(QChar c)
    {
        const char16_t u = c.unicode();
        return u == u'\n' || u == u'\r' || u == QChar::LineSeparator
            || u == QChar::ParagraphSeparator;
    }

    // `lineBreak`: the characters that end the line, empty at the script's end.
    void line(QStringView text, QStringView lineBreak)
    {
        const bool midLine = std::exchange(m_midLine, false);
        if (m_context == Context::Code && !midLine) {
            // At a token boundary the old whole-line rules apply: these lines give nothing.
            if (text.isEmpty() || text.startsWith(u'#') || text.startsWith(u"--"))
                return;
            // The client reads the command only where a statement starts; within one begun it is
            // a word of that statement.
            // Comments before it do not begin a statement, and are not sent on their own.
            std::optional<QString> terminator;
            if (onlyBlanksAndComments(m_pending))
                terminator = delimiterLine(text);
            if (terminator) {
                m_pending.clear();
                m_delimiter = std::move(*terminator);
                return;
            }
        }
        scan(text);
        if (quoted()) {
            m_pending += lineBreak; // data of the literal, as written
        } else {
            m_pending += u' ';
        }
    }

    bool quoted() const
    {
        return m_context == Context::SingleQuoted || m_context == Context::DoubleQuoted
            || m_context == Context::BackQuoted;
    }

    void scan(QStringView text)
    {
        const qsizetype n = text.size();
        qsizetype i = 0;
        qsizetype run = 0; // start of the characters not yet copied into the statement
        const auto copy = [&](qsizetype upTo) {
            m_pending += text.sliced(run, upTo - run);
            run = upTo;
        };
        while (i < n) {
            const QChar c = text[i];
            switch (m_context) {
            case Context::Code:
                if (c == u'\'' || c == u'"' || c == u'`') {
                    m_context = c == u'\'' ? Context::SingleQuoted
                        : c == u'"'        ? Context::DoubleQuoted
                                           : Context::BackQuoted;
                    m_quoteLine = m_lineNumber;
                    ++i;
                } else if (text.sliced(i).startsWith(m_delimiter)) {
                    copy(i);
                    i += m_delimiter.size();
                    finishStatement(text.data() - m_script.data() + i);
                    run = i;
                } else if (c == u'#'
                           || (c == u'-' && i + 1 < n && text[i + 1] == u'-'
                               && (i + 2 == n || endsDashDash(text[i + 2])))) {
                    copy(i);
                    return; // the comment runs to the line's end and is not sent
                } else if (c == u'/' && i + 1 < n && text[i + 1] == u'*') {
                    // "/*!" and "/*M!" hold code the server runs: read their inside as code.
                    const QStringView after = text.sliced(i + 2);
                    if (!after.startsWith(u'!') && !after.startsWith(u"M!"))
                        m_context = Context::BlockComment;
                    i += 2;
                } else {
                    ++i;
                }
                break;
            case Context::SingleQuoted:
            case Context::DoubleQuoted:
            case Context::BackQuoted: {
                const QChar quote = m_context == Context::SingleQuoted ? u'\''
                    : m_context == Context::DoubleQuoted               ? u'"'
                                                                       : u'`';
                if (c == u'\\' && m_context != Context::BackQuoted) {
                    m_reading.backslashInLiteral = true;
                    // The escaped character, whatever it is (at the line's end: the line break,
                    // which stays in the literal anyway).
                    i += m_escapes ? 2 : 1;
                } else if (c == quote) {
                    // A doubled quote stays in the literal: a close and an immediate reopen.
                    if (i + 1 < n && text[i + 1] == quote)
                        i += 2;
                    else {
                        m_context = Context::Code;
                        ++i;
                    }
                } else {
                    ++i;
                }
                break;
            }
            case Context::BlockComment:
                if (c == u'*' && i + 1 < n && text[i + 1] == u'/') {
                    m_context = Context::Code;
                    i += 2;
                } else {
                    ++i;
                }
                break;
            }
        }
        copy(qMin(i, n));
    }

    // `end`: where the script goes on after the statement.
    void finishStatement(qsizetype end)
    {
        const qsizetype begin = skipBlanks(m_pending, 0);
        if (begin < m_pending.size()) {
            m_reading.statements.append(m_pending.sliced(begin));
            m_reading.after.append(ReadPoint { end, m_lineNumber, m_delimiter });
        }
        m_pending.clear();
    }

    QStringView m_script;
    bool m_escapes;
    qsizetype m_start;
    bool m_midLine = false;
    Context m_context = Context::Code;
    int m_lineNumber; // of the line being read, from 1
    int m_quoteLine = 0; // where the literal or quoted name being read opened
    QString m_delimiter;
    QString m_pending; // the statement read so far
    ScriptReading m_reading;
};

} // namespace

ScriptReading readScript(QStringView script, Backslashes backslashes, const ReadPoint &from)
{
    return Lexer(script, backslashes, from).run();
}

QStringList scriptStatements(QStringView script)
{
    return readScript(script).statements;
}

QString removeSpaces(const QString &text)
{
    const qsizetype begin = skipBlanks(text, 0);
    qsizetype end = begin;
    while (end < text.size() && !isBlank(text[end]))
        ++end;
    if (end == begin)
        return text;
    return text.sliced(begin, end - begin);
}

std::optional<QString> useStatementDatabase(const QString &statement)
{
    if (!statement.startsWith(QLatin1String("use "), Qt::CaseInsensitive))
        return std::nullopt;
    const QString rest = statement.sliced(4);
    const qsizetype begin = skipBlanks(rest, 0);
    if (begin < rest.size() && rest[begin] == u'`') {
        const qsizetype end = skipQuoted(rest, begin);
        if (end > 0)
            return rest.sliced(begin + 1, end - begin - 2)
                .replace(QLatin1String("``"), QLatin1String("`"));
    }
    return removeSpaces(rest);
}

} // namespace veldry::manager::console
