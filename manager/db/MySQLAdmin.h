#pragma once

#include <QString>

namespace veldry::manager {

// The only ways a value or a name enter a statement. Stateless, any thread.
class MySQLAdmin
{
public:
    // Text ready to stand between single quotes: the client library's mysql_escape_string of the
    // UTF-8 bytes (backslash, quotes, NUL, line feed, carriage return and ^Z escaped).
    static QString dbEscapeString(const QString &value);
    // A name in backquotes, each backquote inside it doubled.
    static QString dbQuoteIdentifier(const QString &name);
    // `database`.`table`
    static QString dbQualifiedName(const QString &database, const QString &table);
};

} // namespace veldry::manager
