/*
 * Polls the listed servers in rounds and shows their answers in a table. topologyRefresh() starts
 * a round on the UI thread and hands each connection to the pool; watchers bring the results back
 * to answered(), which stores them and schedules a shared showAnswers(). showRows() then derives
 * the rows from m_probes and updates the ones that differ. m_round tells current answers from old
 * ones, and m_pending keeps a new round from starting until it is back at zero. initWithServer()
 * has to run first, since a refresh without the model does nothing.
 */
#include "ReplicationTopologyController.h"

#include "ReplicaSetupAssistant.h"

#include "db/ConnectionOptions.h"
#include "db/TunnelRoute.h"
#include "mysql/Connection.h"
#include "prefs/PreferencesStore.h"
#include "shell/ManagerContext.h"
#include "shell/PreferenceKeys.h"
#include "ui/WindowFrames.h"
#include "ui/WindowPlacement.h"

#include <QCloseEvent>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTime>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace veldry::manager::replication {

namespace {

// Saving and restoring the window's frame must use this same name, or the saved frame is not found
// again.
const QString Frame = QStringLiteral("VeldryReplicationWindow");

prefs::PreferencesStore &store()
{
    return ManagerContext::preferences();
}

// On a worker: the way through SSH (opened on the UI thread), the connection, the questions.
TopologyProbe probe(const mysql::ConnectParams &params,
                    const db::TunnelRoute &route,
                    const std::shared_ptr<mysql::Connection> &connection)
{
    TopologyProbe p;
    // This wait blocks a pool thread and not the window. The connection is tried only once the
    // route is up.
    const db::TunnelRoute::Waited way = route.wait();
    if (!way.up) {
        p.reason = way.reason;
        return p;
    }
    if (!connection->connect(params)) {
        p.reason = QString::fromUtf8(connection->errorText());
        return p;
    }
    // Set before the questions are asked, so a server that connects but refuses one of them is
    // shown with that failure and not as unreachable.
    p.reached = true;
    p.state = db::readReplicationState(*connection);
    connection->close();
    return p;
}

} // namespace

ReplicationTopologyController::ReplicationTopologyController(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("replicationTopologyWindow"));
    setWindowTitle(tr("Replication"));
    // The timer counts in milliseconds: 10 seconds become 10000. It starts in showEvent(), not
    // here.
    m_timer.setInterval(RefreshSeconds * 1000);
    connect(&m_timer, &QTimer::timeout, this, &ReplicationTopologyController::topologyRefresh);
}

ReplicationTopologyController::~ReplicationTopologyController()
{
    // The interrupts come before the wait, so that the wait does not have to last until slow
    // servers answer or time out.
    endConnections();
    m_pool.waitForDone();
}

bool ReplicationTopologyController::initWithServer(const QString &)
{
    // The model exists once the set-up is done, so a second call succeeds without building a
    // second layout.
    if (m_model)
        return true;
    store().registerDefaults(
        { { QString::fromLatin1(keys::ReplicationLagLimit), QStringLiteral("60") } });
    m_servers = ServerList::loadShared();
    for (int i = 0; i < m_servers.count(); ++i)
        m_entries.push_back(m_servers.entry(i));
    // One empty slot per entry, at the same index as in m_entries; an empty slot means that no
    // answer has come yet.
    m_probes.assign(m_entries.size(), std::nullopt);
    // Every entry its own thread: a server that does not answer holds up only its own row.
    m_pool.setMaxThreadCount(std::max(1, int(m_entries.size())));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    m_model = new QStandardItemModel(0, ColumnCount, this);
    m_model->setHorizontalHeaderLabels(
        { tr("Server"), tr("Address"), tr("Role"), tr("Lag (s)"), tr("State") });
    topologyList = new QTableView(this);
    topologyList->setObjectName(QStringLiteral("topologyList"));
    topologyList->setModel(m_model);
    topologyList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    topologyList->setSelectionBehavior(QAbstractItemView::SelectRows);
    topologyList->verticalHeader()->hide();
    topologyList->horizontalHeader()->setStretchLastSection(true);
    topologyList->setWordWrap(false);
    layout->addWidget(topologyList, 1);
    auto *bottom = new QHBoxLayout;
    topologyStatusText = new QLabel(this);
    topologyStatusText->setObjectName(QStringLiteral("topologyStatusText"));
    bottom->addWidget(topologyStatusText, 1);
    auto *setUp = new QPushButton(tr("Set Up Replica..."), this);
    setUp->setObjectName(QStringLiteral("topologySetUpReplicaButton"));
    setUp->setAutoDefault(false);
    connect(setUp, &QPushButton::clicked, this,
            &ReplicationTopologyController::topologySetUpReplica);
    bottom->addWidget(setUp);
    layout->addLayout(bottom);
    resize(900, 360);
    ui::WindowPlacement::restoreFrame(store(), Frame, this);
    // With no answers in yet, this fills the table with the names and addresses, each row marked
    // as being asked.
    showRows();
    return true;
}

void ReplicationTopologyController::activateDoc()
{
    ui::WindowPlacement::placeNew(this);
    show();
    raise();
    activateWindow();
}

void ReplicationTopologyController::topologySetUpReplica()
{
    // The assistant is made on first use and then shown again, so a later click finds it with its
    // earlier choices.
    if (!m_assistant)
        m_assistant = new ReplicaSetupAssistant(m_servers, this);
    m_assistant->show();
    m_assistant->raise();
    m_assistant->activateWindow();
}

void ReplicationTopologyController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer.start();
    // The timer's first tick is a whole interval away, so the first round is started directly. If
    // a round is still out, the call does nothing.
    topologyRefresh();
}

