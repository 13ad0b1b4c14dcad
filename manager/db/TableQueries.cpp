/*
 * Turns table names, filters and key values into the SQL that pages through a table, and picks the
 * key to page by. Two ways of paging share the same where and order helpers: orderedPageQuery
 * skips rows by offset, while keyPageQuery starts from key values. keyColumnsOf supplies the key
 * for the second, and boundsFollowKeyOrder tells whether its values can serve as bounds. Values
 * enter a key condition through valueLiteral.
 */
#include "TableQueries.h"

#include "MySQLAdmin.h"
#include "mysql/MysqlTypes.h"

#include <algorithm>

namespace veldry::manager::db {

namespace {
QString qualified(const QString &database, const QString &table)
{
    return MySQLAdmin::dbQualifiedName(database, table);
}
} // namespace

QString pageQuery(const QString &database, const QString &table, int offset, int pageSize)
{
    return QStringLiteral("select * from ") + qualified(database, table)
           + QStringLiteral(" limit %1,%2").arg(offset).arg(pageSize);
}

QString countQuery(const QString &database, const QString &table)
{
    return QStringLiteral("select count(*) from ") + qualified(database, table);
}

QString describeQuery(const QString &database, const QString &table)
{
    return QStringLiteral("desc ") + qualified(database, table);
}

QString firstRowQuery(const QString &database, const QString &table)
{
    return QStringLiteral("select * from ") + qualified(database, table) + QStringLiteral(" limit 1");
}

QString namedFirstRowQuery(const QString &database, const QString &table, const QStringList &fields)
{
    // `fields` must name at least one column, since an empty select list is not valid SQL.
    QStringList names;
    for (const QString &field : fields)
        names.append(MySQLAdmin::dbQuoteIdentifier(field));
    return QStringLiteral("select ") + names.join(QStringLiteral(", ")) + QStringLiteral(" from ")
        + qualified(database, table) + QStringLiteral(" limit 1");
}

QString showColumnsQuery(const QString &database, const QString &table)
{
    return QStringLiteral("show columns from ") + qualified(database, table);
}

namespace {

QString quoted(const QString &name)
{
    return MySQLAdmin::dbQuoteIdentifier(name);
}

// An empty list gives an empty string, so the result can be appended to a statement
// unconditionally.
QString orderBy(const QList<OrderColumn> &order)
{
    QStringList parts;
    for (const OrderColumn &c : order)
        parts.append(quoted(c.name) + (c.descending ? QStringLiteral(" desc") : QString()));
    return parts.isEmpty() ? QString() : QStringLiteral(" order by ") + parts.join(u", ");
}

// Every column gets the same direction, because the key condition compares the whole key as one
// row.
QList<OrderColumn> keyOrder(const QStringList &key, bool descending)
{
    QList<OrderColumn> order;
    for (const QString &column : key)
        order.append({ column, descending });
    return order;
}

// a > x or (a = x and (b > y)) for the row comparison (a, b) > (x, y); `op` the comparison of
// the last column (">", ">=" or "<"), the earlier ones compare strictly in the same direction.
QString keyCondition(const QList<KeyBound> &bounds, const QString &op, qsizetype i = 0)
{
    // `bounds` must not be empty: the first element is read before any check of the size. Each
    // call handles one column and leaves the rest to the next.
    const KeyBound &b = bounds[i];
    const QString value = valueLiteral(b.bytes, b.bits);
    if (i == bounds.size() - 1)
        return quoted(b.name) + u' ' + op + u' ' + value;
    // Cuts ">=" to ">". For (a, b) from (3, 7) on, the result is a > '3' or (a = '3' and (b >=
    // '7')); with ">=" on a as well, the row (3, 5) would slip in.
    const QString strict = op.left(1);
    return quoted(b.name) + u' ' + strict + u' ' + value + QStringLiteral(" or (")
        + quoted(b.name) + QStringLiteral(" = ") + value + QStringLiteral(" and (")
        + keyCondition(bounds, op, i + 1) + QStringLiteral("))");
}

QString whereClause(const QString &condition, const QString &keyPart)
{
    if (condition.isEmpty() && keyPart.isEmpty())
        return QString();
    if (keyPart.isEmpty())
        return QStringLiteral(" where ") + condition;
    if (condition.isEmpty())
        return QStringLiteral(" where ") + keyPart;
    // Both parts may hold an "or" at their top level, and "and" binds tighter, so each needs its
    // own parentheses.
    return QStringLiteral(" where (") + condition + QStringLiteral(") and (") + keyPart + u')';
}

} // namespace

QString orderedPageQuery(const QString &database, const QString &table, const PageSelection &rows,
                         const QList<OrderColumn> &order, qint64 offset, int pageSize)
{
    // The condition and select list go in as SQL text without quoting; they must be finished
    // before they get here.
    return QStringLiteral("select ") + rows.fields + QStringLiteral(" from ")
        + qualified(database, table) + whereClause(rows.condition, QString()) + orderBy(order)
        + QStringLiteral(" limit %1,%2").arg(offset).arg(pageSize);
}

QString valueLiteral(const QByteArray &bytes, bool bits)
{
    // The first byte is the most significant: bytes 01 02 give 1 * 256 + 2 = 258. Eight bytes fill
    // the 64-bit number; more would shift the leading ones out, so longer values are written as
    // text or hex.
    if (bits && bytes.size() <= 8) {
        quint64 number = 0;
        for (const char byte : bytes)
            number = (number << 8) | static_cast<unsigned char>(byte);
        return QString::number(number);
    }
    // Decoding replaces invalid UTF-8, so only valid text encodes back to the same bytes. A lone
    // byte FF comes back as EF BF BD, differs, and is written as X'FF'.
    const QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() == bytes)
        return u'\'' + MySQLAdmin::dbEscapeString(text) + u'\'';
    return QStringLiteral("X'") + QString::fromLatin1(bytes.toHex().toUpper()) + u'\'';
}

