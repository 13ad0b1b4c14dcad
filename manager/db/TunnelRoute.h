#pragma once

#include "ServerEntry.h"
#include "SshHostKeys.h"
#include "SshTunnels.h"
#include "mysql/MysqlTypes.h"

#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

// The way to a server entry that is reached through SSH: its tunnel, and connection options
// pointed at the tunnel's local socket. Every tool connects through this, after connectParams().
namespace veldry::manager::db {

class TunnelRoute
{
public:
    // For an entry with `ssh`: starts its tunnel unless it runs (UI thread) and points `params`
    // at the tunnel's socket. An entry without `ssh` gets an empty route and unchanged params.
    static TunnelRoute open(const ServerEntry &entry, mysql::ConnectParams &params);

    bool isTunnelled() const { return m_tunnelled; }
    // Why the entry cannot go through SSH (nothing was started); empty when it can.
    QString refusal() const { return m_refusal; }

    struct Waited
    {
        bool up = false;
        bool stopped = false;
        QString reason; // "SSH: " and ssh's own message when not up
        // The server's host key is not known: what it is, for the question to the user.
        std::optional<SshHostKeys::Unknown> unknownKey;
    };
    // Blocks until the tunnel is up or has failed, at most the connection time-out; a tunnel
    // that does not come up in that time is ended. Any thread but the UI thread. An empty route
    // is up at once.
    Waited wait() const;
    // Ends a wait() early, as Stop does. Any thread.
    void cancel() const;
    // What ssh wrote lately (such as "open failed: connect failed: Connection refused" when the
    // far end refused), to go with the library's reason when the connection then failed.
    QString recentMessage() const;

    // The status text's words for the way through SSH (" through SSH <destination>").
    QString throughText() const;

private:
    bool m_tunnelled = false;
    QString m_refusal;
    QString m_destination;
    QString m_configFile;
    std::shared_ptr<SshTunnel::Run> m_run;
    std::shared_ptr<SshTunnel::Run::Cancel> m_cancel;
    QPointer<SshTunnels> m_tunnels;
    qsizetype m_messageStart = 0;
};

} // namespace veldry::manager::db
