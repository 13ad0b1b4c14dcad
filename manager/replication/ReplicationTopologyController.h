#pragma once

#include "TopologyRows.h"

#include "db/ServerList.h"

#include <QThreadPool>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QStandardItemModel;
class QTableView;

namespace veldry::manager::replication {
class ReplicaSetupAssistant;
}

namespace veldry::mysql {
class Connection;
}

namespace veldry::manager::replication {

// The replication topology window: every entry of the server list with its role, lag and state,
// read again every RefreshSeconds while the window is shown. This is background work: each entry
// is asked on a connection of its own on the window's own threads, with the connection time-out
// of its own, and its row changes as soon as its answer is in, so an unreachable server delays
// no other and the window never waits. Nothing runs while the window is hidden; closing it ends
// the connections still open. The lag limit is the preference ReplicationLagLimit (seconds).
// A top-level window; UI thread.
class ReplicationTopologyController : public QWidget
{
    Q_OBJECT

public:
    static constexpr int RefreshSeconds = 10;
    enum Column { ServerColumn, AddressColumn, RoleColumn, LagColumn, StateColumn, ColumnCount };
    // The model's role that holds whether a row is marked (bool).
    static constexpr int AlertRole = Qt::UserRole + 1;

    explicit ReplicationTopologyController(QWidget *parent = nullptr);
    ~ReplicationTopologyController() override;

    Q_INVOKABLE bool initWithServer(const QString &serverName);

    const std::vector<TopologyRow> &rows() const { return m_rows; }
    // Whether a round of questions is out (some entry has not answered yet).
    bool refreshing() const { return m_pending > 0 || m_showScheduled; }

public slots:
    void activateDoc();
    // Asks every entry again, unless the last round is still out.
    void topologyRefresh();
    // Opens the replica set-up assistant (a child window; one at a time).
    void topologySetUpReplica();

signals:
    // One entry's answer came in and its row changed.
    void entryUpdated(int entry);
    // Every entry of the round has answered (or given up).
    void refreshed();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void answered(int entry, quint64 round, const TopologyProbe &probe);
    void showAnswers();
    void showRows();
    void endConnections();

    ServerList m_servers;
    std::vector<ServerEntry> m_entries;
    std::vector<std::optional<TopologyProbe>> m_probes;
    std::vector<TopologyRow> m_rows;
    std::vector<std::shared_ptr<mysql::Connection>> m_open; // of the round that is out
    quint64 m_round = 0;
    int m_pending = 0;
    std::vector<int> m_answered; // entries whose answers are not shown yet
    bool m_showScheduled = false;
    QThreadPool m_pool;
    QTimer m_timer;
    QTableView *topologyList = nullptr;
    QStandardItemModel *m_model = nullptr;
    QLabel *topologyStatusText = nullptr;
    ReplicaSetupAssistant *m_assistant = nullptr;
};

} // namespace veldry::manager::replication
