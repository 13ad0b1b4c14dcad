/*
 * Turns a row of the grid into SQL that names it in the table. rowAddressing() matches the page's
 * columns with the field definitions and yields the key columns or a reason to refuse;
 * keyValuesOfRow() takes the raw bytes of those columns, rowCondition() makes a condition of them,
 * and the statement builders put it behind an update, delete or count. The functions here keep no
 * state and only build text, which the caller runs.
 */
#include "RecordStatements.h"

#include "db/FieldGrid.h"

#include "db/MySQLAdmin.h"

#include <QHash>

namespace veldry::manager::navigator {

using namespace db; // the field grids, table reads and statements of the database layer

namespace {
QString quotedValue(const QString &value)
{
    return u'\'' + MySQLAdmin::dbEscapeString(value) + u'\'';
}
} // namespace

// The parts are joined with "and", so each field of a compound key must match. An empty list gives
// an empty condition, which must not reach the statement builders.
QString rowCondition(const QList<KeyValue> &keyValues)
{
    QString condition;
    for (const auto &[name, bytes, bits] : keyValues) {
        if (!condition.isEmpty())
            condition += QStringLiteral("and ");
        condition += MySQLAdmin::dbQuoteIdentifier(name) + u'=';
        // A BIT key is compared as a number built from its bytes, highest first: 01 02 gives
        // 0x0102, so 258. Eight bytes fill the quint64; a longer value is written as text or hex
        // below.
        if (bits && bytes.size() <= 8) {
            quint64 number = 0;
            // Where char is signed, a byte such as 0x80 would without the cast be sign-extended
            // over the bytes already gathered.
            for (const char byte : bytes)
                number = (number << 8) | static_cast<unsigned char>(byte);
            condition += QString::number(number) + u' ';
            continue;
        }
        const QString text = QString::fromUtf8(bytes);
        // Bytes are written as text only if they survive the trip through UTF-8 unchanged. A lone
        // FF would come back as a replacement character and name another value, so it becomes
        // X'FF'.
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
    if (definitions.columnCount() <= DefName)
        return false;
    for (int i = 0; i < definitions.rowCount(); ++i) {
        if (definitions.value(DefPrimaryKey, i) == QLatin1String("1"))
            return true;
    }
    return false;
}

RowAddressing rowAddressing(const ResultGrid &definitions, const RowPage &page)
{
    RowAddressing addressing;
    if (!hasKeyField(definitions))
        return addressing;
    const auto &fields = page.fields();
    addressing.status = RowAddressing::Status::FieldsChanged;
    // Each column of the page is the definition of its name, wherever either stands: the
    // definitions also list the columns a "select *" leaves out (invisible ones), so by position
    // a column would be taken for the field before it. Names compare without case, as the
    // server's column names do.
    const int rows = definitions.rowCount();
    const bool hasInvisible = definitions.columnCount() > DefInvisible;
    QHash<QString, int> rowOfName;
    // Filled from the last definition to the first, so when two names fold to the same text the
    // first one stays.
    for (int i = rows - 1; i >= 0; --i)
        rowOfName.insert(definitions.value(DefName, i).toCaseFolded(), i);
    // Maps each definition to its page column, -1 for none: definitions a, b, c and a page showing
    // a and c give 0, -1, 1.
    QList<int> columnOfRow(rows, -1);
    for (int c = 0; c < int(fields.size()); ++c) {
        const mysql::Field &f = fields[size_t(c)];
        const auto it = rowOfName.constFind(QString::fromUtf8(f.name).toCaseFolded());
        // A column of unknown name, or a second one of the same name, ends the match with
        // FieldsChanged, set in advance above for these returns.
        if (it == rowOfName.cend() || columnOfRow[*it] >= 0)
            return addressing;
        const bool key = f.flags & mysql::FieldFlag::PrimaryKey;
        if (key != (definitions.value(DefPrimaryKey, *it) == QLatin1String("1")))
            return addressing;
        columnOfRow[*it] = c;
    }
    QList<int> keys;
    for (int i = 0; i < rows; ++i) {
        const bool key = definitions.value(DefPrimaryKey, i) == QLatin1String("1");
        if (columnOfRow[i] >= 0) {
            if (key)
                keys.append(columnOfRow[i]);
            continue;
        }
        // A definition without a column of the page: only an invisible column may be missing,
        // and the rows cannot be named without a key field's values.
        if (!hasInvisible || definitions.value(DefInvisible, i) != QLatin1String("INVISIBLE"))
            return addressing;
        if (key) {
            addressing.status = RowAddressing::Status::KeyNotShown;
            addressing.field = definitions.value(DefName, i);
            return addressing;
        }
    }
    for (const int k : keys) {
        if (fields[size_t(k)].type == mysql::FieldType::Float) {
            addressing.status = RowAddressing::Status::InexactKey;
            addressing.field = QString::fromUtf8(fields[size_t(k)].name);
            return addressing;
        }
    }
    addressing.status = RowAddressing::Status::Ok;
    addressing.keyColumns = keys;
    return addressing;
}

// An empty keyColumns gives an empty list, not nullopt, so callers test for both before they build
// a condition.
std::optional<QList<KeyValue>>
keyValuesOfRow(const RowPage &page, const QList<int> &keyColumns, int row)
{
    if (row < 0 || row >= page.rowCount())
        return std::nullopt;
    QList<KeyValue> keys;
    for (const int k : keyColumns) {
        if (k < 0 || k >= page.columnCount())
            return std::nullopt;
        const mysql::Field &f = page.fields()[size_t(k)];
        keys.append(
            { QString::fromUtf8(f.name), page.bytes(k, row), f.type == mysql::FieldType::Bit });
    }
    return keys;
}

// Given the same condition as a change, it counts the rows that change would reach.
QString countRowsStatement(const QString &database, const QString &table, const QString &condition)
{
    return QStringLiteral("select count(*) from ") + MySQLAdmin::dbQualifiedName(database, table)
        + QStringLiteral(" where ") + condition;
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

// Without values this gives "() values ()", which MySQL takes as a row of defaults.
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