QString keyPageQuery(const QString &database, const QString &table, const PageSelection &rows,
                     const QStringList &key, KeySeek seek, const QList<KeyBound> &bounds,
                     int pageSize)
{
    QString keyPart;
    switch (seek) {
    case KeySeek::After:
        keyPart = keyCondition(bounds, QStringLiteral(">"));
        break;
    case KeySeek::From:
        keyPart = keyCondition(bounds, QStringLiteral(">="));
        break;
    case KeySeek::Before:
        keyPart = keyCondition(bounds, QStringLiteral("<"));
        break;
    // These start at an end of the key, so `bounds` is not read and may be empty.
    case KeySeek::First:
    case KeySeek::Last:
        break;
    }
    // The limit keeps the rows read first, so the page before a bound has to be read backwards
    // from it. Ascending order would give the table's first rows instead.
    const bool downwards = seek == KeySeek::Before || seek == KeySeek::Last;
    const QString select = QStringLiteral("select ") + rows.fields + QStringLiteral(" from ")
        + qualified(database, table) + whereClause(rows.condition, keyPart)
        + orderBy(keyOrder(key, downwards)) + QStringLiteral(" limit %1").arg(pageSize);
    // With key 41 and size 3, Before reads 40, 39, 38 and the outer select returns 38, 39, 40.
    // That outer order sees only the inner select list, so `rows.fields` must include the key
    // columns.
    if (!downwards)
        return select;
    // Read downwards from the bound through the index, then put the few rows back in key order.
    return QStringLiteral("select * from (") + select + QStringLiteral(") as page")
        + orderBy(keyOrder(key, false));
}

QString conditionCountQuery(const QString &database, const QString &table,
                            const QString &condition)
{
    return countQuery(database, table) + whereClause(condition, QString());
}

QString estimatedRowsQuery(const QString &database, const QString &table)
{
    return QStringLiteral("select table_rows from information_schema.tables where table_schema='")
        + MySQLAdmin::dbEscapeString(database) + QStringLiteral("' and table_name='")
        + MySQLAdmin::dbEscapeString(table) + u'\'';
}

QString showIndexQuery(const QString &database, const QString &table)
{
    return QStringLiteral("show index from ") + qualified(database, table);
}

QStringList keyColumnsOf(const QList<IndexColumn> &index)
{
    // One unique index, gathered from its rows in `index`, which holds one entry per column.
    struct Candidate
    {
        QString name;
        // Place in the index first, then column name, so that sorting the pairs restores the index
        // order.
        QList<std::pair<int, QString>> columns;
        // Set as soon as one column has the property, which then counts for the whole index.
        bool nullable = false;
        bool prefix = false;
    };
    QList<Candidate> candidates;
    for (const IndexColumn &c : index) {
        if (c.nonUnique)
            continue;
        auto it = std::find_if(candidates.begin(), candidates.end(),
                               [&](const Candidate &k) { return k.name == c.keyName; });
        // Candidates keep the order in which their names first appear, which decides between
        // equals below. Appending may move the elements, so the iterator is taken again.
        if (it == candidates.end()) {
            candidates.append({ c.keyName, {}, false, false });
            it = candidates.end() - 1;
        }
        it->columns.append({ c.seqInIndex, c.column });
        it->nullable = it->nullable || c.nullable;
        it->prefix = it->prefix || c.prefix;
    }
    // Takes a copy, as sorting changes the candidate: (2, b), (1, a) becomes a, b.
    const auto columnsOf = [](Candidate k) {
        std::sort(k.columns.begin(), k.columns.end());
        QStringList names;
        for (const auto &column : k.columns)
            names.append(column.second);
        return names;
    };
    // The primary key wins wherever it stands in the list, so it is looked for before the others
    // are weighed.
    for (const Candidate &k : candidates) {
        if (k.name == QLatin1String("PRIMARY"))
            return columnsOf(k);
    }
    // A unique index that may hold NULL lets several rows share one NULL: it names no row.
    for (const bool prefixAllowed : { false, true }) {
        // The first pass skips prefix indexes, the second admits them. A whole-column index listed
        // second therefore beats a prefix index listed first, while a nullable one fails both
        // passes.
        for (const Candidate &k : candidates) {
            if (!k.nullable && (prefixAllowed || !k.prefix))
                return columnsOf(k);
        }
    }
    // Without a usable key the caller gets an empty list and cannot build a key page from it.
    return {};
}

bool boundsFollowKeyOrder(int type, unsigned int flags)
{
    // ENUM and SET are tested by flag because the server reports such result columns with a string
    // type.
    return type != mysql::FieldType::Float && type != mysql::FieldType::Double
        && !(flags & (mysql::FieldFlag::Enum | mysql::FieldFlag::Set));
}

QString rangeText(int offset, int pageSize)
{
    // Widened before adding, since an offset near the int maximum plus the page size would
    // overflow. Offset 200 with size 100 gives "200-300".
    return QStringLiteral("%1-%2").arg(offset).arg(qint64(offset) + pageSize);
}

} // namespace veldry::manager::db
