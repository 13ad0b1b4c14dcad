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

// What the client takes off a statement's end before sending it: blanks, control characters and
// (for the editor's line breaks) the Unicode line and paragraph separators.
bool trailingJunk(QChar c)
{
    const char16_t u = c.unicode();
    return u <= 0x20 || u == 0x7f || u == QChar::LineSeparator || u == QChar::ParagraphSeparator;
}

// The client's commands by their letter after a backslash, with their long names.
QString clientCommandName(QChar letter)
{
    static const struct
    {
        char16_t letter;
        const char *name;
    } commands[] = {
        { u'?', "help" },      { u'C', "charset" }, { u'c', "clear" },   { u'r', "connect" },
        { u'd', "delimiter" }, { u'e', "edit" },    { u'G', "ego" },     { u'q', "quit" },
        { u'g', "go" },        { u'h', "help" },    { u'n', "nopager" }, { u't', "notee" },
        { u'w', "nowarning" }, { u'P', "pager" },   { u'p', "print" },   { u'R', "prompt" },
        { u'#', "rehash" },    { u'-', "sandbox" }, { u'.', "source" },  { u's', "status" },
        { u'!', "system" },    { u'T', "tee" },     { u'u', "use" },     { u'W', "warnings" },
    };
    for (const auto &c : commands) {
        if (c.letter == letter.unicode())
            return QString::fromLatin1(c.name);
    }
    return {};
}

// The line dump files begin with: the client reads its \- as the sandbox-mode command.
constexpr QStringView SandboxLine = u"/*M!999999\\- enable the sandbox mode */";

// The argument of DELIMITER: up to the first blank or, quoted, without its quotes.
QString delimiterArgument(QStringView rest)
{
    qsizetype pos = 0;
    while (pos < rest.size() && (rest[pos] == u' ' || rest[pos] == u'\t'))
        ++pos;
    if (pos < rest.size() && (rest[pos] == u'\'' || rest[pos] == u'"' || rest[pos] == u'`')) {
        const QChar quote = rest[pos];
        const qsizetype close = rest.indexOf(quote, pos + 1);
        const qsizetype end = close < 0 ? rest.size() : close;
        return rest.sliced(pos + 1, end - pos - 1).toString();
    }
    qsizetype end = pos;
    while (end < rest.size() && !isBlank(rest[end]))
        ++end;
    return rest.sliced(pos, end - pos).toString();
}

// Whether `text` at `pos` begins with the word (any case), followed by a blank or the line's end.
bool startsWithWord(QStringView text, qsizetype pos, QStringView word)
{
    const QStringView rest = text.sliced(pos);
    return rest.startsWith(word, Qt::CaseInsensitive)
        && (rest.size() == word.size() || isBlank(rest[word.size()]));
}

// "quit" or "exit" (any case) with nothing but blanks after it.
bool quitLine(QStringView rest)
{
    const QStringView word = rest.trimmed();
    return word.compare(u"quit", Qt::CaseInsensitive) == 0
        || word.compare(u"exit", Qt::CaseInsensitive) == 0;
}

QString quitText()
{
    return QStringLiteral("The script ends at this quit command; nothing after it was run.");
}

QString quotedTerminator(const QString &delimiter)
{
    return u'"' + delimiter + u'"';
}

class Lexer
{
public:
    Lexer(QStringView script, Backslashes backslashes, const ReadPoint &from, qsizetype maxSteps)
        : m_script(script)
        , m_maxSteps(maxSteps)
        , m_escapes(backslashes == Backslashes::Escape)
        , m_start(qBound<qsizetype>(0, from.position, script.size()))
        , m_lineNumber(from.line - 1)
        , m_delimiter(from.delimiter)
        , m_sandbox(from.sandbox)
    {
        // Read from within a line, its first part is no line start: the whole-line rules do not
        // apply to it.
        m_midLine = m_start > 0 && !isLineBreak(script[m_start - 1]);
        m_sent.reserve(qMin<qsizetype>(script.size(), 4096));
        m_echo.reserve(qMin<qsizetype>(script.size(), 4096));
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
            if (m_maxSteps > 0 && m_kept >= m_maxSteps && m_deferred.isEmpty()
                && start < m_script.size()) {
                // Enough for now: the statement begun on the next lines is read again from the
                // end of the last step.
                m_reading.complete = false;
                m_reading.end = m_reading.after.back();
                return std::move(m_reading);
            }
        }
        if (m_context == Context::Code || m_context == Context::BlockComment)
            finishStatement(m_script.size());
        else
            m_reading.unclosedQuoteLine = m_quoteLine; // the tail is no statement
        flushDeferred(m_script.size());
        m_reading.end = ReadPoint { m_script.size(), m_lineNumber, m_delimiter, m_sandbox };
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

