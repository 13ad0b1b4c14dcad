/*
 * Builds the SQL text the panel sends, as string functions that share no changing state. The
 * simple statements join a fixed fragment to names quoted through MySQLAdmin. Column statements
 * are put together from clause helpers in a fixed order: name, type, character set, null and
 * default, options, then INVISIBLE and CHECK. The two plan functions first ask columnChangeRefusal
 * whether the column can be rebuilt and fill in the statements that may go;
 * ColumnChangePlan::statementFor then picks one by server version.
 */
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

// The field definitions show the words with a space, the server's grammar wants the underscore:
// renameColumnByChangeStatement compares with the first and writes the second.
const QString AutoIncrementText = QStringLiteral("AUTO INCREMENT");
const QString AutoIncrementKeyword = QStringLiteral("AUTO_INCREMENT");

// " default ..." for a default, nothing for none.
QString defaultClause(const QString &text, bool expression)
{
    // Empty text gives no clause, flagged as an expression or not, so callers append the result
    // without testing it.
    if (text.isEmpty())
        return {};
    // A value is escaped and quoted: 0 becomes " default '0'". An expression such as uuid()
    // becomes " default (uuid())", while one that isCurrentTime accepts is trimmed and goes
    // without parentheses.
    if (!expression)
        return QStringLiteral(" default '") + MySQLAdmin::dbEscapeString(text) + u'\'';
    // In parentheses any expression is one default, whatever operators it holds.
    return QStringLiteral(" default ")
        + (db::isCurrentTime(text) ? text.trimmed() : u'(' + text + u')');
}

// " not null", the default clause and the options, as both column sheets append them.
QString attributes(const ColumnDefinition &column)
{
    // Each piece brings its own leading space, so an absent one leaves no gap: not null, default 5
    // and the options comment 'x' give " not null default '5' comment 'x'".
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
    // One character comes out for each one read, and `quote` holds the open quote character, null
    // while outside. Blanking with spaces keeps the words around a string apart: in enum('binary')
    // binary the first word and its quotes become eight spaces, and the second word stays.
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
        // Inside ' and " a backslash takes the next character with it, so \' does not end the
        // string; inside backticks it is an ordinary character. The length test keeps a backslash
        // at the very end from reading past the text.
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
    // Matching the blanked copy means that the member in enum('ascii') is not taken for the ascii
    // attribute.
    return words.match(outsideQuotes(text)).hasMatch();
}

