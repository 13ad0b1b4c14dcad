#include "SingleInstance.h"
#include "UiLog.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace veldry::ui {

namespace {

const QByteArray Request = QByteArrayLiteral("activate\n");
const QByteArray Reply = QByteArrayLiteral("ok\n");
// How long a later start waits for the running instance; one that is busy in a long operation
// still takes the connection (the system queues it), it only answers later.
constexpr int AskTimeoutMs = 3000;

// An exclusive lock on `path` for the time of a claim: a lock of the kernel on an open file, which
// goes with the process that holds it, so a crash leaves nothing to take over, and nothing is
// written (a lock file with contents would be flushed to disk on every start). The file stays; it
// is never removed, since a start that opened it just before would then lock a file nobody else
// sees.
class ClaimLock
{
public:
    ClaimLock(const QString &path, int timeoutMs)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        if (m_fd < 0)
            return;
        QElapsedTimer clock;
        clock.start();
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || clock.elapsed() >= timeoutMs) {
                ::close(m_fd);
                m_fd = -1;
                return;
            }
            QThread::msleep(5);
        }
    }
    ~ClaimLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock
    }
    ClaimLock(const ClaimLock &) = delete;
    ClaimLock &operator=(const ClaimLock &) = delete;

    bool locked() const { return m_fd >= 0; }

private:
    int m_fd;
};

} // namespace

SingleInstance::SingleInstance(QString programId, QObject *parent)
    : QObject(parent)
    , m_programId(std::move(programId))
{ }

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPath() const
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + u'/' + m_programId
        + QStringLiteral(".instance");
}

bool SingleInstance::claim()
{
    if (m_server)
        return true;
    const QString path = socketPath();
    // Two starts at the same moment must not both find nobody and both listen.
    const QString lockPath = path + QStringLiteral(".lock");
    const ClaimLock lock(lockPath, AskTimeoutMs);
    if (!lock.locked())
        qCWarning(lcInstance) << "cannot lock" << lockPath << "- going on without it";

    QLocalSocket socket;
    socket.connectToServer(path);
    if (socket.waitForConnected(AskTimeoutMs)) {
        socket.write(Request);
        socket.waitForBytesWritten(AskTimeoutMs);
        if (!socket.waitForReadyRead(AskTimeoutMs))
            qCInfo(lcInstance) << "the running instance did not answer in time";
        qCInfo(lcInstance) << m_programId << "already runs; it was asked to come to the front";
        return false;
    }

    // Nobody listens: no instance runs, or one that crashed left its socket behind.
    QLocalServer::removeServer(path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::answer);
    if (!m_server->listen(path)) {
        // Better one more instance than none at all.
        qCWarning(lcInstance) << "cannot listen on" << path << m_server->errorString();
    }
    return true;
}

void SingleInstance::answer()
{
    while (QLocalSocket *peer = m_server->nextPendingConnection()) {
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        const auto handle = [this, peer] {
            if (!peer->canReadLine()) {
                if (peer->bytesAvailable() > Request.size())
                    peer->abort(); // not one of ours
                return;
            }
            const QByteArray line = peer->readLine(Request.size() + 1);
            if (line == Request) {
                peer->write(Reply);
                peer->flush();
                qCInfo(lcInstance) << "another start asked for the main window";
                emit activationRequested();
            }
            peer->disconnectFromServer();
        };
        connect(peer, &QLocalSocket::readyRead, this, handle);
        if (peer->bytesAvailable() > 0)
            handle();
    }
}

} // namespace veldry::ui
