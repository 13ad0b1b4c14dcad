#pragma once

#include "RowPage.h"

#include "shell/ResultGrid.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace veldry::manager::navigator {

// Statements that change rows of the table shown in the result grid. Rows are identified by the
// values of the fields the field-definitions grid marks as primary-key members. Names pass
// through dbQuoteIdentifier, values through dbEscapeString. No server involved; any thread.

// A field name and a value, in statement order.
using NamedValue = std::pair<QString, QString>;

// A key field and its value as the bytes the server sent: the row condition must match exactly
// those bytes, which for binary keys are often not text at all.
struct KeyValue
{
    QString name;
    QByteArray bytes;
    friend bool operator==(const KeyValue &, const KeyValue &) = default;
};

// "`a`='1' and `b`='x' ": every pair written as name='value' followed by a blank, joined by
// "and ". A value whose bytes do not survive the way through text (not valid UTF-8) is written as
// a hexadecimal literal instead, name=X'00FF' , which the server compares byte by byte.
// Empty for no pairs.
QString rowCondition(const QList<KeyValue> &keyValues);

// The key fields of a field-definitions grid (column 0 "1", name in column 1) with the values of
// grid row `row` of `page`, whose column i belongs to definition i. nullopt when a key field has
// no column in the page (the page does not follow the definitions) or `row` is out of range.
std::optional<QList<KeyValue>>
keyValuesOfRow(const ResultGrid &definitions, const RowPage &page, int row);
// True when the definitions mark at least one key field.
bool hasKeyField(const ResultGrid &definitions);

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
