#include "SingleInstance.h"
#include "UiLog.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

namespace veldry::ui {

namespace {

const QByteArray Request = QByteArrayLiteral("activate\n");
const QByteArray Reply = QByteArrayLiteral("ok\n");
// How long a later start waits for the running instance; one that is busy in a long operation
// still takes the connection (the system queues it), it only answers later.
constexpr int AskTimeoutMs = 3000;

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
    // Two starts at the same moment must not both find nobody and both listen. A lock left by a
    // process that is gone is taken over.
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(AskTimeoutMs))
        qCWarning(lcInstance) << "cannot lock" << lock.fileName() << "- going on without it";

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
