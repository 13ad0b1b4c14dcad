#pragma once

#include "db/Replication.h"
#include "db/ServerEntry.h"

#include <QString>

class QLabel;

namespace veldry::manager::grid {
class GridView;
class ResultGridModel;
} // namespace veldry::manager::grid

namespace veldry::manager::dba {

class MySQLDBAPanel;

// The DBA panel's "Replication" view: the selected server as a replica (one row per connection),
// as a primary (binary log, its status, GTID position, server id, the replicas connected to it)
// and as a Galera node, or one line when it is none of these; and the actions on the selected
// replica connection (start, stop, skip one event), each after a question naming the server and
// the connection. The question keeps the server entry it names; the action goes to that one,
// whatever the browser shows by then. Read when chosen and on Refresh only. UI thread; lives as
// long as the panel's results window.
class DbaReplicationView
{
public:
    explicit DbaReplicationView(MySQLDBAPanel &panel);

    void viewReplicationList();
    void viewReplicationDoStart();
    void viewReplicationDoStop();
    void viewReplicationDoSkip();

    const db::ReplicationState &state() const { return m_state; }

private:
    enum class Act { Start, Stop, Skip };
    struct Chosen
    {
        QString serverKey;
        ServerEntry entry;
        QString connection;
        QString sqlError;
    };

    std::optional<Chosen> chosenConnection() const;
    void ask(Act act);
    void act(Act act, const Chosen &chosen);
    void show(const db::ReplicationState &state, const QString &serverName);

    MySQLDBAPanel &m_panel;
    db::ReplicationState m_state;
    QString m_shownKey; // the server the view shows
    QLabel *m_none = nullptr; // replNoneText
    QLabel *m_replicaCaption = nullptr;
    QLabel *m_primary = nullptr; // replBinlogText
    grid::GridView *m_binlogList = nullptr; // replBinlogList
    grid::ResultGridModel *m_binlogModel = nullptr;
    QLabel *m_hostsCaption = nullptr;
    grid::GridView *m_hostsList = nullptr; // replHostsList
    grid::ResultGridModel *m_hostsModel = nullptr;
    QLabel *m_galeraCaption = nullptr;
    grid::GridView *m_galeraList = nullptr; // replGaleraList
    grid::ResultGridModel *m_galeraModel = nullptr;
};

} // namespace veldry::manager::dba