    // The line break as the client sends it: it reads lines up to a line feed and drops the CR
    // before it.
    static QStringView sentBreak(QStringView lineBreak)
    {
        return lineBreak == u"\r\n" ? lineBreak.sliced(1) : lineBreak;
    }
    // Outside literals: to the server U+2028 and U+2029 are no blanks; a line feed is.
    static QStringView codeBreak(QStringView lineBreak)
    {
        if (lineBreak.size() == 1
            && (lineBreak[0] == QChar::LineSeparator || lineBreak[0] == QChar::ParagraphSeparator))
            return u"\n";
        return sentBreak(lineBreak);
    }

    // `lineBreak`: the characters that end the line, empty at the script's end.
    void line(QStringView text, QStringView lineBreak)
    {
        const bool midLine = std::exchange(m_midLine, false);
        if (m_context == Context::Code && !midLine) {
            // At a token boundary the whole-line rules apply: these lines give nothing but the
            // line break they stood on.
            if (text.isEmpty() || text.startsWith(u'#') || text.startsWith(u"--")) {
                m_sent += codeBreak(lineBreak);
                return;
            }
            if (!m_begun && text.trimmed() == SandboxLine) {
                m_sandbox = true;
                clearPending();
                return;
            }
        }
        scan(text);
        if (quoted()) {
            m_sent += sentBreak(lineBreak); // data of the literal, as the client sends it
            m_echo += sentBreak(lineBreak);
        } else {
            m_sent += codeBreak(lineBreak);
            m_echo += u' ';
        }
    }

    bool quoted() const
    {
        return m_context == Context::SingleQuoted || m_context == Context::DoubleQuoted
            || m_context == Context::BackQuoted;
    }

    qsizetype scriptPosition(QStringView text, qsizetype i) const
    {
        return text.data() - m_script.data() + i;
    }

    void append(QStringView part)
    {
        m_sent += part;
        m_echo += part;
    }

    // Comments read before a command where no statement had begun: not sent on their own.
    void clearPending()
    {
        m_sent.clear();
        m_echo.clear();
        m_statementLine = 0;
    }

    void addStep(ScriptStep::Kind kind,
                 QString text,
                 QStringView echo,
                 qsizetype after,
                 bool endsRun = false)
    {
        ScriptStep step { kind, std::move(text), echo.trimmed().toString(), m_lineNumber };
        step.endsRun = endsRun;
        const ReadPoint point { after, m_lineNumber, m_delimiter, m_sandbox };
        // A command inside a statement begun shows after that statement: the steps of a reading
        // must each end where the rest can be read again.
        if (m_begun) {
            m_deferred.append(std::move(step));
            return;
        }
        clearPending();
        keep(std::move(step), point);
    }

    void keep(ScriptStep &&step, const ReadPoint &after)
    {
        ++m_kept;
        if (m_maxSteps == NoSteps)
            return;
        m_reading.steps.append(std::move(step));
        m_reading.after.append(after);
    }

    void refuse(QString why, QStringView echo, qsizetype after, bool endsRun = false)
    {
        addStep(ScriptStep::Kind::Refused, std::move(why), echo, after, endsRun);
    }

    // The statement read so far is dropped: none of it is sent. The commands read inside it show
    // here.
    void dropStatement(qsizetype after)
    {
        clearPending();
        m_begun = false;
        flushDeferred(after);
    }

