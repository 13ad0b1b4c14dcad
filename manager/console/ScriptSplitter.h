#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

// How the console cuts a script into the statements it runs one by one. Pure functions, any thread.
namespace veldry::manager::console {

// How backslashes read inside '...' and "...": as escapes (the server's default), or as ordinary
// characters (a session whose sql_mode holds NO_BACKSLASH_ESCAPES).
enum class Backslashes { Escape, Plain };

// Where a reading stands in a script: what the lexer carries from one statement to the next.
struct ReadPoint
{
    qsizetype position = 0; // in the script
    int line = 1; // of `position`, from 1
    QString delimiter = QStringLiteral(";");
};

// A script read as the server's lexer reads it (see scriptStatements).
struct ScriptReading
{
    QStringList statements;
    // Where the reading stands after each statement's terminator: the rest of the script, read
    // again from there (in another backslash mode), goes on as this reading would have.
    QList<ReadPoint> after;
    // The line (from 1) of the quote or backquote the script ends inside, 0 when it ends outside
    // every literal and quoted name. Such a script has lost its end: it is not to be run.
    int unclosedQuoteLine = 0;
    // Whether a backslash stands inside a '...' or "..." literal, so the reading depends on the
    // session's NO_BACKSLASH_ESCAPES.
    bool backslashInLiteral = false;
};

// The statements a script runs, in order. The script is read line by line the way the server's own
// lexer reads it, but cut wherever the editor shows a line break: at a line feed, a carriage return
// (a CR LF pair is one break), U+2028 and U+2029, so a comment never runs on over a line the user
// saw as the next:
// - Inside '...' and "..." a backslash escapes the next character (with Backslashes::Escape) and a
//   doubled quote stays in the literal; `...` is a quoted name with doubled backquotes. Nothing
//   inside them is a comment or a terminator, and their line breaks stay line breaks.
// - Outside them, a line break becomes one blank; empty lines give nothing, and a line that begins
//   with "#" or "--" (at its first column, also "--x") is left out whole. A "#" or a "-- " (two
//   dashes and an ASCII blank or control character, or the line's end) starts a comment that ends
//   at the line's end and is not sent. A /* ... */ comment is kept as written (quotes inside it
//   open nothing), and /*! ... */ hints are read as code, since the server runs them.
// - A line "DELIMITER x" (any case, leading blanks allowed) at the start of a statement (after
//   nothing but blanks and plain /* */ comments, which are then not sent) is not
//   sent: x, its first word, ends statements from then on, until the next such line. Inside a
//   statement already begun it is part of that statement (a column named delimiter). The
//   terminator at the start is ";".
// Each statement starts at its first non-blank character and keeps any blanks before its
// terminator. Empty statements (";;", a leading ";") are skipped; a last statement without a
// terminator is kept; a tail that ends inside a literal or quoted name is not a statement.
// `from`: read the script from there on (the rest after a statement of an earlier reading).
ScriptReading readScript(QStringView script,
                         Backslashes backslashes = Backslashes::Escape,
                         const ReadPoint &from = {});
// readScript's statements alone.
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
