#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

// How the console cuts a script into the statements it runs one by one. Pure functions, any thread.
namespace veldry::manager::console {

// The line filter: cuts the script at every line feed (a carriage return stays in its line), drops
// empty lines and comment lines (those beginning with "#" or "--" at column 0; an indented "--"
// stays), and joins the kept lines, each followed by one blank, into one text.
QString filterScriptLines(QStringView script);

// Cuts the joined text at every ";" that lies outside a literal. Literals follow the server's own
// rules: inside '...' and "..." a backslash escapes the next character and a doubled quote stays in
// the literal; `...` is a quoted name. Each statement starts at its first non-blank character and
// keeps any blanks before its ";". Empty statements (";;", a leading ";") are skipped; a last
// statement without ";" is kept; a tail that ends inside a literal is dropped.
QStringList splitStatements(QStringView joined);

// Both steps: the statements a script runs, in order.
QStringList scriptStatements(QStringView script);

// The first word: leading blanks and line breaks stepped over, then the characters up to the next
// blank or line feed. When there are none, the text comes back unchanged.
QString removeSpaces(const QString &text);

// The database a successful "use" statement selects, for statements that begin with "use " (any
// case, one blank) at their very start; nullopt for every other statement. The name is the first
// word after "use ", except that a backquoted name is read whole and unquoted ("use `my db`" gives
// "my db"), the way the server itself reads it and the way dump files write it.
std::optional<QString> useStatementDatabase(const QString &statement);

} // namespace veldry::manager::console
