#pragma once

#include "db/ServerEntry.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace veldry::manager::jobs {

// What the backup window asks of the dump tool: one server entry, the four option lists, the
// output kind, the dump file, the database and the user's own further arguments.
struct DumpRequest
{
    ServerEntry entry;
    bool continueOnError = false;
    bool createDatabase = true;
    bool mysqlSpecificCommands = false;
    bool dropTable = false;
    bool tabSeparated = false;
    QString resultFile; // "~" already expanded
    // Where the tool itself writes, when not at resultFile (the immediate run's temporary file);
    // the tab-separated kind's folder is still resultFile's.
    QString toolResultFile;
    QString database; // empty: all databases
    QString additions; // as typed
    // The socket the client library connects to for the entry's host (see usesSocket()): the
    // dump tool is told it, so it reaches the server the window's own connection reaches.
    QString socket;
    // The ssh configuration file (-F) of the backup script's own tunnel for an entry reached
    // through SSH; empty: ssh's own.
    QString sshConfigFile;
};

// One argument of the dump tool: an option word the program chose (`option`, written bare in a
// script) followed by a value that came from the entry, the dump path or the database name
// (`value`, shell-quoted in a script). Either part may be empty.
struct DumpArgument
{
    QString option;
    QString value;

    QString text() const { return option + value; }
    bool operator==(const DumpArgument &) const = default;
};

// The arguments before the user's additions, in the order the immediate run and the script share:
// host, user, port (only when the port text names a number above 0), the socket protocol and the
// socket for a host the client library reaches through its socket, the entry's TLS options
// (db::toolTlsOptions), the four options, the output
// kind, the result file, then "--all-databases" or the database name ("--databases" before it
// when the dump is to create the database: the tool writes CREATE DATABASE and USE only then;
// not for the tab-separated kind, which refuses it).
//
// The tab-separated kind names its folder in the same argument ("--tab=<folder of the dump
// file>"): a bare "--tab" would take the next argument as its folder. "Include all MySQL-specific
// table options" is sent as "--create-options"; the old short spelling "--all" is ambiguous to the
// dump tools installed today (--all-databases, --allow-keywords) and makes them refuse to start.
std::vector<DumpArgument> dumpArguments(const DumpRequest &request);

// The argument list of the immediate run: dumpArguments() as texts, then the additions as one
// single argument when they are not empty.
QStringList dumpArgumentList(const DumpRequest &request);

// Whether the client library connects to `host` through its socket: "localhost" and the empty
// host do. The dump tool would take "localhost" with a port for TCP.
bool usesSocket(const QString &host);
// The socket the client library uses when it is given none: MYSQL_UNIX_PORT or MARIADB_UNIX_PORT
// of the environment, else its built-in default.
QString clientLibrarySocket();
// The socket the dump tool is told for an entry the library reaches through its socket: the
// entry's own, else the client library's.
QString dumpSocket(const ServerEntry &entry);

// The further arguments split into words as the shell splits them: blanks and tabs separate,
// single quotes group everything up to the next one, double quotes group with "\" escaping only
// $ ` " and \, a backslash outside quotes keeps the next character. Nothing is expanded: "#",
// ";", "$(...)" and backquotes are text. nullopt (and the reason) for a quote never closed.
std::optional<QStringList> additionWords(const QString &text, QString *error);

// The folder the tab-separated kind writes into: that of the dump file.
QString tabFolder(const QString &resultFile);

// A database name the dump tool would read as an option of its own.
bool databaseNameIsOption(const QString &name);

// The path with a leading "~" (the user's home folder) or "~name" (that user's) expanded; any other
// path, and "~name" of an unknown user, stays as it is.
QString expandTilde(const QString &path);

} // namespace veldry::manager::jobs
