/*
 * Finds out the host key of an SSH server by running ssh itself, and appends that key to the
 * user's known hosts file on a separate call. read() runs three programs in turn: ssh -G for the
 * file's name, ssh against an empty scratch file to collect the key, and ssh-keygen for the
 * fingerprint. Each step fills part of one Unknown and the first failure sets its error, which
 * ends the read. The caller puts questionText() to the user between read() and add(), since add()
 * itself asks nothing.
 */
#include "SshHostKeys.h"

#include "SshCommand.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace veldry::manager::db {

namespace {

// A program that did not start or ran out of time leaves finished false, exitCode -1 and a message
// of our own in err; a crash also leaves finished false.
struct Ran
{
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Blocks, with no event loop needed. The time-out counts once for the start and once for the run,
// plus up to a second after a kill; 0 or less is taken as 1 second, so 1000 ms.
Ran runTool(const QString &program, const QStringList &args, int timeoutSeconds)
{
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, args);
    Ran ran;
    const int ms = std::max(timeoutSeconds, 1) * 1000;
    if (!p.waitForStarted(ms)) {
        ran.err = (program + QStringLiteral(" could not be started: ") + p.errorString()).toLocal8Bit();
        return ran;
    }
    if (!p.waitForFinished(ms)) {
        p.kill();
        p.waitForFinished(1000);
        ran.err = program.toLocal8Bit() + " did not finish in time.";
        return ran;
    }
    ran.finished = p.exitStatus() == QProcess::NormalExit;
    ran.exitCode = p.exitCode();
    ran.out = p.readAllStandardOutput();
    ran.err = p.readAllStandardError();
    return ran;
}

QStringList configArgs(const QString &configFile)
{
    return configFile.isEmpty() ? QStringList() : QStringList{QStringLiteral("-F"), configFile};
}

// The first file of ssh -G's "userknownhostsfile" line. ssh prints the files with one blank
// between them and no quotes, tildes expanded: a word that is no absolute path continues the
// name before it, so "/home/u/my known_hosts /home/u/b" is "/home/u/my known_hosts" and not
// "/home/u/my", which may be another file of the user's.
QByteArray firstKnownHostsFile(const QByteArray &value)
{
    // A quoted value ends at its closing quote: "/home/u/a b" /c gives /home/u/a b. Without a
    // closing quote the result is empty, which read() reports as a failure.
    const QByteArray text = value.trimmed();
    if (text.startsWith('"')) {
        const qsizetype close = text.indexOf('"', 1);
        return close > 0 ? text.mid(1, close - 1) : QByteArray();
    }
    const QList<QByteArray> words = text.split(' ');
    QByteArray file = words.value(0);
    // Stops at the next word that begins with "/". Two blanks in a row split into an empty word,
    // which is joined back too, so the name keeps both.
    for (qsizetype i = 1; i < words.size() && !words.at(i).startsWith('/'); ++i)
        file += ' ' + words.at(i);
    return file;
}

} // namespace

