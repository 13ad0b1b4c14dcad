#include "ScriptSplitter.h"

namespace veldry::manager::console {

namespace {

bool isBlank(QChar c)
{
    return c.isSpace();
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

} // namespace

QString filterScriptLines(QStringView script)
{
    QString joined;
    joined.reserve(script.size() + 1);
    qsizetype start = 0;
    while (start <= script.size()) {
        qsizetype end = script.indexOf(u'\n', start);
        if (end < 0)
            end = script.size();
        const QStringView line = script.sliced(start, end - start);
        if (!line.isEmpty() && !line.startsWith(u'#') && !line.startsWith(u"--")) {
            joined += line;
            joined += u' ';
        }
        start = end + 1;
    }
    return joined;
}

QStringList splitStatements(QStringView text)
{
    QStringList statements;
    qsizetype pos = skipBlanks(text, 0);
    while (pos < text.size()) {
        const qsizetype begin = pos;
        bool open = false; // the text ended inside a literal
        while (pos < text.size() && text[pos] != u';') {
            const QChar c = text[pos];
            if (c == u'\'' || c == u'"' || c == u'`') {
                pos = skipQuoted(text, pos);
                if (pos < 0) {
                    open = true;
                    break;
                }
            } else {
                ++pos;
            }
        }
        if (open)
            break; // an unbalanced tail is dropped without a word
        if (pos > begin)
            statements.append(text.sliced(begin, pos - begin).toString());
        if (pos < text.size())
            ++pos; // the ";" that ended the statement
        pos = skipBlanks(text, pos);
    }
    return statements;
}

QStringList scriptStatements(QStringView script)
{
    return splitStatements(filterScriptLines(script));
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
