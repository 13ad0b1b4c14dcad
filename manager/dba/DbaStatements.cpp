#include "DbaStatements.h"

#include "db/MySQLAdmin.h"

#include <QRegularExpression>
#include <QStringList>
#include <tuple>

namespace veldry::manager::dba {

namespace {

QString quoted(const QString &name)
{
    return MySQLAdmin::dbQuoteIdentifier(name);
}

QString qualified(const QString &database, const QString &table)
{
    return MySQLAdmin::dbQualifiedName(database, table);
}

const QString AutoIncrementText = QStringLiteral("AUTO INCREMENT");
const QString AutoIncrementKeyword = QStringLiteral("AUTO_INCREMENT");

// The current time, which every server takes as a default without parentheses (older ones take
// no other expression at all).
bool isCurrentTime(const QString &expression)
{
    static const QRegularExpression now(
        QStringLiteral("^(current_timestamp|now|localtime|localtimestamp)(\\(\\s*\\d*\\s*\\))?$"),
        QRegularExpression::CaseInsensitiveOption);
    return now.match(expression.trimmed()).hasMatch();
}

// " default ..." for a default, nothing for none.
QString defaultClause(const QString &text, bool expression)
{
    if (text.isEmpty())
        return {};
    if (!expression)
        return QStringLiteral(" default '") + MySQLAdmin::dbEscapeString(text) + u'\'';
    // In parentheses any expression is one default, whatever operators it holds.
    return QStringLiteral(" default ")
        + (isCurrentTime(text) ? text.trimmed() : u'(' + text + u')');
}

// " not null", the default clause and the options, as both column sheets append them.
QString attributes(const ColumnDefinition &column)
{
    QString s;
    if (column.notNull)
        s += QStringLiteral(" not null");
    s += defaultClause(column.defaultValue, column.defaultIsExpression);
    if (!column.options.isEmpty())
        s += u' ' + withAutoIncrementKeyword(column.options);
    return s;
}

// The text with its quoted strings and names blanked, for looking for words that stand outside
// them.
QString outsideQuotes(const QString &text)
{
    QString plain;
    QChar quote;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quote.isNull()) {
            if (c == u'\'' || c == u'"' || c == u'`')
                quote = c;
            plain += quote.isNull() ? c : u' ';
            continue;
        }
        plain += u' ';
        if (c == u'\\' && quote != u'`' && i + 1 < text.size()) {
            plain += u' ';
            ++i;
        } else if (c == quote) {
            quote = QChar();
        }
    }
    return plain;
}

bool mentions(const QString &text, const QRegularExpression &words)
{
    return words.match(outsideQuotes(text)).hasMatch();
}

