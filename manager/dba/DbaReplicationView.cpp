// The DBA panel's replication view and its actions on replica connections.

#include "DbaReplicationView.h"

#include "DbaAlert.h"
#include "MySQLDBAPanel.h"

#include "grid/GridView.h"
#include "grid/ResultGridModel.h"
#include "mysql/Connection.h"

#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

namespace veldry::manager::dba {

using V = DbaResultsWindow;

namespace {

// Plain text format keeps values from the server, such as a GTID position, from being interpreted
// as markup. The label belongs to the page, and its text can be selected for copying.
QLabel *caption(QWidget *page, const char *name, const QString &text)
{
    auto *label = new QLabel(text, page);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A list for the lower parts of the page. Its height is capped at 140 so that several of them can
// stand below the replica list. Setting the model does not pass ownership to the list; the
// constructor gives each model the page as its parent.
grid::GridView *smallList(QWidget *page, const char *name, grid::ResultGridModel *model)
{
    auto *list = new grid::GridView(page);
    list->setObjectName(QLatin1String(name));
    list->setModel(model);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSortMode(grid::GridView::SortMode::HeldRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->verticalHeader()->setDefaultSectionSize(20);
    list->horizontalHeader()->setStretchLastSection(true);
    list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list->setMaximumHeight(140);
    return list;
}

// An empty name stands for the default connection. A connection named eu reads as: the replica
// connection "eu".
QString connectionWords(const QString &name)
{
    return name.isEmpty() ? QStringLiteral("the default replica connection")
                          : QStringLiteral("the replica connection \"") + name + u'"';
}

} // namespace

// Extends a page the results window has already built, so that window must exist first. The cast
// relies on makeView() having given the page a QVBoxLayout.
DbaReplicationView::DbaReplicationView(MySQLDBAPanel &panel)
    : m_panel(panel)
{
    const ResultView &v = m_panel.resultsWindow_->view(V::Replication);
    auto *layout = static_cast<QVBoxLayout *>(v.page->layout());
    // heading, [none, replica caption], replica list, [primary, binlog, hosts, galera], buttons
    m_none = caption(v.page, "replNoneText", QString());
    m_replicaCaption = caption(v.page, "replReplicaText", QObject::tr("As a replica:"));
    // The page starts as heading 0, replica list 1, buttons 2. These two inserts move the list to
    // 3 and the buttons to 4.
    layout->insertWidget(1, m_none);
    layout->insertWidget(2, m_replicaCaption);
    m_primary = caption(v.page, "replBinlogText", QString());
    m_binlogModel = new grid::ResultGridModel(v.page);
    m_binlogList = smallList(v.page, "replBinlogList", m_binlogModel);
    m_hostsCaption = caption(v.page, "replHostsText", QObject::tr("Replicas connected to it:"));
    m_hostsModel = new grid::ResultGridModel(v.page);
    m_hostsList = smallList(v.page, "replHostsList", m_hostsModel);
    m_galeraCaption = caption(v.page, "replGaleraText", QObject::tr("As a Galera node:"));
    m_galeraModel = new grid::ResultGridModel(v.page);
    m_galeraList = smallList(v.page, "replGaleraList", m_galeraModel);
    // Position 4 is where the buttons now stand. The six widgets take 4 to 9 and push the buttons
    // to 10, so the button row stays the last item, where addButton() looks for it.
    int at = 4;
    for (QWidget *w : std::initializer_list<QWidget *> {
             m_primary, m_binlogList, m_hostsCaption, m_hostsList, m_galeraCaption, m_galeraList })
        layout->insertWidget(at++, w);
    // Starts the page in its unread state: the empty server name leaves the heading blank and
    // hides both the "not a replica" line and the binary log line.
    show(db::ReplicationState(), QString());
}

void DbaReplicationView::viewReplicationList()
{
    if (m_panel.m_op.busy())
        return;
    const QString key = m_panel.selectedServerKey();
    // The lookup also covers the case of no selection: without an entry the view keeps what it
    // showed before.
    const auto entry = m_panel.entryForKey(key);
    if (!entry)
        return;
    std::optional<db::ReplicationState> state;
    {
        // The wait covers only the exchange with the server and ends with this block, before the
        // widgets are filled. The result stays empty when withConnection() gives no state.
        const auto wait = m_panel.m_op.begin();
        state = m_panel.operation().withConnection(
            *entry, QString(), [](mysql::Connection &c) { return db::readReplicationState(c); });
    }
    // Remembered for chosenConnection(), so that a later action goes to the server these rows came
    // from. It must change together with the rows shown.
    m_shownKey = key;
    show(state ? *state : db::ReplicationState(), entry->displayName);
    // The view shows what was read before a refusal; the refusal says why the rest is missing.
    if (state && !state->failure.isEmpty())
        m_panel.m_status.showText(DbOperation::errorText(state->failure));
}

// Fills every part of the page from one state and then decides which parts are visible. Hidden
// lists are filled too, so none keeps rows of an earlier server.
void DbaReplicationView::show(const db::ReplicationState &state, const QString &serverName)
{
    m_state = state;
    const ResultView &v = m_panel.resultsWindow_->view(V::Replication);
    v.heading->setText(serverName.isEmpty() ? QString()
                                            : QStringLiteral("Replication on ") + serverName);
    // An empty server name is the sign that nothing has been read yet.
    const bool read = !serverName.isEmpty();
    m_none->setText(QObject::tr("This server is not a replica, has no binary log and is not a "
                                "Galera node."));
    // After a failure the line stays hidden: a role missing from the state may just not have been
    // read, so the page must not claim that the server has none.
    m_none->setVisible(read && state.isNone() && state.failure.isEmpty());

    v.model->setGrid(state.replicas, db::replicaColumnTitles());
    showGridIn(v.list);
    m_replicaCaption->setVisible(state.isReplica());
    v.list->setVisible(state.isReplica());

    // The parts below follow different tests. The summary line appears for a server in any role,
    // the status list when the binary log is on, and the list of connected replicas only when
    // isPrimary() holds.
    const bool primary = state.isPrimary();
    QString binlog = QStringLiteral("Binary log: ")
        + (state.binlogOn ? QStringLiteral("on") : QStringLiteral("off"));
    // With the log off, server id 2 and no position, the line reads: Binary log: off, server id 2,
    // GTID binlog position (none).
    binlog += QStringLiteral(", server id ") + state.serverId;
    binlog += QStringLiteral(", GTID binlog position ")
        + (state.gtidBinlogPos.isEmpty() ? QStringLiteral("(none)") : state.gtidBinlogPos);
    m_primary->setText(binlog);
    m_primary->setVisible(read && state.failure.isEmpty() && !state.isNone());
    m_binlogModel->setGrid(state.binlogStatus);
    showGridIn(m_binlogList);
    m_binlogList->setVisible(state.binlogOn);
    m_hostsModel->setGrid(state.replicaHosts, db::replicaHostColumnTitles());
    showGridIn(m_hostsList);
    m_hostsCaption->setVisible(primary);
    m_hostsList->setVisible(primary);

    m_galeraModel->setGrid(state.galeraStatus, { QObject::tr("Status"), QObject::tr("Value") });
    showGridIn(m_galeraList);
    m_galeraCaption->setVisible(state.galera);
    m_galeraList->setVisible(state.galera);
}

// Turns the selected row into a self-contained copy of what an action needs, or nothing when there
// is no usable row, no server read or no entry for it any more. Copies matter because the rows and
// the browser's selection can change while the question is open.
std::optional<DbaReplicationView::Chosen> DbaReplicationView::chosenConnection() const
{
    const ResultView &v = m_panel.resultsWindow_->view(V::Replication);
    const int row = MySQLDBAPanel::selectedRow(v.list);
    // The model's own rows: a click on a header sorts them, the links keep the server's order.
    const ResultGrid &rows = v.model->grid();
    // The column count is compared with the full replica layout before cells are read by column
    // constant; a grid of any other shape is treated as having no selection.
    if (row < 0 || row >= rows.rowCount() || rows.columnCount() != db::ReplicaColumnCount
        || m_shownKey.isEmpty())
        return std::nullopt;
    // The server the rows were read from, not whatever the browser has selected since.
    const auto entry = m_panel.entryForKey(m_shownKey);
    if (!entry)
        return std::nullopt;
    return Chosen { m_shownKey, *entry, rows.value(db::ReplicaConnectionName, row),
                    rows.value(db::ReplicaLastSqlError, row) };
}

void DbaReplicationView::viewReplicationDoStart()
{
    ask(Act::Start);
}

void DbaReplicationView::viewReplicationDoStop()
{
    ask(Act::Stop);
}

void DbaReplicationView::viewReplicationDoSkip()
{
    ask(Act::Skip);
}

// Only puts the question; no statement is sent from here. The three actions differ in wording, and
// the confirmed one continues in act().
void DbaReplicationView::ask(Act act)
{
    if (m_panel.m_op.busy())
        return;
    const auto chosen = chosenConnection();
    if (!chosen)
        return;
    // Gives the name, host and port together, for example "Main" (db1:3306), so that servers with
    // similar display names can be told apart.
    const QString server = QStringLiteral("\"") + chosen->entry.displayName + QStringLiteral("\" (")
        + chosen->entry.host + u':' + chosen->entry.port + u')';
    const QString what = connectionWords(chosen->connection);
    QString title, message, about, button;
    const char *name = nullptr;
    switch (act) {
    case Act::Start:
        name = "startReplicaAlert";
        title = QObject::tr("Start Replica");
        message = QStringLiteral("Start ") + what + QStringLiteral(" on ") + server + u'?';
        about = QObject::tr("The replica connects to its primary and applies what it missed.");
        button = QObject::tr("Start");
        break;
    case Act::Stop:
        name = "stopReplicaAlert";
        title = QObject::tr("Stop Replica");
        message = QStringLiteral("Stop ") + what + QStringLiteral(" on ") + server + u'?';
        about = QObject::tr("The replica falls behind its primary until it is started again.");
        button = QObject::tr("Stop");
        break;
    case Act::Skip:
        name = "skipEventAlert";
        title = QObject::tr("Skip Event");
        message
            = QStringLiteral("Skip one event of ") + what + QStringLiteral(" on ") + server + u'?';
        // The skip question quotes the SQL error read with the row, so the user sees which failure
        // is being passed over. The warning about lost data follows in both cases.
        about = (chosen->sqlError.isEmpty()
                     ? QObject::tr("The connection reports no SQL error.")
                     : QStringLiteral("The event failed with: ") + chosen->sqlError)
            + QObject::tr("\nThe skipped event is lost on this replica; its data may then differ "
                          "from the primary's.");
        button = QObject::tr("Skip Event");
        break;
    }
    // The chosen connection is captured by value, since the local one ends with this function
    // while the alert may still be open. The captured act hides the method of the same name, hence
    // this->act.
    openAlert(m_panel.resultsWindow_, name, title, message, about, button, QObject::tr("Cancel"),
              [this, act, chosen = *chosen] { this->act(act, chosen); });
}

void DbaReplicationView::act(Act act, const Chosen &chosen)
{
    // Checked again although ask() did so: another operation may have started while the question
    // was open.
    if (m_panel.m_op.busy())
        return;
    QStringList statements;
    switch (act) {
    case Act::Start:
        statements = { db::startReplicaStatement(chosen.connection) };
        break;
    case Act::Stop:
        statements = { db::stopReplicaStatement(chosen.connection) };
        break;
    case Act::Skip:
        // Skipping needs a list of statements whose order matters, so all three actions go through
        // runInOrder(); start and stop are lists of one.
        statements = db::skipEventStatements(chosen.connection);
        break;
    }
    // Two levels of absence. The outer one empty means the statements got no outcome from a
    // connection; the inner one empty means they ran without a refusal; an inner text is the
    // refusal itself.
    std::optional<std::optional<QString>> refusal;
    {
        // The block must close before viewReplicationList() is called below, because that method
        // returns at once while the panel is busy.
        const auto wait = m_panel.m_op.begin();
        refusal = m_panel.operation().withConnection(
            chosen.entry, QString(),
            [statements](mysql::Connection &c) { return db::runInOrder(c, statements); });
    }
    if (!refusal)
        return; // the login failure or Stop says so
    const QString said = refusal->has_value() ? DbOperation::errorText(**refusal) : QString();
    // The view shows the server as it is now, when it still shows that server.
    if (m_panel.selectedServerKey() == chosen.serverKey)
        viewReplicationList();
    // Shown after the view has been read again, as that read can put its own message in the status
    // line. In this order the refusal of the action is the one left standing.
    if (!said.isEmpty())
        m_panel.m_status.showText(said);
}

} // namespace veldry::manager::dba

// The panel's slots of the replication view.
namespace veldry::manager::dba {

// The panel's slots only forward, so m_replication must be created before any of them can be
// triggered.
void MySQLDBAPanel::viewReplicationList()
{
    m_replication->viewReplicationList();
}

void MySQLDBAPanel::viewReplicationDoStart()
{
    m_replication->viewReplicationDoStart();
}

void MySQLDBAPanel::viewReplicationDoStop()
{
    m_replication->viewReplicationDoStop();
}

void MySQLDBAPanel::viewReplicationDoSkip()
{
    m_replication->viewReplicationDoSkip();
}

} // namespace veldry::manager::dba
