#pragma once

#include "ReplicaSetup.h"

#include "db/ServerList.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;

namespace veldry::manager::replication {

// The replica set-up assistant of the topology window (`replicaSetupAssistant`): a primary entry
// (`setupPrimary`) and a target entry (`setupTarget`), Set Up (`setupStart`) and Stop
// (`setupStop`). Set Up blocks the assistant while it runs (it keeps painting; the bytes copied
// show in `setupProgressText`), keeps the generated password of the replication account in the
// credential store under replicationAccountKey(), and ends with the outcome in `setupStatusText`:
// a failure names its step, and its account is removed from the primary and the credential store
// again. A child window of the topology window. UI thread.
class ReplicaSetupAssistant : public QWidget
{
    Q_OBJECT

public:
    ReplicaSetupAssistant(const ServerList &servers, QWidget *parent);

    // The credential store's item of a replication account made for `target`.
    static QString replicationAccountKey(const ServerEntry &primary, const QString &account);
    const ReplicaSetupResult &lastResult() const { return m_result; }
    QString lastAccount() const { return m_account; }
    // The dump tool and the client, as the preferences name them (tests point them elsewhere).
    void setTools(const QString &dumpTool, const QString &clientTool);

public slots:
    void setupStart();
    void setupStop();

private:
    ServerList m_servers;
    QComboBox *m_primary = nullptr;
    QComboBox *m_target = nullptr;
    QLabel *m_progress = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_start = nullptr;
    QPushButton *m_stop = nullptr;
    QString m_dumpTool = QStringLiteral("mariadb-dump");
    QString m_clientTool = QStringLiteral("mariadb");
    std::shared_ptr<ReplicaSetupProgress> m_running;
    ReplicaSetupResult m_result;
    QString m_account;
};

} // namespace veldry::manager::replication