    void setDelimiter(QStringView argument, QStringView echo, qsizetype after)
    {
        const QString terminator = delimiterArgument(argument);
        if (terminator.isEmpty()) {
            refuse(QStringLiteral("DELIMITER needs a terminator after it; the terminator stays %1.")
                       .arg(quotedTerminator(m_delimiter)),
                   echo, after);
        } else if (terminator.contains(u'\\')) {
            refuse(QStringLiteral("A terminator cannot hold a backslash; the terminator stays %1.")
                       .arg(quotedTerminator(m_delimiter)),
                   echo, after);
        } else {
            m_delimiter = terminator;
            if (!m_begun)
                clearPending();
        }
    }

    void source(QStringView argument, QStringView echo, qsizetype after)
    {
        QStringView name = argument.trimmed();
        if (name.endsWith(m_delimiter))
            name = name.chopped(m_delimiter.size()).trimmed();
        if (name.isEmpty())
            refuse(QStringLiteral("source needs the name of the file to run."), echo, after);
        else if (m_sandbox)
            refuse(QStringLiteral("The script turned the sandbox mode on, in which no file is "
                                  "read: source was not run."),
                   echo, after);
        else if (m_begun)
            refuse(QStringLiteral("source within a statement is not run."), echo, after);
        else
            addStep(ScriptStep::Kind::Source, name.toString(), echo, after);
    }

    // A client command at `i` (its letter after the backslash). Returns where the scan goes on.
    qsizetype backslashCommand(QStringView text, qsizetype i)
    {
        const qsizetype n = text.size();
        const QChar letter = text[i + 1];
        const QStringView echo = text.sliced(i);
        const qsizetype lineEnd = scriptPosition(text, n);
        switch (letter.unicode()) {
        case u'd':
            setDelimiter(text.sliced(i + 2), echo, lineEnd);
            return n;
        case u'.':
            source(text.sliced(i + 2), echo, lineEnd);
            return n;
        case u'-':
            m_sandbox = true;
            return i + 2;
        case u'c':
            // The client's clear: what was typed of the statement is thrown away, and the line
            // goes on after the command.
            dropStatement(scriptPosition(text, i + 2));
            return i + 2;
        case u'q':
            // The client ends there, without sending the statement begun.
            dropStatement(lineEnd);
            addStep(ScriptStep::Kind::Quit, quitText(), echo, lineEnd);
            return n;
        case u'u':
        case u'C':
        case u'r':
            // The client runs these before the statement begun, which then runs in the changed
            // session: run here without them, neither that statement nor the rest may run.
            dropStatement(lineEnd);
            refuse(QStringLiteral("The client command \\%1 (%2) is not run by the console; it "
                                  "would change the session the rest of the script runs in, so "
                                  "nothing from here on was run.")
                       .arg(letter)
                       .arg(clientCommandName(letter)),
                   echo, lineEnd, true);
            return n;
        case u'g':
        case u'G':
            if (m_begun) {
                finishStatement(scriptPosition(text, i + 2));
                return i + 2;
            }
            refuse(QStringLiteral("The client command \\%1 (%2) has no statement before it to "
                                  "send; it was not sent.")
                       .arg(letter)
                       .arg(clientCommandName(letter)),
                   echo, lineEnd);
            return n;
        default:
            refuse(QStringLiteral("The client command \\%1 (%2) is not run by the console; it "
                                  "was not sent.")
                       .arg(letter)
                       .arg(clientCommandName(letter)),
                   echo, lineEnd);
            return n;
        }
    }