// " character set X collate Y" after a text type that chooses neither itself.
QString characterSetClause(const QString &type, const QString &options, const KeptAttributes &kept)
{
    static const QRegularExpression name(QStringLiteral("^\\w+$"));
    static const QRegularExpression chosen(
        QStringLiteral("\\b(character\\s+set|charset|collate|binary|ascii|unicode|byte)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression collate(QStringLiteral("\\bcollate\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (!isTextType(type) || mentions(type, chosen))
        return {};
    QString s;
    if (name.match(kept.characterSet).hasMatch())
        s += QStringLiteral(" character set ") + kept.characterSet;
    if (name.match(kept.collation).hasMatch() && !mentions(options, collate))
        s += QStringLiteral(" collate ") + kept.collation;
    return s;
}

// INVISIBLE and the CHECK clause, which come after every other attribute.
QString trailingKeptClause(const QString &options, const KeptAttributes &kept)
{
    static const QRegularExpression invisible(QStringLiteral("\\binvisible\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
    QString s;
    if (kept.invisible && !mentions(options, invisible))
        s += QStringLiteral(" invisible");
    if (!kept.checkClause.isEmpty())
        s += QStringLiteral(" check (") + kept.checkClause + u')';
    return s;
}

// The text of a string literal as the server writes it: in single quotes, a quote doubled,
// backslash escapes.
QString unquotedLiteral(const QString &literal)
{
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

QString maintenanceStatement(Maintenance verb, const QString &database, const QString &table)
{
    static const char *const fragments[]
        = { "analyze table ", "check table ", "repair table ", "optimize table " };
    return QLatin1String(fragments[int(verb)]) + qualified(database, table);
}

QString tableStatusStatement(const QString &database)
{
    return QStringLiteral("show table status from ") + quoted(database);
}

QString openTablesStatement(const QString &database)
{
    return QStringLiteral("show open tables from ") + quoted(database);
}

QString dropTableStatement(const QString &database, const QString &table)
{
    return QStringLiteral("drop table ") + qualified(database, table);
}

bool isProtectedTable(const QString &database, const QString &table)
{
    // global_priv holds the accounts on MariaDB 10.4 and later, where "user" is only a view.
    static const QStringList tables { QStringLiteral("user"),        QStringLiteral("host"),
                                      QStringLiteral("db"),          QStringLiteral("func"),
                                      QStringLiteral("tables_priv"), QStringLiteral("columns_priv"),
                                      QStringLiteral("global_priv") };
    return database == QLatin1String("mysql") && tables.contains(table, Qt::CaseSensitive);
}

QString
renameTableStatement(const QString &database, const QString &oldName, const QString &newName)
{
    return QStringLiteral("alter table ") + qualified(database, oldName)
        + QStringLiteral(" rename to ") + qualified(database, newName);
}

QString showCreateTableStatement(const QString &table)
{
    return QStringLiteral("show create table ") + quoted(table);
}

QString showIndexStatement(const QString &table)
{
    return QStringLiteral("show index from ") + quoted(table);
}

QString dropIndexStatement(const QString &index, const QString &table)
{
    return QStringLiteral("drop index ") + quoted(index) + QStringLiteral(" on ") + quoted(table);
}

QString dropColumnStatement(const QString &database, const QString &table, const QString &column)
{
    return QStringLiteral("alter table ") + qualified(database, table)
        + QStringLiteral(" drop column ") + quoted(column);
}

std::optional<QString> killStatement(const QString &threadId)
{
    bool ok = false;
    const qulonglong id = threadId.toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return QStringLiteral("kill ") + QString::number(id);
}

QString addColumnStatement(const QString &database,
                           const QString &table,
                           const ColumnDefinition &column,
                           ColumnPosition position,
                           const QString &afterColumn)
{
    QString s = QStringLiteral("alter table ") + qualified(database, table)
        + QStringLiteral(" add column ") + quoted(column.name) + u' ' + column.type
        + attributes(column);
    if (position == ColumnPosition::AfterColumn)
        s += QStringLiteral(" after ") + quoted(afterColumn);
    else if (position == ColumnPosition::First)
        s += QStringLiteral(" first");
    return s;
}

QString changeColumnStatement(const QString &database,
                              const QString &table,
                              const QString &currentName,
                              const ColumnDefinition &column)
{
    return QStringLiteral("alter table ") + qualified(database, table)
        + QStringLiteral(" change column ") + quoted(currentName) + u' ' + quoted(column.name)
        + u' ' + column.type + characterSetClause(column.type, column.options, column.kept)
        + attributes(column) + trailingKeptClause(column.options, column.kept);
}

QString
columnChangeRefusal(const QString &currentName, const QString &newName, const KeptAttributes &kept)
{
    const QString column = quoted(currentName);
    if (kept.generated)
        return QStringLiteral("Column ") + column
            + QStringLiteral(" not changed: it is a generated column, whose expression a change "
                             "here would drop. Only its name can change here.");
    if (!kept.checkClause.isEmpty() && newName != currentName)
        return QStringLiteral("Column ") + column
            + QStringLiteral(" not changed: its CHECK constraint names the column, and a change "
                             "here cannot carry it to a new name.");
    return {};
}

bool isTextType(const QString &type)
{
    static const QRegularExpression text(
        QStringLiteral("^\\s*(national\\s+)?(char|varchar|nchar|nvarchar|character|tinytext|text|"
                       "mediumtext|longtext|long|enum|set)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return text.match(type).hasMatch();
}

bool isGeneratedExtra(const QString &extra)
{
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

QString renameColumnByChangeStatement(const QString &database,
                                      const QString &table,
                                      const FieldDefinition &field,
                                      const QString &newName)
{
    QString s = QStringLiteral("alter table ") + qualified(database, table)
        + QStringLiteral(" change column ") + quoted(field.name) + u' ' + quoted(newName) + u' '
        + field.type + characterSetClause(field.type, field.keptOptions, field.kept);
    if (field.null == QLatin1String("NOT NULL"))
        s += QStringLiteral(" not null");
    s += defaultClause(field.defaultValue, field.defaultIsExpression);
    s += u' ';
    const bool autoIncrement = field.autoIncrement == AutoIncrementText;
    if (autoIncrement)
        s += AutoIncrementKeyword;
    if (!field.keptOptions.isEmpty())
        s += (autoIncrement ? QStringLiteral(" ") : QString()) + field.keptOptions;
    return s + trailingKeptClause(field.keptOptions, field.kept);
}

QString renameColumnStatement(const QString &database,
                              const QString &table,
                              const QString &oldName,
                              const QString &newName)
{
    return QStringLiteral("alter table ") + qualified(database, table)
        + QStringLiteral(" rename column ") + quoted(oldName) + QStringLiteral(" to ")
        + quoted(newName);
}

namespace {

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

bool serverHasRenameColumn(const QString &versionText)
{
    const ServerVersion v = parseVersion(versionText);
    return v.mariaDb ? v.atLeast(10, 5, 2) : v.atLeast(8, 0, 0);
}

QString ColumnChangePlan::statementFor(const QString &version, bool *refusedByVersion) const
{
    if (!rename.isEmpty() && serverHasRenameColumn(version))
        return rename;
    if (refusedByVersion)
        *refusedByVersion = change.isEmpty();
    return change;
}

ColumnChangePlan planColumnChange(const QString &database,
                                  const QString &table,
                                  const QString &currentName,
                                  const ColumnDefinition &before,
                                  const ColumnDefinition &after)
{
    ColumnChangePlan plan;
    plan.refusal = columnChangeRefusal(currentName, after.name, after.kept);
    if (plan.refusal.isEmpty())
        plan.change = changeColumnStatement(database, table, currentName, after);
    // Only the name changed: "rename column" keeps the whole column where the server has it.
    ColumnDefinition renamed = before;
    renamed.name = after.name;
    plan.nameOnly = after == renamed;
    if (plan.nameOnly)
        plan.rename = renameColumnStatement(database, table, currentName, after.name);
    return plan;
}

ColumnChangePlan planColumnRename(const QString &database,
                                  const QString &table,
                                  const QString &oldName,
                                  const QString &newName,
                                  const std::optional<FieldDefinition> &field)
{
    ColumnChangePlan plan;
    plan.nameOnly = true;
    plan.rename = renameColumnStatement(database, table, oldName, newName);
    if (!field)
        return plan;
    plan.refusal = columnChangeRefusal(oldName, newName, field->kept);
    if (plan.refusal.isEmpty())
        plan.change = renameColumnByChangeStatement(database, table, *field, newName);
    return plan;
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
        d.expression = extra.contains(QLatin1String("DEFAULT_GENERATED"), Qt::CaseInsensitive)
            || (temporal.match(type).hasMatch() && isCurrentTime(text));
    }
    if (d.expression && d.text.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
        return {};
    if (d.text.isEmpty())
        return { QStringLiteral("''"), true };
    return d;
}

QString keptColumnOptions(const QString &extra, const QString &comment)
{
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

QString withAutoIncrementKeyword(const QString &options)
{
    static const QRegularExpression words(QStringLiteral("\\bAUTO\\s+INCREMENT\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    // Only the parts outside quoted strings and names: a comment may say what it likes.
    QString result;
    QString plain;
    QChar quote;
    for (qsizetype i = 0; i < options.size(); ++i) {
        const QChar c = options[i];
        if (quote.isNull()) {
            if (c == u'\'' || c == u'"' || c == u'`') {
                result += QString(plain).replace(words, AutoIncrementKeyword);
                plain.clear();
                quote = c;
                result += c;
            } else {
                plain += c;
            }
            continue;
        }
        result += c;
        if (c == u'\\' && quote != u'`' && i + 1 < options.size())
            result += options[++i];
        else if (c == quote)
            quote = QChar(); // a doubled quote opens again at once
    }
    result += QString(plain).replace(words, AutoIncrementKeyword);
    return result;
}

} // namespace veldry::manager::dba
