#pragma once

#include "DumpCommand.h"

#include <QByteArray>
#include <QString>

namespace veldry::manager::jobs {

// The backup shell script: a comment naming the server and the database, and one command line that
// runs the dump tool with the arguments of the immediate run, the password in MYSQL_PWD of the
// tool's environment. Every value that came from the entry, the dump path or the database name is
// one shell word whatever it holds; the options are bare and the additions stay as typed, so the
// shell splits them into words. Pure text, no files.
class BackupScript
{
public:
    // `databaseTitle`: the title of the chosen database item ("All Databases" or the name).
    static QByteArray
    text(const QString &toolPath, const DumpRequest &request, const QString &databaseTitle);

    // A single-quoted shell word: a quote inside is written '\'' (close, escaped quote, open).
    static QString shellQuote(const QString &value);
    // The text with every control character (line breaks included) shown as "?", so it cannot
    // end the comment line it stands in.
    static QString commentSafe(const QString &text);
};

// Writes `content` to the script file at `path` so that the password never lies in a file anyone
// else can read: the file is opened without being emptied, refused unless it is a regular file of
// this user, made owner-only (0700) and only then emptied and written. Blocking file I/O.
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