    void scan(QStringView text)
    {
        const qsizetype n = text.size();
        qsizetype i = 0;
        qsizetype run = 0; // start of the characters not yet copied into the statement
        const auto copy = [&](qsizetype upTo) {
            append(text.sliced(run, upTo - run));
            run = upTo;
        };
        while (i < n) {
            const QChar c = text[i];
            switch (m_context) {
            case Context::Code:
                // Where a statement starts, the client's commands come before the terminator
                // (after "DELIMITER delimiter", the line "delimiter ;" sets it back).
                if (!m_begun && !isBlank(c)
                    && (startsWithWord(text, i, u"delimiter")
                        || startsWithWord(text, i, u"source"))) {
                    copy(i);
                    const bool delimiter = startsWithWord(text, i, u"delimiter");
                    const QStringView argument = text.sliced(i + (delimiter ? 9 : 6));
                    if (delimiter)
                        setDelimiter(argument, text.sliced(i), scriptPosition(text, n));
                    else
                        source(argument, text.sliced(i), scriptPosition(text, n));
                    i = run = n;
                } else if (!m_begun && !isBlank(c) && quitLine(text.sliced(i))) {
                    // The client's quit on a line of its own, without a terminator.
                    copy(i);
                    addStep(ScriptStep::Kind::Quit, quitText(), text.sliced(i),
                            scriptPosition(text, n));
                    i = run = n;
                } else if (text.sliced(i).startsWith(m_delimiter)) {
                    copy(i);
                    i += m_delimiter.size();
                    finishStatement(scriptPosition(text, i));
                    run = i;
                } else if (c == u'\\' && i + 1 < n && !clientCommandName(text[i + 1]).isEmpty()) {
                    copy(i);
                    i = run = backslashCommand(text, i);
                } else if (c == u'\'' || c == u'"' || c == u'`') {
                    m_context = c == u'\'' ? Context::SingleQuoted
                        : c == u'"'        ? Context::DoubleQuoted
                                           : Context::BackQuoted;
                    m_quoteLine = m_lineNumber;
                    begin();
                    ++i;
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
                    else
                        begin();
                    noteStart();
                    i += 2;
                } else {
                    if (!isBlank(c))
                        begin();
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

    // Code of a statement has begun: from here on DELIMITER and source are words of it.
    void begin()
    {
        m_begun = true;
        noteStart();
    }
    void noteStart()
    {
        if (m_statementLine == 0)
            m_statementLine = m_lineNumber;
    }

    // `end`: where the script goes on after the statement.
    void finishStatement(qsizetype end)
    {
        const qsizetype begin = skipLeading(m_sent);
        qsizetype last = m_sent.size();
        while (last > begin && trailingJunk(m_sent[last - 1]))
            --last;
        if (begin < last) {
            ScriptStep step { ScriptStep::Kind::Statement, m_sent.sliced(begin, last - begin),
                              m_echo.sliced(skipLeading(m_echo)), m_statementLine };
            namedCommand(step);
            keep(std::move(step), ReadPoint { end, m_lineNumber, m_delimiter, m_sandbox });
        }
        m_sent.clear();
        m_echo.clear();
        m_begun = false;
        m_statementLine = 0;
        flushDeferred(end);
    }

    // The client reads a statement that begins with the name of one of its commands as that
    // command: "quit" and "exit" alone end the script; "charset" and "connect" would change the
    // session the rest runs in (the server knows neither word as a statement).
    static void namedCommand(ScriptStep &step)
    {
        const QString text = step.text;
        const auto command = [&step](ScriptStep::Kind kind, QString why) {
            step.kind = kind;
            step.text = std::move(why);
            step.echo = step.echo.trimmed();
        };
        if (text.compare(u"quit", Qt::CaseInsensitive) == 0
            || text.compare(u"exit", Qt::CaseInsensitive) == 0) {
            command(ScriptStep::Kind::Quit, quitText());
            return;
        }
        for (const QStringView word : { QStringView(u"charset"), QStringView(u"connect") }) {
            if (startsWithWord(text, 0, word)) {
                step.endsRun = true;
                command(ScriptStep::Kind::Refused,
                        QStringLiteral("\"%1\" is a command of the command-line client that "
                                       "the console does not run; it would change the session "
                                       "the rest of the script runs in, so nothing from here "
                                       "on was run.")
                            .arg(word.toString()));
                return;
            }
        }
    }

    static qsizetype skipLeading(QStringView text)
    {
        qsizetype pos = 0;
        while (pos < text.size() && (isBlank(text[pos]) || isLineBreak(text[pos])))
            ++pos;
        return pos;
    }

    void flushDeferred(qsizetype end)
    {
        for (ScriptStep &step : m_deferred)
            keep(std::move(step), ReadPoint { end, m_lineNumber, m_delimiter, m_sandbox });
        m_deferred.clear();
    }

    QStringView m_script;
    qsizetype m_maxSteps;
    qsizetype m_kept = 0; // steps read, kept or not
    bool m_escapes;
    qsizetype m_start;
    bool m_midLine = false;
    Context m_context = Context::Code;
    int m_lineNumber; // of the line being read, from 1
    int m_quoteLine = 0; // where the literal or quoted name being read opened
    QString m_delimiter;
    bool m_sandbox;
    bool m_begun = false; // code of the statement being read has begun
    int m_statementLine = 0;
    QString m_sent; // the statement read so far, as it is sent
    QString m_echo; // and as it is echoed
    QList<ScriptStep> m_deferred; // commands read inside the statement, shown after it
    ScriptReading m_reading;
};

} // namespace

ScriptReading
readScript(QStringView script, Backslashes backslashes, const ReadPoint &from, qsizetype maxSteps)
{
    return Lexer(script, backslashes, from, maxSteps).run();
}

QStringList scriptStatements(QStringView script)
{
    QStringList statements;
    for (const ScriptStep &step : readScript(script).steps) {
        if (step.kind == ScriptStep::Kind::Statement)
            statements.append(step.text);
    }
    return statements;
}

QString scriptFromBytes(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype run = 0; // start of the valid UTF-8 not yet decoded
    const auto flush = [&](qsizetype upTo) {
        if (upTo > run)
            text += QString::fromUtf8(bytes.constData() + run, upTo - run);
    };
    for (qsizetype i = 0; i < n;) {
        const uchar b = data[i];
        int length = 0;
        char32_t code = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xc2 && b <= 0xdf) {
            length = 2;
            code = b & 0x1f;
        } else if (b >= 0xe0 && b <= 0xef) {
            length = 3;
            code = b & 0x0f;
        } else if (b >= 0xf0 && b <= 0xf4) {
            length = 4;
            code = b & 0x07;
        }
        bool whole = length > 0 && i + length <= n; // a lead byte and its continuation bytes
        for (int k = 1; whole && k < length; ++k) {
            whole = (data[i + k] & 0xc0) == 0x80;
            code = (code << 6) | (data[i + k] & 0x3f);
        }
        // A character of the held range is held byte by byte, so that it comes back as itself.
        const bool heldRange
            = whole && code >= HeldByteBase + 0x80u && code <= HeldByteBase + 0xffu;
        // Overlong forms, surrogates and code points beyond U+10FFFF are no UTF-8 either.
        const bool valid = whole && !heldRange && !(length == 3 && code < 0x800)
            && !(length == 4 && code < 0x10000) && !(code >= 0xd800 && code <= 0xdfff)
            && code <= 0x10ffff;
        if (valid) {
            i += length;
            continue;
        }
        flush(i);
        const qsizetype held = heldRange ? 3 : 1;
        for (qsizetype k = 0; k < held; ++k)
            text += QChar(char16_t(HeldByteBase + data[i + k]));
        i += held;
        run = i;
    }
    flush(n);
    return text;
}

QByteArray scriptBytes(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size() + text.size() / 4);
    qsizetype run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isHeldByte(text[i])) {
            bytes += text.sliced(run, i - run).toUtf8();
            bytes += char(text[i].unicode() - HeldByteBase);
            run = i + 1;
        }
    }
    if (run == 0)
        return text.toUtf8();
    bytes += text.sliced(run).toUtf8();
    return bytes;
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
    // A name without backquotes ends at a ";" too: "use shop; insert ..." under another
    // delimiter is two statements, and the server is in "shop" after the first.
    const QString word = removeSpaces(rest);
    const qsizetype semicolon = word.indexOf(u';');
    return semicolon > 0 ? word.first(semicolon) : word;
}

} // namespace veldry::manager::console
