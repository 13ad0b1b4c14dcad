#include "SshCommand.h"

#include "ConnectionOptions.h"

#include <QRegularExpression>

namespace veldry::manager::db {

namespace {

// User names of ssh logins and host names or aliases: letters, digits, ".", "_", "-" (and "+" in
// user names), never first "-". Addresses of IPv6 in brackets.
const QRegularExpression &destinationPattern()
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(?:([A-Za-z0-9._+][A-Za-z0-9._+-]*)@)?([A-Za-z0-9._][A-Za-z0-9._-]*|\[[0-9A-Fa-f:.]+\])(?::([0-9]{1,5}))?$)"));
    return pattern;
}

bool isLocalHost(const QString &host)
{
    return host.isEmpty() || host == QLatin1String("localhost");
}

} // namespace

std::optional<QString> SshCommand::destinationWord(const QString &typed, QString *error)
{
    const auto refuse = [error](const QString &why) {
        if (error)
            *error = why;
        return std::optional<QString>();
    };
    if (typed.isEmpty())
        return refuse(QStringLiteral("No SSH destination."));
    if (typed.startsWith(u'-'))
        return refuse(QStringLiteral("The SSH destination must not begin with \"-\"."));
    const QRegularExpressionMatch m = destinationPattern().match(typed);
    if (!m.hasMatch())
        return refuse(QStringLiteral("The SSH destination \"%1\" is not of the form user@host, "
                                     "user@host:port or a Host name of the ssh configuration.")
                          .arg(typed));
    if (m.capturedLength(3) == 0) {
        // A bracketed address without a port is not a word ssh reads.
        if (m.captured(2).startsWith(u'['))
            return refuse(QStringLiteral("An SSH destination in brackets needs a port."));
        return typed;
    }
    const int port = m.captured(3).toInt();
    if (port < 1 || port > 65535)
        return refuse(QStringLiteral("The SSH destination's port %1 names no port.").arg(port));
    return QStringLiteral("ssh://") + typed;
}

std::optional<QString> SshCommand::farEnd(const ServerEntry &entry, QString *error)
{
    const auto refuse = [error](const QString &why) {
        if (error)
            *error = why;
        return std::optional<QString>();
    };
    if (isLocalHost(entry.host) && !entry.socket.isEmpty()) {
        if (!entry.socket.startsWith(u'/') || entry.socket.contains(u':'))
            return refuse(QStringLiteral("Through SSH the socket must be an absolute path "
                                         "without \":\": %1")
                              .arg(entry.socket));
        return entry.socket;
    }
    const QString host = isLocalHost(entry.host) ? QStringLiteral("localhost") : entry.host;
    static const QRegularExpression hostPattern(QStringLiteral(R"(^[A-Za-z0-9._%:-]+$)"));
    if (!hostPattern.match(host).hasMatch() || host.startsWith(u'-'))
        return refuse(QStringLiteral("Through SSH the host \"%1\" cannot be reached.").arg(host));
    // The port as a direct connection reads its text (its leading digits, 0 or none being the
    // library's 3306): the tunnel must reach the server the entry names, not another one.
    const std::optional<unsigned int> port = validPort(entry.port);
    if (!port)
        return refuse(QStringLiteral("The port \"%1\" names no port.").arg(entry.port));
    const QString name = host.contains(u':') ? u'[' + host + u']' : host;
    return name + u':' + QString::number(*port == 0 ? 3306 : *port);
}

QStringList SshCommand::tunnelArguments(const QString &configFile,
                                        const QString &localSocket,
                                        const QString &farEnd,
                                        const QString &destinationWord,
                                        int connectTimeoutSeconds)
{
    QStringList args;
    if (!configFile.isEmpty())
        args << QStringLiteral("-F") << configFile;
    // Options on the command line win over the configuration files: whatever the user's
    // configuration says, no password or passphrase is asked for, an unknown or changed host
    // key ends the run, and the tunnel is a connection of its own (a shared master would keep
    // our forward alive after we ended it).
    args << QStringLiteral("-N") << QStringLiteral("-T") << QStringLiteral("-n")
         << QStringLiteral("-o") << QStringLiteral("BatchMode=yes")
         << QStringLiteral("-o") << QStringLiteral("StrictHostKeyChecking=yes")
         << QStringLiteral("-o") << QStringLiteral("ExitOnForwardFailure=yes")
         << QStringLiteral("-o") << QStringLiteral("ControlMaster=no")
         << QStringLiteral("-o") << QStringLiteral("ControlPath=none")
         << QStringLiteral("-o") << QStringLiteral("StreamLocalBindUnlink=yes")
         << QStringLiteral("-o") << QStringLiteral("StreamLocalBindMask=0177")
         << QStringLiteral("-o") << QStringLiteral("ServerAliveInterval=15")
         << QStringLiteral("-o") << QStringLiteral("ServerAliveCountMax=3");
    if (connectTimeoutSeconds > 0)
        args << QStringLiteral("-o")
             << QStringLiteral("ConnectTimeout=") + QString::number(connectTimeoutSeconds);
    if (!localSocket.isEmpty())
        args << QStringLiteral("-L") << localSocket + u':' + farEnd;
    args << QStringLiteral("--") << destinationWord;
    return args;
}

bool SshCommand::isUnknownHostKey(const QString &sshMessage)
{
    static const QRegularExpression unknown(
        QStringLiteral(R"(No \S+ host key is known for .* and you have requested strict checking)"));
    return sshMessage.contains(unknown) && !sshMessage.contains(QLatin1String("has changed"))
           && !sshMessage.contains(QLatin1String("IDENTIFICATION HAS CHANGED"));
}

QString SshCommand::reasonText(const QString &sshMessage)
{
    QStringList kept;
    const QStringList lines = sshMessage.split(u'\n', Qt::SkipEmptyParts);
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1String("debug"))
            || line.startsWith(QLatin1String("Warning: Permanently added"))
            || line.startsWith(u'@'))
            continue;
        kept << line;
    }
    while (kept.size() > 3)
        kept.removeFirst();
    return kept.join(u' ');
}

} // namespace veldry::manager::db
