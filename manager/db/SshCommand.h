#pragma once

#include "ServerEntry.h"

#include <QString>
#include <QStringList>
#include <optional>

// The argument lists of the system's OpenSSH client for a tunnelled entry. Pure functions, any
// thread; nothing here starts a process.
namespace veldry::manager::db {

class SshCommand
{
public:
    static QString sshProgram() { return QStringLiteral("/usr/bin/ssh"); }
    static QString keygenProgram() { return QStringLiteral("/usr/bin/ssh-keygen"); }

    // The destination as typed ("user@host", "user@host:port", "[v6]:port", a Host alias) as the
    // one word ssh takes after "--": "user@host:port" becomes "ssh://user@host:port", the form in
    // which ssh reads a port. Refused (nullopt, `error` says why): an empty text, a word that
    // begins with "-" (ssh would read it as an option), and characters outside those of user
    // names, host names and addresses, since ssh puts the host and user into commands of the
    // user's configuration (ProxyCommand %h, %r) that a shell runs.
    static std::optional<QString> destinationWord(const QString &typed, QString *error);

    // The far end of the forward as ssh's -L takes it: the entry's socket when its host is
    // "localhost" (or empty) and it has one, else "host:port" ("[v6]:port"), the port read as
    // connections read it (validPort), 3306 when the entry names none. Refused: a socket path
    // that is not absolute or holds a ":", a host with characters ssh cannot take there, a port
    // outside 0..65535.
    static std::optional<QString> farEnd(const ServerEntry &entry, QString *error);

    // Options every ssh run of ours takes, before the destination: the configuration file when
    // one is set, keys and agent only (no prompt), the host key checked against known_hosts
    // only, a connection of its own (no shared master), the time-out, and the -L forward when
    // `forward` is not empty. `extra` comes after ours ("-N", "-M", "-S path", ...).
    static QStringList tunnelArguments(const QString &configFile,
                                       const QString &localSocket,
                                       const QString &farEnd,
                                       const QString &destinationWord,
                                       int connectTimeoutSeconds);

    // ssh's message when it refused an unknown host key under strict checking (and not a
    // changed one, which is never offered for adding).
    static bool isUnknownHostKey(const QString &sshMessage);
    // The last lines of what ssh wrote, without its own noise ("Warning: ...", "debug..."), as
    // one reason text for the status line.
    static QString reasonText(const QString &sshMessage);
};

} // namespace veldry::manager::db
