#pragma once

#include <QString>
#include <optional>

// What information_schema says about a column, read as the DBA panel keeps it through a change.
// Pure functions; any thread.
namespace veldry::manager::db {

// What a change of a column must state again to keep it, and no column sheet shows: the character
// set and collation of a text column, INVISIBLE, a column-level CHECK constraint (its clause names
// the column), and whether the column is generated (which a change cannot rebuild).
struct KeptAttributes
{
    QString characterSet;
    QString collation;
    bool invisible = false;
    QString checkClause;
    bool generated = false;
    bool operator==(const KeptAttributes &) const = default;
};

// A column's default as the panel writes it back: a value (sent quoted and escaped) or an
// expression (sent as SQL); no default at all when `text` is empty.
struct ColumnDefault
{
    QString text;
    bool expression = false;
    bool operator==(const ColumnDefault &) const = default;
};

// The default of a column from its row of information_schema.COLUMNS: COLUMN_DEFAULT (nullopt for
// SQL NULL), EXTRA and COLUMN_TYPE. With `quotedLiterals` the server writes literal defaults there
// in quotes and expressions bare (MariaDB from 10.2.7 on); elsewhere an expression is a default
// EXTRA calls DEFAULT_GENERATED, or the current time of a temporal column. A default NULL is no
// default; an empty text, which a sheet cannot tell from none, comes back as the expression ''.
ColumnDefault columnDefaultFrom(const std::optional<QString> &columnDefault,
                                const QString &extra,
                                const QString &type,
                                bool quotedLiterals);
// The current time, which every server takes as a default without parentheses (older ones take
// no other expression at all): "current_timestamp", "now()", "localtime(3)" ...
bool isCurrentTime(const QString &expression);
// Whether a server of this version() text quotes literal defaults in information_schema.
bool serverQuotesLiteralDefaults(const QString &versionText);
// Whether the EXTRA of information_schema.COLUMNS marks a generated column (VIRTUAL, STORED,
// PERSISTENT; not MySQL's DEFAULT_GENERATED) or an INVISIBLE one.
bool isGeneratedExtra(const QString &extra);
bool isInvisibleExtra(const QString &extra);

// The attributes of a column that its field definitions do not show, as column-definition
// syntax: "on update ..." from information_schema's EXTRA, and the comment.
QString keptColumnOptions(const QString &extra, const QString &comment);

// Whether a server of this version() text knows "rename column" (MariaDB 10.5.2, MySQL 8.0).
bool serverHasRenameColumn(const QString &versionText);

} // namespace veldry::manager::db
