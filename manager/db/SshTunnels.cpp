#include "SshTunnels.h"

#include "SshCommand.h"
#include "mysql/MysqlTypes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <sys/un.h>
#include <unistd.h>

namespace veldry::manager::db {

SshTunnels &SshTunnels::instance()
{
    static QPointer<SshTunnels> registry;
    if (!registry) {
        registry = new SshTunnels(QCoreApplication::instance());
        // Before the windows and the event loop go: ssh gets SIGTERM and time to close its
        // connection (and a ProxyCommand it started), not the SIGKILL of QProcess's destructor.
        if (QCoreApplication::instance())
            connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, registry,
                    [r = registry.data()] { r->endAll(); });
    }
    return *registry;
}

SshTunnels::SshTunnels(QObject *parent)
    : QObject(parent)
{}

SshTunnels::~SshTunnels()
{
    endAll();
}

void SshTunnels::setConfigFile(const QString &path)
{
    m_configFile = path;
}

// A program that crashed or was killed left its folder behind (its ssh clients ended with it);
// folders of programs that still run are theirs.
void SshTunnels::removeFoldersOfEndedPrograms(const QString &runtime)
{
    static const QRegularExpression name(QStringLiteral(R"(^veldry-ssh-(\d+)\.[A-Za-z0-9]{6}$)"));
    const QDir folder(runtime);
    for (const QFileInfo &info : folder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch m = name.match(info.fileName());
        if (!m.hasMatch() || info.isSymLink() || info.ownerId() != ::geteuid())
            continue;
        const QString pid = m.captured(1);
        if (pid.toLongLong() == QCoreApplication::applicationPid()
            || QFileInfo::exists(QStringLiteral("/proc/") + pid))
            continue;
        QDir(info.absoluteFilePath()).removeRecursively();
    }
}

QString SshTunnels::socketFolder(QString *error)
{
    if (!m_folder.isEmpty() && QDir(m_folder).exists())
        return m_folder;
    // Qt's runtime location is $XDG_RUNTIME_DIR, checked to be the user's own with mode 0700
    // (or a fallback of that kind); mkdtemp makes the folder 0700 under a name no one can guess.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) {
        *error = QStringLiteral("There is no runtime folder ($XDG_RUNTIME_DIR) for the SSH "
                                "tunnel's socket.");
        return {};
    }
    removeFoldersOfEndedPrograms(runtime);
    // The program's id in the name tells a later program whether this one still runs.
    QByteArray pattern = QFile::encodeName(
        runtime + QStringLiteral("/veldry-ssh-%1.XXXXXX").arg(QCoreApplication::applicationPid()));
    if (!::mkdtemp(pattern.data())) {
        *error = QStringLiteral("The folder for the SSH tunnel's socket could not be made in %1: %2")
                     .arg(runtime, QString::fromLocal8Bit(strerror(errno)));
        return {};
    }
    m_folder = QFile::decodeName(pattern);
    return m_folder;
}

SshTunnels::Lease SshTunnels::open(const ServerEntry &entry)
{
    Lease lease;
    lease.destination = entry.ssh;
    // ssh is told to end with the thread that started it: only the UI thread lives as long as
    // the program.
    if (QCoreApplication::instance()
        && QThread::currentThread() != QCoreApplication::instance()->thread()) {
        lease.error = QStringLiteral("An SSH tunnel can only be made by the program's main thread.");
        return lease;
    }
    const auto destination = SshCommand::destinationWord(entry.ssh, &lease.error);
    if (!destination)
        return lease;
    const auto far = SshCommand::farEnd(entry, &lease.error);
    if (!far)
        return lease;
    const QString key = m_configFile + u'\n' + *destination + u'\n' + *far;
    auto found = m_tunnels.find(key);
    if (found == m_tunnels.end()) {
        const QString folder = socketFolder(&lease.error);
        if (folder.isEmpty())
            return lease;
        const QString socket = folder + QStringLiteral("/t") + QString::number(m_nextSocket++)
                               + QStringLiteral(".sock");
        if (socket.contains(u':')
            || QFile::encodeName(socket).size() >= qsizetype(sizeof(sockaddr_un::sun_path))) {
            lease.error = QStringLiteral("The runtime folder's path is too long or holds a \":\" "
                                         "for the SSH tunnel's socket: %1")
                              .arg(folder);
            return lease;
        }
        const QStringList args = SshCommand::tunnelArguments(
            m_configFile, socket, *far, *destination, mysql::defaultConnectTimeout());
        found = m_tunnels.emplace(key, new SshTunnel(socket, args, this)).first;
    }
    lease.run = found->second->ensureRunning();
    return lease;
}

void SshTunnels::end(const Lease &lease)
{
    if (!lease.run)
        return;
    for (auto &[key, tunnel] : m_tunnels) {
        if (tunnel->socketPath() == lease.run->socketPath())
            tunnel->end(0);
    }
}

void SshTunnels::endAll()
{
    for (auto &[key, tunnel] : m_tunnels)
        tunnel->end();
    qDeleteAll(findChildren<SshTunnel *>(Qt::FindDirectChildrenOnly));
    m_tunnels.clear();
    if (!m_folder.isEmpty())
        QDir(m_folder).removeRecursively();
    m_folder.clear();
}

QList<qint64> SshTunnels::processIds() const
{
    QList<qint64> ids;
    for (const auto &[key, tunnel] : m_tunnels) {
        if (tunnel->isRunning())
            ids << tunnel->processId();
    }
    return ids;
}

} // namespace veldry::manager::db
