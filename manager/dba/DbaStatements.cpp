#include "DbaStatements.h"

#include "shell/MySQLAdmin.h"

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

// " not null", the default clause and the options, as both column sheets append them.
QString attributes(const ColumnDefinition &column, bool optionsAsKeyword)
{
    QString s;
    if (column.notNull)
        s += QStringLiteral(" not null");
    if (!column.defaultValue.isEmpty())
        s += QStringLiteral(" default '") + MySQLAdmin::dbEscapeString(column.defaultValue) + u'\'';
    if (!column.options.isEmpty()) {
        s += u' ';
        s += optionsAsKeyword && column.options == AutoIncrementText ? AutoIncrementKeyword
                                                                     : column.options;
    }
    return s;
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
        + attributes(column, false);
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
        + u' ' + column.type + attributes(column, true);
}

QString renameColumnByChangeStatement(const QString &database,
                                      const QString &table,
                                      const FieldDefinition &field,
                                      const QString &newName)
{
    QString s = QStringLiteral("alter table ") + qualified(database, table)
        + QStringLiteral(" change column ") + quoted(field.name) + u' ' + quoted(newName) + u' '
        + field.type;
    if (field.null == QLatin1String("NOT NULL"))
        s += QStringLiteral(" not null");
    if (!field.defaultValue.isEmpty())
        s += QStringLiteral(" default '") + MySQLAdmin::dbEscapeString(field.defaultValue) + u'\'';
    s += u' ';
    if (field.autoIncrement == AutoIncrementText)
        s += AutoIncrementKeyword;
    return s;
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

bool serverHasRenameColumn(const QString &versionText)
{
    // Replication-aware clients may see MariaDB's version behind a "5.5.5-" prefix.
    QString text = versionText;
    if (text.startsWith(QLatin1String("5.5.5-")))
        text = text.mid(6);
    static const QRegularExpression number(QStringLiteral("^(\\d+)\\.(\\d+)\\.(\\d+)"));
    const auto match = number.match(text);
    if (!match.hasMatch())
        return false;
    const int major = match.captured(1).toInt();
    const int minor = match.captured(2).toInt();
    const int patch = match.captured(3).toInt();
    const auto atLeast = [&](int a, int b, int c) {
        return std::tie(major, minor, patch) >= std::tie(a, b, c);
    };
    if (text.contains(QLatin1String("MariaDB"), Qt::CaseInsensitive))
        return atLeast(10, 5, 2);
    return atLeast(8, 0, 0);
}

} // namespace veldry::manager::dba
