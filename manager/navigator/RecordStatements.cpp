#include "RecordStatements.h"

#include "shell/MySQLAdmin.h"

namespace veldry::manager::navigator {

namespace {
QString quotedValue(const QString &value)
{
    return u'\'' + MySQLAdmin::dbEscapeString(value) + u'\'';
}
} // namespace

QString rowCondition(const QList<KeyValue> &keyValues)
{
    QString condition;
    for (const auto &[name, bytes] : keyValues) {
        if (!condition.isEmpty())
            condition += QStringLiteral("and ");
        condition += MySQLAdmin::dbQuoteIdentifier(name) + u'=';
        const QString text = QString::fromUtf8(bytes);
        if (text.toUtf8() == bytes)
            condition += u'\'' + MySQLAdmin::dbEscapeString(text) + QStringLiteral("' ");
        else
            condition += QStringLiteral("X'") + QString::fromLatin1(bytes.toHex().toUpper())
                + QStringLiteral("' ");
    }
    return condition;
}

bool hasKeyField(const ResultGrid &definitions)
{
    if (definitions.columnCount() < 2)
        return false;
    for (int i = 0; i < definitions.rowCount(); ++i) {
        if (definitions.value(0, i) == QLatin1String("1"))
            return true;
    }
    return false;
}

std::optional<QList<KeyValue>>
keyValuesOfRow(const ResultGrid &definitions, const RowPage &page, int row)
{
    if (row < 0 || row >= page.rowCount() || definitions.columnCount() < 2)
        return std::nullopt;
    QList<KeyValue> keys;
    for (int i = 0; i < definitions.rowCount(); ++i) {
        if (definitions.value(0, i) != QLatin1String("1"))
            continue;
        if (i >= page.columnCount())
            return std::nullopt;
        keys.append({ definitions.value(1, i), page.bytes(i, row) });
    }
    return keys;
}

QString updateStatement(const QString &database,
                        const QString &table,
                        const QString &column,
                        const QString &value,
                        const QString &condition)
{
    return QStringLiteral("update ") + MySQLAdmin::dbQualifiedName(database, table)
        + QStringLiteral(" set ") + MySQLAdmin::dbQuoteIdentifier(column) + u'='
        + quotedValue(value) + QStringLiteral(" where ") + condition;
}

QString
insertStatement(const QString &database, const QString &table, const QList<NamedValue> &values)
{
    QStringList names;
    QStringList literals;
    for (const auto &[name, value] : values) {
        names.append(MySQLAdmin::dbQuoteIdentifier(name));
        literals.append(quotedValue(value));
    }
    return QStringLiteral("insert into ") + MySQLAdmin::dbQualifiedName(database, table)
        + QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QStringLiteral(") values (")
        + literals.join(QStringLiteral(", ")) + u')';
}

QString deleteStatement(const QString &database, const QString &table, const QString &condition)
{
    return QStringLiteral("delete from ") + MySQLAdmin::dbQualifiedName(database, table)
        + QStringLiteral(" where ") + condition;
}

} // namespace veldry::manager::navigator
