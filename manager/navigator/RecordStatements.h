#pragma once

#include "grid/RowPage.h"
#include "db/ResultGrid.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace veldry::manager::navigator {

using grid::RowPage;

// Statements that change rows of the table shown in the result grid. Rows are identified by the
// values of the fields the field-definitions grid marks as primary-key members. Names pass
// through dbQuoteIdentifier, values through dbEscapeString. No server involved; any thread.

// A field name and a value, in statement order.
using NamedValue = std::pair<QString, QString>;

// A key field and its value as the bytes the server sent: the row condition must match exactly
// those bytes, which for binary keys are often not text at all. `bits`: the field is a BIT field,
// whose bytes are a number.
struct KeyValue
{
    QString name;
    QByteArray bytes;
    bool bits = false;
    friend bool operator==(const KeyValue &, const KeyValue &) = default;
};

// "`a`='1' and `b`='x' ": every pair written as name='value' followed by a blank, joined by
// "and ". A value whose bytes do not survive the way through text (not valid UTF-8) is written as
// a hexadecimal literal instead, name=X'00FF' , which the server compares byte by byte. A BIT
// value is written as its number, name=65 : the server reads a text or a hexadecimal literal
// beside a BIT field as a number of its own (X'41' and 'A' do not name the bit value 65, and 'A'
// may name the value 0). Empty for no pairs.
QString rowCondition(const QList<KeyValue> &keyValues);

// How the rows of a page can be addressed by their key values.
struct RowAddressing
{
    enum class Status {
        Ok,
        NoKey, // the definitions mark no key field
        // The page's fields are not those of the definitions (the table was altered after they
        // were read): neither the key nor its columns can be trusted.
        FieldsChanged,
        // A key field whose values are shown rounded (FLOAT prints six significant digits), so
        // a shown value may name another row or none.
        InexactKey,
        // A key field the page has no column for (an invisible column, which "select *" leaves
        // out): the rows' key values are not known.
        KeyNotShown,
    };
    Status status = Status::NoKey;
    QList<int> keyColumns; // Ok: the page's columns of the key fields, in field order
    QString field; // InexactKey, KeyNotShown: the field
};

// The key of `page` as its own result marks it (the fields' primary-key flag), checked against the
// field-definitions grid (column 0 "1", name in column 1, "INVISIBLE" in DefInvisible): each
// column of the page is the definition of the same name (never the one at its position), with
// the same key flag; a definition without a column of the page must be an invisible column.
RowAddressing rowAddressing(const ResultGrid &definitions, const RowPage &page);
// The key values of grid row `row` for the columns rowAddressing() found; nullopt when `row` is
// out of range.
std::optional<QList<KeyValue>>
keyValuesOfRow(const RowPage &page, const QList<int> &keyColumns, int row);
// True when the definitions mark at least one key field.
bool hasKeyField(const ResultGrid &definitions);

// "select count(*) from `db`.`t` where <condition>": the rows a change with that condition meets.
QString countRowsStatement(const QString &database, const QString &table, const QString &condition);
// "update `db`.`t` set `column`='value' where <condition>"
QString updateStatement(const QString &database,
                        const QString &table,
                        const QString &column,
                        const QString &value,
                        const QString &condition);
// "insert into `db`.`t` (`a`, `b`) values ('1', '2')"
QString
insertStatement(const QString &database, const QString &table, const QList<NamedValue> &values);
// "delete from `db`.`t` where <condition>". The keyword stays even for an empty condition, so
// the server refuses the statement instead of emptying the table.
QString deleteStatement(const QString &database, const QString &table, const QString &condition);

} // namespace veldry::manager::navigator
