/*
 * Builds the SQL text of the structural commands as plain strings and never runs it. An option
 * title becomes an IndexKind first, and createIndexStatement turns that kind into the keyword in
 * front of `index`. The functions share no state.
 */
#include "StructureStatements.h"

#include "db/MySQLAdmin.h"

namespace veldry::manager::navigator {

IndexKind indexKindForOption(const QString &optionTitle)
{
    if (optionTitle == QLatin1String("Unique"))
        return IndexKind::Unique;
    if (optionTitle == QLatin1String("Fulltext"))
        return IndexKind::Fulltext;
    // Titles are compared exactly, case included, so "unique" also ends here and gives a plain
    // index, not an error.
    return IndexKind::Plain;
}

QString createIndexStatement(const QString &database,
                             const QString &table,
                             const QString &indexName,
                             IndexKind kind,
                             const QStringList &fields)
{
    // The order of `fields` becomes the column order of the index; an empty list would leave `()`,
    // which the server refuses.
    QStringList names;
    for (const QString &field : fields)
        names.append(MySQLAdmin::dbQuoteIdentifier(field));
    // The kind text brings its own trailing space, so a plain index reads `create index` with a
    // single one.
    QString kindText;
    if (kind == IndexKind::Unique)
        kindText = QStringLiteral("unique ");
    else if (kind == IndexKind::Fulltext)
        kindText = QStringLiteral("fulltext ");
    return QStringLiteral("create ") + kindText + QStringLiteral("index ")
        + MySQLAdmin::dbQuoteIdentifier(indexName) + QStringLiteral(" on ")
        + MySQLAdmin::dbQualifiedName(database, table) + QStringLiteral(" (")
        + names.join(QStringLiteral(", ")) + u')';
}

QString dropTableStatement(const QString &database, const QString &table)
{
    return QStringLiteral("drop table ") + MySQLAdmin::dbQualifiedName(database, table);
}

QString dropDatabaseStatement(const QString &database)
{
    return QStringLiteral("drop database ") + MySQLAdmin::dbQuoteIdentifier(database);
}

} // namespace veldry::manager::navigator
