/*
 * Turns the rows of the column grid into the text of one "create table" statement, and supplies
 * the items its pop-ups offer. A row holds its data type as a position in typeList(), so the items
 * shown and the statement built must use the same expert flag. The NULL and option cells are
 * positions too, matched to the item lists by order alone. Each column is written as name, type
 * word, length, unsigned, null rule, option and default, in that order.
 */
#include "CreateTableStatement.h"

#include "db/MySQLAdmin.h"

namespace veldry::manager::create {

namespace {

// "unsigned" is a flag and not part of the word because SQL wants it after the length:
// "integer(10) unsigned", not "integer unsigned(10)".
ColumnType type(const char *item, const char *word, bool lengthPart, bool addsUnsigned = false)
{
    return { QString::fromLatin1(item), QString::fromLatin1(word), lengthPart, addsUnsigned };
}

} // namespace

const QList<ColumnType> &typeList(bool expert)
{
    // Both lists are built once, on the first call, and the returned reference stays valid until
    // the program ends. The order of the entries gives a stored type index its meaning, so
    // inserting or moving one changes what that index names.
    static const QList<ColumnType> expertList = {
        type("TINYINT", "tinyint", true),
        type("TINYINT UNSIGNED", "tinyint", true, true),
        type("SMALLINT", "smallint", true),
        type("SMALLINT UNSIGNED", "smallint", true, true),
        type("MEDIUMINT", "mediumint", true),
        type("MEDIUMINT UNSIGNED", "mediumint", true, true),
        type("INTEGER", "integer", true),
        type("INTEGER UNSIGNED", "integer", true, true),
        type("BIGINT", "bigint", true),
        type("BIGINT UNSIGNED", "bigint", true, true),
        type("FLOAT", "float", true),
        type("DOUBLE", "double", true),
        type("DECIMAL", "decimal", true),
        type("DATE", "date", false),
        type("DATETIME", "datetime", false),
        type("TIMESTAMP", "timestamp", true),
        type("TIME", "time", false),
        // The display width is part of the type here, not taken from the Length cell. Servers
        // that dropped the two-digit year refuse year(2) with their own message.
        type("YEAR2", "year(2)", false),
        type("YEAR4", "year(4)", false),
        type("CHAR", "char", true),
        type("VARCHAR", "varchar", true),
        type("TINYTEXT", "tinytext", false),
        type("TEXT", "text", false),
        type("MEDIUMTEXT", "mediumtext", false),
        type("LONGTEXT", "longtext", false),
        type("ENUM", "enum", true),
        type("SET", "set", true),
    };
    static const QList<ColumnType> basicList = {
        type("CHAR", "char", true),           type("VARCHAR", "varchar", true),
        type("INTEGER", "integer", true),     type("DECIMAL", "decimal", true),
        type("TEXT", "text", false),          type("DATE", "date", false),
        type("TIMESTAMP", "timestamp", true),
    };
    return expert ? expertList : basicList;
}

QStringList typeItems(bool expert)
{
    QStringList items;
    for (const ColumnType &t : typeList(expert))
        items.append(t.item);
    return items;
}

QStringList nullItems()
{
    // The position is the value kept in ColumnDesign::notNull: createTableStatement() tests for 1,
    // "NOT NULL".
    return { QStringLiteral("NULL"), QStringLiteral("NOT NULL") };
}

QStringList optionItems()
{
    // These positions are the case numbers of the switch in createTableStatement(); reorder both
    // together.
    return { QStringLiteral("NONE"), QStringLiteral("Primary Key"),
             QStringLiteral("Auto Increment"), QStringLiteral("Primary Key + Auto Increment") };
}

std::optional<QString> createTableStatement(const QString &database,
                                            const QString &table,
                                            const QList<ColumnDesign> &columns,
                                            bool expert)
{
    const QList<ColumnType> &types = typeList(expert);
    QString sql = QStringLiteral("create table ") + MySQLAdmin::dbQuoteIdentifier(database) + u'.'
        + MySQLAdmin::dbQuoteIdentifier(table) + QStringLiteral(" (");
    for (qsizetype k = 0; k < columns.size(); ++k) {
        const ColumnDesign &c = columns.at(k);
        // Catches a missing choice such as -1 and an index beyond the list: 26 is SET in the
        // expert list, but the basic list ends at 6. Indexes 0 to 6 fit both lists, so this check
        // alone cannot notice a changed mode; the caller compares it.
        if (c.type < 0 || c.type >= types.size())
            return std::nullopt;
        const ColumnType &t = types.at(c.type);
        sql += MySQLAdmin::dbQuoteIdentifier(c.name) + u' ' + t.word;
        // A row "id" of type INTEGER UNSIGNED with length 10, NOT NULL and option 3 becomes "`id`
        // integer(10) unsigned not null auto_increment primary key ". A length typed for a type
        // without a length part, such as DATE, is ignored.
        if (t.lengthPart && !c.length.isEmpty())
            sql += u'(' + c.length + QStringLiteral(") ");
        else
            sql += u' ';
        if (t.addsUnsigned)
            sql += QStringLiteral("unsigned ");
        if (c.notNull == 1)
            sql += QStringLiteral("not null ");
        // Only a timestamp needs its NULL said outright: where explicit_defaults_for_timestamp
        // is off (older servers' default) an unqualified one becomes NOT NULL with an automatic
        // default. Every other type is nullable unless told otherwise. A key or auto_increment
        // column is NOT NULL on every server, and some refuse "null" there, so it gets nothing.
        else if (c.options == 0 && t.word == QLatin1String("timestamp"))
            sql += QStringLiteral("null ");
        switch (c.options) {
        case 1:
            sql += QStringLiteral("primary key ");
            break;
        case 2:
            sql += QStringLiteral("auto_increment ");
            break;
        case 3:
            sql += QStringLiteral("auto_increment primary key ");
            break;
        default:
            break;
        }
        // The value is written as a quoted string whatever the column type, so 0 becomes default
        // '0'. An empty cell means no default clause and so cannot ask for an empty string.
        if (!c.defaultValue.isEmpty())
            sql += QStringLiteral("default '") + MySQLAdmin::dbEscapeString(c.defaultValue) + u'\'';
        if (k != columns.size() - 1)
            sql += QStringLiteral(", ");
    }
    return sql + QStringLiteral(" )");
}

} // namespace veldry::manager::create
