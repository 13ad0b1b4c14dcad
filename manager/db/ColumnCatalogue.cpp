/*
 * Turns the texts information_schema gives for a column into what a change of that column has to
 * state again. The version text decides whether defaults arrive as quoted literals; with that
 * answer, columnDefaultFrom sorts a default into value, expression or none. The functions on EXTRA
 * search it for whole words. Nothing is kept between calls but the compiled patterns.
 */
#include "ColumnCatalogue.h"

#include "MySQLAdmin.h"

#include <QRegularExpression>
#include <QStringList>
#include <tuple>

namespace veldry::manager::db {

namespace {

// The text of a string literal as the server writes it: in single quotes, a quote doubled,
// backslash escapes.
QString unquotedLiteral(const QString &literal)
{
    // The loop leaves out the outer quotes, and the `i + 1 < end` tests keep an escape from taking
    // the closing one. 'it''s' gives it's.
    QString text;
    const qsizetype end = literal.size() - 1;
    for (qsizetype i = 1; i < end; ++i) {
        const QChar c = literal[i];
        if (c == u'\'' && i + 1 < end && literal[i + 1] == u'\'') {
            text += c;
            ++i;
        } else if (c == u'\\' && i + 1 < end) {
            const QChar e = literal[++i];
            switch (e.unicode()) {
            case '0':
                text += QChar(0);
                break;
            case 'b':
                text += u'\b';
                break;
            case 'n':
                text += u'\n';
                break;
            case 'r':
                text += u'\r';
                break;
            case 't':
                text += u'\t';
                break;
            case 'Z':
                text += QChar(0x1a);
                break;
            case '%':
            case '_':
                // Kept with their backslash, as the server keeps them.
                text += c;
                text += e;
                break;
            default:
                text += e;
            }
        } else {
            text += c;
        }
    }
    return text;
}

} // namespace

// The pattern is anchored at both ends, so "now()" and "LOCALTIME(3)" match but "now() + interval
// 1 day" does not.
bool isCurrentTime(const QString &expression)
{
    static const QRegularExpression now(
        QStringLiteral("^(current_timestamp|now|localtime|localtimestamp)(\\(\\s*\\d*\\s*\\))?$"),
        QRegularExpression::CaseInsensitiveOption);
    return now.match(expression.trimmed()).hasMatch();
}

namespace {

// A text that could not be parsed has `known` false and passes no atLeast test, so the server
// counts as one without the newer feature. Versions compare part by part: 10.11.1 is at least
// 10.5.2 because 11 exceeds 5.
struct ServerVersion
{
    bool known = false;
    bool mariaDb = false;
    int major = 0, minor = 0, patch = 0;
    bool atLeast(int a, int b, int c) const
    {
        return known && std::tie(major, minor, patch) >= std::tie(a, b, c);
    }
};

ServerVersion parseVersion(const QString &versionText)
{
    // Replication-aware clients may see MariaDB's version behind a "5.5.5-" prefix.
    QString text = versionText;
    // Without this, "5.5.5-10.6.4-MariaDB" would count as 5.5.5 and fail the tests for version 10.
    if (text.startsWith(QLatin1String("5.5.5-")))
        text = text.mid(6);
    static const QRegularExpression number(QStringLiteral("^(\\d+)\\.(\\d+)\\.(\\d+)"));
    const auto match = number.match(text);
    ServerVersion v;
    if (!match.hasMatch())
        return v;
    v.known = true;
    v.mariaDb = text.contains(QLatin1String("MariaDB"), Qt::CaseInsensitive);
    v.major = match.captured(1).toInt();
    v.minor = match.captured(2).toInt();
    v.patch = match.captured(3).toInt();
    return v;
}

} // namespace

// MariaDB and MySQL number their versions apart, so the product is settled first: MariaDB 10.4 is
// above 8.0.0 as a number, yet lacks the statement.
bool serverHasRenameColumn(const QString &versionText)
{
    const ServerVersion v = parseVersion(versionText);
    return v.mariaDb ? v.atLeast(10, 5, 2) : v.atLeast(8, 0, 0);
}

bool serverQuotesLiteralDefaults(const QString &versionText)
{
    const ServerVersion v = parseVersion(versionText);
    return v.mariaDb && v.atLeast(10, 2, 7);
}

ColumnDefault columnDefaultFrom(const std::optional<QString> &columnDefault,
                                const QString &extra,
                                const QString &type,
                                bool quotedLiterals)
{
    if (!columnDefault)
        return {};
    const QString &text = *columnDefault;
    ColumnDefault d;
    if (quotedLiterals) {
        // With quoting, 'abc' is the value abc, 42 is a value too and current_timestamp() an
        // expression. The length test keeps a single quote character from passing as a literal.
        if (text.size() >= 2 && text.startsWith(u'\'') && text.endsWith(u'\'')) {
            d.text = unquotedLiteral(text);
        } else {
            // A number is its own value; quoted, the server converts it back.
            static const QRegularExpression number(
                QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
            d.text = text;
            d.expression = !number.match(text).hasMatch();
        }
    } else {
        d.text = text;
        static const QRegularExpression temporal(QStringLiteral("^(timestamp|datetime)\\b"),
                                                 QRegularExpression::CaseInsensitiveOption);
        // The type matters: "now" as the default of a varchar is plain text, while on a datetime
        // it is the current time.
        d.expression = extra.contains(QLatin1String("DEFAULT_GENERATED"), Qt::CaseInsensitive)
            || (temporal.match(type).hasMatch() && isCurrentTime(text));
    }
    // Only a bare NULL means no default. The literal 'NULL' was unquoted to a value above, has
    // `expression` false and is kept.
    if (d.expression && d.text.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
        return {};
    if (d.text.isEmpty())
        return { QStringLiteral("''"), true };
    return d;
}

QString keptColumnOptions(const QString &extra, const QString &comment)
{
    // Takes the one word after "on update", which includes a precision: "DEFAULT_GENERATED on
    // update CURRENT_TIMESTAMP(3)" gives "on update CURRENT_TIMESTAMP(3)".
    static const QRegularExpression onUpdate(QStringLiteral("\\bon update (\\S+)"),
                                             QRegularExpression::CaseInsensitiveOption);
    QStringList options;
    const auto match = onUpdate.match(extra);
    if (match.hasMatch())
        options << QStringLiteral("on update ") + match.captured(1);
    if (!comment.isEmpty())
        options << QStringLiteral("comment '") + MySQLAdmin::dbEscapeString(comment) + u'\'';
    return options.join(u' ');
}

bool isGeneratedExtra(const QString &extra)
{
    // The kind of storage is matched, not the word GENERATED: "VIRTUAL GENERATED" passes,
    // "DEFAULT_GENERATED" does not.
    static const QRegularExpression generated(QStringLiteral("\\b(virtual|stored|persistent)\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
    return generated.match(extra).hasMatch();
}

bool isInvisibleExtra(const QString &extra)
{
    static const QRegularExpression invisible(QStringLiteral("\\binvisible\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
    return invisible.match(extra).hasMatch();
}

} // namespace veldry::manager::db
