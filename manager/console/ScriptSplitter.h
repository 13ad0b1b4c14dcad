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
    bool sandbox = false; // a sandbox-mode line was read: no file is read from here on
};

// One step of a script: a statement for the server, or a client command the console carries out
// or refuses itself.
struct ScriptStep
{
    enum class Kind {
        Statement, // `text` goes to the server
        Source, // `text` names the file whose statements run here
        Refused, // a client command the console does not carry out; `text` says so
        Quit, // the script ends here, as the client's quit ends it; `text` says so
    };
    Kind kind = Kind::Statement;
    // Statement: as sent, its line breaks as written (a CR before a line feed dropped), without
    // the blanks before its terminator. Source: the file name. Refused: why it is not run.
    QString text;
    // What the output shows for it: a statement in one line (its line breaks as blanks, those of
    // its literals kept), a command as written.
    QString echo;
    int line = 0; // where it starts, from 1
    // Refused: the command would change the session the rest runs in (its database, its
    // character set, the connection itself); run without it, the rest would act on other data.
    bool endsRun = false;
};

// A script read as the server's lexer reads it (see readScript).
struct ScriptReading
{
    QList<ScriptStep> steps;
    // Where the reading stands after each step: the rest of the script, read again from there (in
    // another backslash mode, or with the terminator a sourced file left), goes on as this
    // reading would have.
    QList<ReadPoint> after;
    // The line (from 1) of the quote or backquote the script ends inside, 0 when it ends outside
    // every literal and quoted name. Such a tail has lost its end: it is not to be run.
    int unclosedQuoteLine = 0;
    // Whether a backslash stands inside a '...' or "..." literal, so the reading depends on the
    // session's NO_BACKSLASH_ESCAPES.
    bool backslashInLiteral = false;
    // Where the reading stood at the script's end (its terminator and sandbox mode); for a
    // reading that stopped early, where the next one starts.
    ReadPoint end;
    // False when the reading stopped after the steps it was asked for (see readScript): the rest
    // of the script is read from `end`, and unclosedQuoteLine says nothing yet.
    bool complete = true;
};

// How many steps a reading keeps. A script of a hundred thousand statements is read a few steps
// at a time while it runs, so its statements are never all held at once.
enum : qsizetype {
    AllSteps = -1,
    NoSteps = 0, // only what the reading says of the whole script (quotes, backslashes, end)
};

// The steps of a script, in order, read line by line the way the standard command-line client
// reads a script and the server's lexer reads each statement, but with lines cut wherever the
// editor shows a line break: at a line feed, a carriage return (a CR LF pair is one break), U+2028
// and U+2029, so a comment never runs on over a line the user saw as the next:
// - Inside '...' and "..." a backslash escapes the next character (with Backslashes::Escape) and a
//   doubled quote stays in the literal; `...` is a quoted name with doubled backquotes. Nothing
//   inside them is a comment, a terminator or a command.
// - Outside them, empty lines give nothing, and a line that begins with "#" or "--" (at its first
//   column, also "--x") is left out whole. A "#" or a "-- " (two dashes and an ASCII blank or
//   control character, or the line's end) starts a comment that ends at the line's end and is not
//   sent. A /* ... */ comment is kept as written (quotes inside it open nothing), and /*! ... */
//   hints are read as code, since the server runs them.
// - A statement is sent with its line breaks as written, except that a CR before a line feed is
//   dropped (inside literals too); a line left out inside a statement leaves its line break. Its
//   echo has the old one-line form: each line break outside literals one blank.
// - Where no statement has begun (after nothing but blanks and plain /* */ comments, which are
//   then not sent), "DELIMITER x" (any case) sets the terminator, x being its argument up to the
//   first blank or, quoted in ', " or `, without its quotes; "source f" runs the file f. Both take
//   the rest of their line. Within a statement begun, the words are part of it (a column named
//   delimiter). The terminator at the start is ";".
// - Outside literals and comments a backslash and one of the client's command letters is a client
//   command, with the rest of its line as argument: \d is DELIMITER, \. is source, \- turns the
//   sandbox mode on (as does the line "/*M!999999\- enable the sandbox mode */" dumps begin
//   with, which is not sent), and \g or \G ends the statement before it. \c clears the statement
//   begun: none of it is sent. \q ends the script (a Quit step), as do a statement that is
//   "quit" or "exit" alone and, where no statement has begun, a line that holds nothing else; a
//   statement begun before \q is not sent. Every other command, a \g
//   or \G with no statement before it, a DELIMITER without a terminator or with a backslash in it
//   and, in the sandbox mode, a source, is a Refused step: not sent. Of these \u, \C and \r,
//   and statements that begin with the client's words "charset" or "connect", would change the
//   session the rest runs in: their steps end the run (endsRun), and a statement begun before
//   them is not sent, since the client would have run it in that changed session.
// Empty statements (";;", a leading ";") are skipped; a last statement without a terminator is
// kept; a tail that ends inside a literal or quoted name is not a step.
// `from`: read the script from there on (the rest after a step of an earlier reading).
// `maxSteps`: AllSteps, NoSteps, or a count: the reading then stops at the end of the line on which
// that many steps are complete (keeping every step that line completes), with `complete` false.
ScriptReading readScript(QStringView script,
                         Backslashes backslashes = Backslashes::Escape,
                         const ReadPoint &from = {},
                         qsizetype maxSteps = AllSteps);
// The texts of readScript's statements alone, as sent.
QStringList scriptStatements(QStringView script);

// A file's bytes as script text: valid UTF-8 is read as such, and each byte that is not (with the
// bytes of a character that would read as a held byte) is held as one character of the range from
// HeldByteBase, so that scriptBytes() gives back the very bytes the file held.
inline constexpr char16_t HeldByteBase = 0xEF00;
QString scriptFromBytes(const QByteArray &bytes);
// The bytes of script text, as the server is to get them: UTF-8, and each held byte as itself.
QByteArray scriptBytes(QStringView text);
// Whether the character holds a byte that is not UTF-8.
inline bool isHeldByte(QChar c)
{
    return c.unicode() >= HeldByteBase + 0x80 && c.unicode() <= HeldByteBase + 0xff;
}

// The first word: leading blanks and line breaks stepped over, then the characters up to the next
// blank or line feed. When there are none, the text comes back unchanged.
QString removeSpaces(const QString &text);

// The database a successful "use" statement selects, for statements that begin with "use " (any
// case, one blank) at their very start; nullopt for every other statement. The name is the first
// word after "use ", except that a backquoted name is read whole and unquoted ("use `my db`" gives
// "my db"), the way the server itself reads it and the way dump files write it.
std::optional<QString> useStatementDatabase(const QString &statement);

} // namespace veldry::manager::console
