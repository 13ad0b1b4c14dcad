/*
 * Gives a server entry with `ssh` connection options that lead to a local socket, and lets the
 * caller wait for the tunnel behind it. open() leaves a route in one of three states: not
 * tunnelled, refused (tunnelled but without a run), or holding a shared run. The other methods
 * tell these apart by m_tunnelled and m_run. open() does not call wait(), so a caller has to see
 * `up` from wait() before it connects with the changed options.
 */
#include "TunnelRoute.h"

#include "SshCommand.h"

#include <QFile>

namespace veldry::manager::db {

TunnelRoute TunnelRoute::open(const ServerEntry &entry, mysql::ConnectParams &params)
{
    TunnelRoute route;
    if (entry.ssh.isEmpty())
        return route;
    route.m_tunnelled = true;
    route.m_destination = entry.ssh;
    SshTunnels &tunnels = SshTunnels::instance();
    route.m_tunnels = &tunnels;
    route.m_configFile = tunnels.configFile();
    const SshTunnels::Lease lease = tunnels.open(entry);
    if (!lease) {
        route.m_refusal = lease.error;
        return route;
    }
    route.m_run = lease.run;
    route.m_cancel = std::make_shared<SshTunnel::Run::Cancel>();
    // A tunnel that was already running may hold text from earlier connections. recentMessage()
    // skips this many characters, so it reports only what was added since this route was opened.
    route.m_messageStart = lease.run->message().size();
    // The far end (host and port, or socket) is the tunnel's; here the connection goes to its
    // local socket. The library takes a socket for the host "localhost" only.
    params.host = QByteArrayLiteral("localhost");
    params.port = 0;
    params.unixSocket = QFile::encodeName(lease.run->socketPath());
    return route;
}

TunnelRoute::Waited TunnelRoute::wait() const
{
    Waited waited;
    if (!m_tunnelled) {
        waited.up = true;
        return waited;
    }
    if (!m_run) {
        waited.reason = QStringLiteral("SSH: ") + m_refusal;
        return waited;
    }
    // At least one second, so a default of 0 waits 1000 ms instead of giving up at once; 10 waits
    // 10000 ms.
    const int timeout = std::max(mysql::defaultConnectTimeout(), 1);
    switch (m_run->wait(timeout * 1000, m_cancel.get())) {
    case SshTunnel::Run::Result::Ready:
        waited.up = true;
        return waited;
    case SshTunnel::Run::Result::Stopped:
        waited.stopped = true;
        waited.reason = QStringLiteral("Stopped.");
        return waited;
    case SshTunnel::Run::Result::TimedOut: {
        // Not coming up (a server that never answers the login, a ProxyJump that hangs): ended,
        // so the next try starts afresh.
        if (m_tunnels) {
            // Runs in the thread that m_tunnels lives in, and wait() returns without waiting for
            // it. The lambda holds its own copies, so the route may be gone by then, and it tests
            // the pointer again because the object may be too.
            QMetaObject::invokeMethod(m_tunnels.data(), [tunnels = m_tunnels, run = m_run] {
                if (tunnels)
                    tunnels->end(SshTunnels::Lease{run, {}, {}});
            });
        }
        waited.reason = QStringLiteral("SSH: the tunnel through %1 did not come up within the "
                                       "connection time-out (%2 s).")
                            .arg(m_destination)
                            .arg(timeout);
        return waited;
    }
    case SshTunnel::Run::Result::Ended:
        break;
    }
    // Reached only when ssh ended; the other results have returned above. If the host key cannot
    // be read, ssh's own text is the reason instead.
    const QString message = m_run->message();
    if (SshCommand::isUnknownHostKey(message)) {
        SshHostKeys::Unknown key = SshHostKeys::read(m_configFile, m_destination, timeout);
        if (key.ok()) {
            waited.reason = QStringLiteral("SSH: the host key of %1 is not known yet.")
                                .arg(m_destination);
            waited.unknownKey = std::move(key);
            return waited;
        }
    }
    QString text = SshCommand::reasonText(message);
    if (text.isEmpty())
        text = QStringLiteral("ssh ended without a message.");
    waited.reason = QStringLiteral("SSH: ") + text;
    return waited;
}

void TunnelRoute::cancel() const
{
    // Null for a route without a run, whose wait() returns at once anyway.
    if (m_cancel)
        m_cancel->cancel();
}

QString TunnelRoute::recentMessage() const
{
    if (!m_run)
        return {};
    return SshCommand::reasonText(m_run->message().mid(m_messageStart));
}

QString TunnelRoute::throughText() const
{
    return m_tunnelled ? QStringLiteral(" through SSH ") + m_destination : QString();
}

} // namespace veldry::manager::db