// " character set X collate Y" after a text type that chooses neither itself.
QString characterSetClause(const QString &type, const QString &options, const KeptAttributes &kept)
{
    // The kept names go into the statement unquoted, so they must consist of word characters. An
    // empty name fails the same match and adds no clause.
    static const QRegularExpression name(QStringLiteral("^\\w+$"));
    static const QRegularExpression chosen(
        QStringLiteral("\\b(character\\s+set|charset|collate|binary|ascii|unicode|byte)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression collate(QStringLiteral("\\bcollate\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    // A type that already says anything about its character set or collation is left alone, since
    // a kept clause could contradict it.
    if (!isTextType(type) || mentions(type, chosen))
        return {};
    QString s;
    if (name.match(kept.characterSet).hasMatch())
        s += QStringLiteral(" character set ") + kept.characterSet;
    // A collation typed in the options wins over the kept one. For varchar(20) with utf8mb4 and
    // utf8mb4_bin kept and no options, the result is " character set utf8mb4 collate utf8mb4_bin".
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
    // Written only when the options do not say it already, so that the attribute is not stated
    // twice.
    if (kept.invisible && !mentions(options, invisible))
        s += QStringLiteral(" invisible");
    // The parentheses are added here, so checkClause holds the bare expression: a > 0 becomes "
    // check (a > 0)".
    if (!kept.checkClause.isEmpty())
        s += QStringLiteral(" check (") + kept.checkClause + u')';
    return s;
}

} // namespace

QString maintenanceStatement(Maintenance verb, const QString &database, const QString &table)
{
    // The verb is the index into this array, so its order must follow the Maintenance enumerators:
    // Repair is 2 and gives "repair table ".
    static const char *const fragments[]
        = { "analyze table ", "check table ", "repair table ", "optimize table " };
    return QLatin1String(fragments[int(verb)]) + qualified(database, table);
}

QString processListStatement()
{
    return QStringLiteral("show processlist");
}

QString serverStatusStatement()
{
    return QStringLiteral("show status");
}

QString serverVariablesStatement()
{
    return QStringLiteral("show variables");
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
    // The names count only inside the mysql database; a table called user in another database is
    // not protected.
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
    // The id is parsed and printed again, so nothing but the digits of a number reaches the
    // statement: "007" gives "kill 7", while "abc" or an empty text gives nullopt.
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
    // The kept attributes are not read here, as a new column has no earlier state to carry over.
    // ColumnPosition::End adds no clause because the server appends a column by default.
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
    // "change column" restates the whole definition, and an attribute left out is lost, hence the
    // kept clauses. The character set belongs to the type and must follow it directly. The current
    // name and the new one are both required, even when they are equal. Nothing is refused here;
    // planColumnChange asks columnChangeRefusal before it calls this.
    return QStringLiteral("alter table ") + qualified(database, table)
        + QStringLiteral(" change column ") + quoted(currentName) + u' ' + quoted(column.name)
        + u' ' + column.type + characterSetClause(column.type, column.options, column.kept)
        + attributes(column) + trailingKeptClause(column.options, column.kept);
}

QString
columnChangeRefusal(const QString &currentName, const QString &newName, const KeptAttributes &kept)
{
    const QString column = quoted(currentName);
    // Tested first and whatever the new name is. A plan can still hold a "rename column" statement
    // beside this refusal, since that one does not restate the expression.
    if (kept.generated)
        return QStringLiteral("Column ") + column
            + QStringLiteral(" not changed: it is a generated column, whose expression a change "
                             "here would drop. Only its name can change here.");
    // Under an unchanged name the clause can be written back as it stands, so only a new name is
    // refused.
    if (!kept.checkClause.isEmpty() && newName != currentName)
        return QStringLiteral("Column ") + column
            + QStringLiteral(" not changed: its CHECK constraint names the column, and a change "
                             "here cannot carry it to a new name.");
    return {};
}

bool isTextType(const QString &type)
{
    // Anchored at the start, with the word boundary ending the type name: "varchar(20)" and
    // "national char(5)" match, "longblob" and "int" do not.
    static const QRegularExpression text(
        QStringLiteral("^\\s*(national\\s+)?(char|varchar|nchar|nvarchar|character|tinytext|text|"
                       "mediumtext|longtext|long|enum|set)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return text.match(type).hasMatch();
}

QString renameColumnByChangeStatement(const QString &database,
                                      const QString &table,
                                      const FieldDefinition &field,
                                      const QString &newName)
{
    // Rebuilds the column in the same clause order as changeColumnStatement. An int column id that
    // is NOT NULL and AUTO INCREMENT, renamed to nr, ends in "change column `id` `nr` int not null
    // AUTO_INCREMENT".
    QString s = QStringLiteral("alter table ") + qualified(database, table)
        + QStringLiteral(" change column ") + quoted(field.name) + u' ' + quoted(newName) + u' '
        + field.type + characterSetClause(field.type, field.keptOptions, field.kept);
    if (field.null == QLatin1String("NOT NULL"))
        s += QStringLiteral(" not null");
    s += defaultClause(field.defaultValue, field.defaultIsExpression);
    // This space separates whatever follows, so the kept options add one of their own only after
    // AUTO_INCREMENT. With neither present it stays at the end, where it means nothing to the
    // server.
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

QString ColumnChangePlan::statementFor(const QString &version, bool *refusedByVersion) const
{
    // The rename goes first even when the plan holds a refusal, because it rebuilds nothing. This
    // early return leaves *refusedByVersion as the caller set it.
    if (!rename.isEmpty() && serverHasRenameColumn(version))
        return rename;
    // Reached when there is no rename or the server lacks it. For a generated column given a new
    // name on such a server, `change` is empty, so the result is empty and the flag becomes true.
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
    // With the new name put into a copy of `before`, the comparison covers every other field, kept
    // attributes included. From a int to b int the two are equal and nameOnly is true; from a int
    // to b bigint they differ. A sheet confirmed without any edit compares equal too.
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
    // `change` and `refusal` both stay empty here, so on a server without "rename column"
    // statementFor returns nothing and reports the version as the cause.
    if (!field)
        return plan;
    plan.refusal = columnChangeRefusal(oldName, newName, field->kept);
    if (plan.refusal.isEmpty())
        plan.change = renameColumnByChangeStatement(database, table, *field, newName);
    return plan;
}

QString withAutoIncrementKeyword(const QString &options)
{
    // Any run of white space between the two words matches. The keyword itself, with its
    // underscore, does not, so applying this twice changes nothing more.
    static const QRegularExpression words(QStringLiteral("\\bAUTO\\s+INCREMENT\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    // Only the parts outside quoted strings and names: a comment may say what it likes.
    QString result;
    QString plain;
    // `plain` gathers the text outside quotes and is flushed, with the words replaced, when a
    // quote opens; quoted text is copied as it is. So auto increment comment 'auto increment'
    // becomes AUTO_INCREMENT comment 'auto increment'.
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
        // The escaped character is copied together with its backslash, so an escaped quote does
        // not close the string.
        if (c == u'\\' && quote != u'`' && i + 1 < options.size())
            result += options[++i];
        else if (c == quote)
            quote = QChar(); // a doubled quote opens again at once
    }
    // Flushes what follows the last quoted part. If a quote was left open, `plain` is empty here
    // and the text has already been copied.
    result += QString(plain).replace(words, AutoIncrementKeyword);
    return result;
}

} // namespace veldry::manager::dba
