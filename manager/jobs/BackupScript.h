#pragma once

#include "DumpCommand.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace veldry::manager::jobs {

// The backup shell script: a comment naming the server and the database, and one command line that
// runs the dump tool with the arguments of the immediate run, the password in MYSQL_PWD of the
// tool's environment. Every value that came from the entry, the dump path or the database name is
// one shell word whatever it holds, and so is each word of the further arguments (split as the
// shell splits them, but "#", ";", "$(...)" and backquotes stay text for the tool); the option
// words are bare.
//
// The tool writes into a fresh file beside the dump file (a new random name, made exclusively and
// held open as descriptor 3, which the tool writes through as /dev/fd/3: neither a fixed name nor
// a name the tool opens, either of which anyone who may write the folder could put a link at),
// removed on every way out of the script; the dump replaces the last one only when the tool ended
// with status 0 and that name still is the file written, and the script ends with the tool's own
// status. A dump file that is a symbolic link this user or root made stays one: each run writes
// where it points then, as the window's own run does. Pure text, no files.
class BackupScript
{
public:
    // `databaseTitle`: the title of the chosen database item ("All Databases" or the name).
    // nullopt (and the reason in `error`) when the further arguments leave a quote open.
    static std::optional<QByteArray> text(const QString &toolPath,
                                          const DumpRequest &request,
                                          const QString &databaseTitle,
                                          QString *error);

    // A single-quoted shell word: a quote inside is written '\'' (close, escaped quote, open).
    static QString shellQuote(const QString &value);
    // The text with every control character (line breaks included) shown as "?", so it cannot
    // end the comment line it stands in.
    static QString commentSafe(const QString &text);
};

// Writes `content` to the script file at `path` so that the password never lies in a file anyone
// else can read: the file is opened without being emptied, refused unless it is a regular file of
// this user, made owner-only (0700) and only then emptied and written. A symbolic link at `path` is
// written through only when this user or root made it. Blocking file I/O.
struct ScriptWriteResult
{
    enum Outcome {
        Written,
        NotOpened, // missing folder, no right to write, not a regular file, another user's file
        NotWritten, // opened, but the content could not be written whole
    };
    Outcome outcome = NotOpened;
    bool modeSet = false; // 0700 confirmed after writing
    QString error;
};
ScriptWriteResult writeScriptFile(const QString &path, const QByteArray &content);

} // namespace veldry::manager::jobs
