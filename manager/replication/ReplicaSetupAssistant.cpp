/*
 * Collects a primary and a target from the server list, saves the new account's password, and
 * drives one replica set-up to its outcome. A run is shared through a ReplicaSetupProgress: the
 * set-up writes its step and byte count there, a timer copies them into the labels, and Stop
 * raises its flag. m_running holds that object only during a run, so it doubles as the busy mark.
 * The tool names are copied into the request at the start, so setTools() has to be called before
 * setupStart() to matter for that run.
 */
#include "ReplicaSetupAssistant.h"

#include "shell/ManagerContext.h"
#include "ui/BlockingCall.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace veldry::manager::replication {

ReplicaSetupAssistant::ReplicaSetupAssistant(const ServerList &servers, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_servers(servers)
{
    setObjectName(QStringLiteral("replicaSetupAssistant"));
    setWindowTitle(tr("Set Up a Replica"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_primary = new QComboBox(this);
    m_primary->setObjectName(QStringLiteral("setupPrimary"));
    m_target = new QComboBox(this);
    m_target->setObjectName(QStringLiteral("setupTarget"));
    // Both boxes are filled in list order without sorting, because setupStart() uses the chosen
    // index directly in m_servers.entry().
    for (int i = 0; i < m_servers.count(); ++i) {
        const ServerEntry &e = m_servers.entry(i);
        const QString label = e.displayName + QStringLiteral(" (") + e.host + u':' + e.port + u')';
        m_primary->addItem(label);
        m_target->addItem(label);
    }
    form->addRow(tr("Primary:"), m_primary);
    form->addRow(tr("New replica (no user databases):"), m_target);
    layout->addLayout(form);
    m_progress = new QLabel(this);
    m_progress->setObjectName(QStringLiteral("setupProgressText"));
    layout->addWidget(m_progress);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("setupStatusText"));
    m_status->setWordWrap(true);
    // The outcome can contain the words of a server or tool; as plain text, angle brackets in them
    // are shown and not read as markup.
    m_status->setTextFormat(Qt::PlainText);
    layout->addWidget(m_status);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_stop = new QPushButton(tr("Stop"), this);
    m_stop->setObjectName(QStringLiteral("setupStopButton"));
    m_stop->setEnabled(false);
    m_start = new QPushButton(tr("Set Up"), this);
    m_start->setObjectName(QStringLiteral("setupStartButton"));
    buttons->addWidget(m_stop);
    buttons->addWidget(m_start);
    layout->addLayout(buttons);
    connect(m_start, &QPushButton::clicked, this, &ReplicaSetupAssistant::setupStart);
    connect(m_stop, &QPushButton::clicked, this, &ReplicaSetupAssistant::setupStop);
    resize(520, 200);
}

QString ReplicaSetupAssistant::replicationAccountKey(const ServerEntry &primary,
                                                     const QString &account)
{
    // Host db1, port 3307 and account a1 give "replication:db1:3307:a1". The port goes in as the
    // entry has it, so an empty one leaves two colons side by side.
    return QStringLiteral("replication:") + primary.host + u':' + primary.port + u':' + account;
}

void ReplicaSetupAssistant::setTools(const QString &dumpTool, const QString &clientTool)
{
    m_dumpTool = dumpTool;
    m_clientTool = clientTool;
}

void ReplicaSetupAssistant::setupStop()
{
    // This only raises the flag. setupStart() is still waiting for the run, and it restores the
    // buttons and shows the outcome once the run returns.
    if (m_running)
        m_running->stopped = true;
}

void ReplicaSetupAssistant::setupStart()
{
    if (m_running)
        return;
    const int p = m_primary->currentIndex(), t = m_target->currentIndex();
    // An empty box has the index -1, as when the server list has no entries.
    if (p < 0 || t < 0)
        return;
    if (p == t) {
        m_status->setText(tr("The primary and the new replica must be two servers."));
        return;
    }
    ReplicaSetupRequest rq;
    rq.primary = m_servers.entry(p);
    rq.target = m_servers.entry(t);
    if (!rq.primary.ssh.isEmpty() || !rq.target.ssh.isEmpty()) {
        m_status->setText(tr("Servers reached through SSH cannot be set up here."));
        return;
    }
    rq.account = generatedAccountName();
    rq.password = generatedPassword();
    rq.dumpTool = m_dumpTool;
    rq.clientTool = m_clientTool;
    m_account = rq.account;
    keyring::CredentialStore &credentials = ManagerContext::credentials();
    const QString key = replicationAccountKey(rq.primary, rq.account);
    // The password is stored before the run makes the account, so a store that fails ends the
    // set-up while neither server has been touched.
    if (!credentials.write(key, rq.password)) {
        m_status->setText(tr("The credential store did not keep the replication account's "
                             "password; nothing was changed."));
        return;
    }

    m_running = std::make_shared<ReplicaSetupProgress>();
    // The lambdas hold their own share of the progress object, so it does not depend on m_running
    // staying set.
    const auto progress = m_running;
    m_start->setEnabled(false);
    m_stop->setEnabled(true);
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [this, progress] {
        m_status->setText(stepText(progress->step) + QStringLiteral("..."));
        m_progress->setText(tr("%1 bytes copied").arg(progress->bytes.load()));
    });
    ticker.start(100);
    // The first tick comes only after 100 ms, so the first step is written by hand and painted at
    // once.
    m_status->setText(stepText(CheckTarget) + QStringLiteral("..."));
    m_status->repaint();
    const ui::StopControl stop
        = ui::stopControl(m_stop, this, [progress] { progress->stopped = true; });
    // The request is captured by value, so the set-up works on its own copy and not on the
    // assistant's members.
    m_result = ui::runBlocking(stop, [rq, progress] { return runReplicaSetup(rq, *progress); });
    ticker.stop();
    // The last tick may be older than the last bytes copied, so the final count is read once more.
    m_progress->setText(tr("%1 bytes copied").arg(progress->bytes.load()));
    m_running.reset();
    m_start->setEnabled(true);
    m_stop->setEnabled(false);
    if (m_result.ok) {
        m_status->setText(tr("The replica has caught up with its primary. Its replication "
                             "account %1 is kept in the credential store.")
                              .arg(rq.account));
        return;
    }
    // The stored password goes only when the account is gone too. If the account is still on the
    // primary, its password stays available under the same key.
    if (!m_result.accountMade)
        credentials.remove(key);
    // Both texts go in through one arg() call, so a "%1" inside the server's message is not taken
    // for a place to fill.
    m_status->setText(
        tr("Failed while %1: %2").arg(stepText(m_result.failedStep), m_result.message)
        + (m_result.accountMade
               ? tr(" The account %1 could not be removed from the primary.").arg(rq.account)
               : QString()));
}

} // namespace veldry::manager::replication