void ReplicationTopologyController::hideEvent(QHideEvent *event)
{
    // This stops new rounds only; answers of a round already out are still taken in and shown.
    m_timer.stop();
    QWidget::hideEvent(event);
}

void ReplicationTopologyController::closeEvent(QCloseEvent *event)
{
    m_timer.stop();
    // The round number stays as it is, so the interrupted probes still report to answered() and
    // bring m_pending down to zero. Without that, a window shown again could not start a new
    // round.
    endConnections();
    ui::saveFrame(store(), Frame, this);
    store().flush();
    event->accept();
}

void ReplicationTopologyController::endConnections()
{
    for (const auto &c : m_open)
        c->interrupt();
    // Only this list's shares are dropped. A running probe holds its own, so its connection lives
    // until the probe ends.
    m_open.clear();
}

void ReplicationTopologyController::topologyRefresh()
{
    if (m_pending > 0 || !m_model)
        return;
    ++m_round;
    m_open.clear();
    // Set to the full count before the loop, because refused entries call answered() from inside
    // it and count down at once.
    m_pending = int(m_entries.size());
    topologyStatusText->setText(tr("Asking %n server(s)...", nullptr, m_pending));
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const ServerEntry &entry = m_entries[i];
        if (!db::validPort(entry.port)) {
            TopologyProbe refused;
            refused.reason = QStringLiteral("Invalid port: ") + entry.port + u'.';
            answered(int(i), m_round, refused);
            continue;
        }
        mysql::ConnectParams params = db::connectParams(entry, QString());
        const db::TunnelRoute route = db::TunnelRoute::open(entry, params);
        if (!route.refusal().isEmpty()) {
            TopologyProbe refused;
            refused.reason = QStringLiteral("SSH: ") + route.refusal();
            answered(int(i), m_round, refused);
            continue;
        }
        auto connection = std::make_shared<mysql::Connection>();
        // Kept here so that endConnections() can interrupt the connection while a pool thread is
        // using it.
        m_open.push_back(connection);
        auto *watcher = new QFutureWatcher<TopologyProbe>(this);
        const quint64 round = m_round;
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, i, round] {
            answered(int(i), round, watcher->result());
            watcher->deleteLater();
        });
        // The future is set after the signal is connected, so even a probe that ends at once is
        // noticed.
        watcher->setFuture(QtConcurrent::run(
            &m_pool, [params, route, connection] { return probe(params, route, connection); }));
    }
}

void ReplicationTopologyController::answered(int entry, quint64 round, const TopologyProbe &p)
{
    // An answer from an earlier round must not count down the current one, so it leaves before
    // m_pending is touched.
    if (round != m_round || size_t(entry) >= m_probes.size())
        return;
    m_probes[size_t(entry)] = p;
    --m_pending;
    m_answered.push_back(entry);
    // Answers that come in together are shown together, once the event loop has taken them all.
    if (!m_showScheduled) {
        m_showScheduled = true;
        QTimer::singleShot(0, this, &ReplicationTopologyController::showAnswers);
    }
}

void ReplicationTopologyController::showAnswers()
{
    // Cleared first, so that an answer arriving from here on schedules a showing of its own.
    m_showScheduled = false;
    showRows();
    // Roles and addresses read whole; the state takes the rest of the width.
    for (int c = ServerColumn; c < StateColumn; ++c)
        topologyList->resizeColumnToContents(c);
    // The list is moved out before the signals go out: a slot may start a new round, whose refused
    // entries append to m_answered while this loop runs. The clear() gives the moved-from vector a
    // known state.
    const std::vector<int> answered = std::move(m_answered);
    m_answered.clear();
    for (const int entry : answered)
        emit entryUpdated(entry);
    if (m_pending == 0 && !answered.empty()) {
        m_open.clear();
        topologyStatusText->setText(
            tr("Read at %1; read again every %2 s while shown.")
                .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")))
                .arg(RefreshSeconds));
        emit refreshed();
    }
}

void ReplicationTopologyController::showRows()
{
    // All rows are derived again even for a single answer, because a Galera node's role text names
    // other entries and so depends on their answers.
    std::vector<TopologyRow> rows = topologyRows(
        m_entries, m_probes, store().integer(QString::fromLatin1(keys::ReplicationLagLimit)));
    const bool fresh = m_model->rowCount() != int(rows.size());
    m_model->setRowCount(int(rows.size()));
    const QBrush marked(QColor(255, 205, 200));
    for (int r = 0; r < int(rows.size()); ++r) {
        const TopologyRow &row = rows[size_t(r)];
        // Answers come one by one: only the rows they changed are touched (and repainted).
        if (!fresh && size_t(r) < m_rows.size()) {
            // The address is not compared, since it comes from m_entries, which stays the same
            // after initWithServer().
            const TopologyRow &was = m_rows[size_t(r)];
            if (was.role == row.role && was.lag == row.lag && was.state == row.state
                && was.alert == row.alert && was.server == row.server)
                continue;
        }
        const QString texts[ColumnCount]
            = { row.server, row.address, row.role, row.lag, row.state };
        for (int c = 0; c < ColumnCount; ++c) {
            QStandardItem *item = m_model->item(r, c);
            // Items are made the first time a cell is filled and reused afterwards, so the
            // alignment needs setting only once.
            if (!item) {
                item = new QStandardItem;
                if (c == LagColumn)
                    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                m_model->setItem(r, c, item);
            }
            item->setText(texts[c]);
            item->setToolTip(texts[c]);
            item->setData(row.alert, AlertRole);
            // An empty QVariant takes the marking colour away again when a row recovers.
            item->setData(row.alert ? QVariant(marked) : QVariant(), Qt::BackgroundRole);
        }
    }
    // Replaced only after the loop, which still compares against the rows shown before.
    m_rows = std::move(rows);
}

} // namespace veldry::manager::replication