SshHostKeys::Unknown SshHostKeys::read(const QString &configFile,
                                       const QString &destination,
                                       int timeoutSeconds)
{
    Unknown key;
    key.destination = destination;
    const auto word = SshCommand::destinationWord(destination, &key.error);
    if (!word)
        return key;

    // Where ssh keeps the user's keys for this destination, as its configuration says.
    const Ran settings = runTool(SshCommand::sshProgram(),
                                 configArgs(configFile)
                                     << QStringLiteral("-G") << QStringLiteral("--") << *word,
                                 timeoutSeconds);
    for (const QByteArray &line : settings.out.split('\n')) {
        if (line.startsWith("userknownhostsfile "))
            key.knownHostsFile = QFile::decodeName(firstKnownHostsFile(line.mid(19)));
    }
    if (!settings.finished || settings.exitCode != 0 || key.knownHostsFile.isEmpty()) {
        key.error = SshCommand::reasonText(QString::fromLocal8Bit(settings.err));
        if (key.error.isEmpty())
            key.error = QStringLiteral("ssh did not tell where its known hosts are kept.");
        return key;
    }
    // "none" or a device such as /dev/null keeps nothing: a key "added" there would be asked
    // about again at the next connection (and "none" would become a file of that name).
    const QFileInfo knownHosts(key.knownHostsFile);
    // A file that does not exist yet passes, as add() creates it.
    if (key.knownHostsFile == QLatin1String("none")
        || (knownHosts.exists() && !knownHosts.isFile())) {
        key.error = QStringLiteral("The ssh configuration keeps no known hosts a key could be added "
                                   "to (UserKnownHostsFile %1).")
                        .arg(key.knownHostsFile);
        return key;
    }

    // The folder is deleted when this function returns, so ssh-keygen must run before that and the
    // key's lines travel on in memory.
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        key.error = QStringLiteral("No temporary folder for the host key: ")
                    + scratch.errorString();
        return key;
    }
    const QString file = scratch.filePath(QStringLiteral("known_hosts"));
    // accept-new writes the key ssh negotiated into our own empty file, as it would write it
    // into the user's (host name form, port, HostKeyAlias, hashing); with no login method
    // allowed the run ends at the login, nothing having been run on the server.
    QStringList args = configArgs(configFile);
    // A key already in the global file, or a shared master connection that needs no new key
    // exchange, would leave our file empty; hence /dev/null and no control path. The user's
    // configured forwards are cleared as the run needs none.
    args << QStringLiteral("-N") << QStringLiteral("-T") << QStringLiteral("-n")
         << QStringLiteral("-o") << QStringLiteral("BatchMode=yes")
         << QStringLiteral("-o") << QStringLiteral("StrictHostKeyChecking=accept-new")
         << QStringLiteral("-o") << QStringLiteral("UserKnownHostsFile=") + file
         << QStringLiteral("-o") << QStringLiteral("GlobalKnownHostsFile=/dev/null")
         << QStringLiteral("-o") << QStringLiteral("PreferredAuthentications=none")
         << QStringLiteral("-o") << QStringLiteral("ControlMaster=no")
         << QStringLiteral("-o") << QStringLiteral("ControlPath=none")
         << QStringLiteral("-o") << QStringLiteral("ClearAllForwardings=yes")
         << QStringLiteral("-o") << QStringLiteral("ConnectTimeout=")
                                        + QString::number(std::max(timeoutSeconds, 1))
         << QStringLiteral("--") << *word;
    const Ran probe = runTool(SshCommand::sshProgram(), args, timeoutSeconds);
    QFile written(file);
    if (written.open(QIODevice::ReadOnly))
        key.knownHostsLines = written.readAll();
    // The file's content decides, not ssh's exit code: a run without a login method is expected to
    // fail even when the key was written.
    if (key.knownHostsLines.trimmed().isEmpty()) {
        key.error = SshCommand::reasonText(QString::fromLocal8Bit(probe.err));
        if (key.error.isEmpty())
            key.error = QStringLiteral("The SSH server's host key could not be read.");
        return key;
    }
    if (!key.knownHostsLines.endsWith('\n'))
        key.knownHostsLines += '\n';

    const Ran prints = runTool(SshCommand::keygenProgram(),
                               {QStringLiteral("-l"), QStringLiteral("-f"), file}, timeoutSeconds);
    key.fingerprints = QString::fromLocal8Bit(prints.out).trimmed();
    if (!prints.finished || prints.exitCode != 0 || key.fingerprints.isEmpty()) {
        key.error = QStringLiteral("The host key's fingerprint could not be read: ")
                    + QString::fromLocal8Bit(prints.err).trimmed();
        // A key whose fingerprint cannot be shown must not stay available for adding.
        key.knownHostsLines.clear();
        key.fingerprints.clear();
    }
    return key;
}

// `error` must not be null here, unlike in SshCommand, since failures write to it unchecked.
bool SshHostKeys::add(const Unknown &key, QString *error)
{
    if (!key.ok() || key.knownHostsLines.isEmpty() || key.knownHostsFile.isEmpty()) {
        *error = QStringLiteral("There is no host key to add.");
        return false;
    }
    const QFileInfo info(key.knownHostsFile);
    QDir folder = info.absoluteDir();
    // Missing parents are made as well, but only the last folder gets the 0700 mode; an existing
    // folder keeps its own.
    if (!folder.exists()) {
        if (!folder.mkpath(QStringLiteral("."))
            || !QFile::setPermissions(folder.absolutePath(), QFile::ReadOwner | QFile::WriteOwner
                                                                 | QFile::ExeOwner)) {
            *error = QStringLiteral("The folder %1 could not be made.").arg(folder.absolutePath());
            return false;
        }
    }
    QFile file(key.knownHostsFile);
    // Must be asked before open(), which creates the file. Only a new file gets mode 0600.
    const bool existed = file.exists();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        *error = QStringLiteral("%1 could not be written: %2").arg(key.knownHostsFile,
                                                                   file.errorString());
        return false;
    }
    if (!existed)
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // A last line without its line break would run into ours.
    if (existed && file.size() > 0) {
        // The file is open for appending only, so its last byte is read through a second handle.
        QFile tail(key.knownHostsFile);
        if (tail.open(QIODevice::ReadOnly) && tail.seek(tail.size() - 1)
            && tail.read(1) != "\n")
            file.write("\n");
    }
    // write() may only fill QFile's buffer; a full disk can show first at flush().
    if (file.write(key.knownHostsLines) != key.knownHostsLines.size() || !file.flush()) {
        *error = QStringLiteral("%1 could not be written: %2").arg(key.knownHostsFile,
                                                                   file.errorString());
        return false;
    }
    return true;
}

QString SshHostKeys::questionText(const Unknown &key)
{
    // One arg() call with all three texts, so a "%2" inside the destination is not itself
    // replaced.
    return QStringLiteral("The SSH server of \"%1\" is not known yet. Its host key has the "
                          "fingerprint\n\n%2\n\nAdd the key to %3 and trust this server from now "
                          "on? Compare the fingerprint with the one its administrator gave you "
                          "first.")
        .arg(key.destination, key.fingerprints, key.knownHostsFile);
}

} // namespace veldry::manager::db
