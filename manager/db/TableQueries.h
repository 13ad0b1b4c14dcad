#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace veldry::manager::db {

// The statements that read a table's rows and fields. Names pass through dbQuoteIdentifier; nothing here
// touches a server. Any thread.

// "select * from `db`.`table` limit offset,size": one page of rows.
QString pageQuery(const QString &database, const QString &table, int offset, int pageSize);
// "select count(*) from `db`.`table`"
QString countQuery(const QString &database, const QString &table);
// "desc `db`.`table`": the field names in their first column.
QString describeQuery(const QString &database, const QString &table);
// "select * from `db`.`table` limit 1": read only for its field descriptions.
QString firstRowQuery(const QString &database, const QString &table);
// "select `a`, `b` from `db`.`table` limit 1": the field descriptions of columns a "select *"
// leaves out (invisible ones), which a select naming them includes.
QString namedFirstRowQuery(const QString &database, const QString &table, const QStringList &fields);
// "show columns from `db`.`table`"
QString showColumnsQuery(const QString &database, const QString &table);

// What a page query reads besides its place in the table: the select list ("*" or quoted names),
// a condition (empty: every row) and the order ("" or "order by ..."). Built by the navigator
// from its filter and sort; the key forms below add their own key condition and order.
struct PageSelection
{
    QString fields = QStringLiteral("*");
    QString condition;
};

// A column of an ordering, and whether the server orders it downwards.
struct OrderColumn
{
    QString name;
    bool descending = false;
};

// "select <fields> from `db`.`t`[ where <condition>] order by `c`, `k1`, ... limit offset,size":
// a page of rows in an order of the user's choosing. `order` ends in the table's key columns so
// that rows the sort column ties on keep one order from page to page.
QString orderedPageQuery(const QString &database, const QString &table, const PageSelection &rows,
                         const QList<OrderColumn> &order, qint64 offset, int pageSize);

// Where a page read by key starts, for a table whose key (primary, or unique with every column
// not null) orders its rows.
enum class KeySeek {
    First, // the first rows in key order
    After, // the rows after the given key values
    From, // the rows from the given key values on (the same page read again)
    Before, // the rows before the given key values (the page before)
    Last, // the last rows in key order
};

// A key column and its value as the server sent it, for the key condition of a page.
struct KeyBound
{
    QString name;
    QByteArray bytes;
    bool bits = false; // a BIT column, whose bytes are a number
};

// A value in a statement as the server sent it: 'text' escaped, X'...' for bytes that are not
// UTF-8, the number for a BIT value.
QString valueLiteral(const QByteArray &bytes, bool bits);

// "select * from `db`.`t` where `k` > '41' order by `k` limit size" and its kin: a page found
// through the key's index, whose cost does not grow with its place in the table as an offset's
// does. `key` names the key's columns in key order; `bounds` gives their values (After, From,
// Before), compared as a row ((a, b) > (x, y), written out as
// a > x or (a = x and b > y) so that the index's range serves it). Before and Last read downwards and give the rows
// back in key order.
QString keyPageQuery(const QString &database, const QString &table, const PageSelection &rows,
                     const QStringList &key, KeySeek seek, const QList<KeyBound> &bounds,
                     int pageSize);

// "select count(*) from `db`.`t` where <condition>": the rows a filter lets through.
QString conditionCountQuery(const QString &database, const QString &table,
                            const QString &condition);

// "select table_rows from information_schema.tables where ...": the server's estimate of the
// number of rows, read before choosing how to page.
QString estimatedRowsQuery(const QString &database, const QString &table);
// "show index from `db`.`t`": the keys, of which keyColumnsOf() chooses the one to page by.
QString showIndexQuery(const QString &database, const QString &table);

// One row of "show index from": the index name, whether it allows duplicates, the column's
// place in it, its name, whether it may hold NULL ("YES") and the prefix length (empty: whole).
struct IndexColumn
{
    QString keyName;
    bool nonUnique = true;
    int seqInIndex = 0;
    QString column;
    bool nullable = false;
    bool prefix = false;
};

// The key rows are ordered and found by: the primary key, else the first unique index whose
// columns all refuse NULL (whole columns preferred over prefixes); empty when there is none.
QStringList keyColumnsOf(const QList<IndexColumn> &index);

// Whether a key column's values, written back as literals (valueLiteral), compare with the
// column as the column orders its rows: not so for FLOAT and DOUBLE (their text is rounded) nor
// ENUM and SET (ordered by their members' places, compared with a text as text). A key with such
// a column cannot be paged from a bound; it is paged by offset over its order. `type` and `flags`
// are a result field's (mysql::Field).
bool boundsFollowKeyOrder(int type, unsigned int flags);

// The range text of a page: "start-start+size", whether or not the page is full.
QString rangeText(int offset, int pageSize);

} // namespace veldry::manager::db
