/*
 * Runs the privilege editor: a slot takes the operation guard, reads the controls of its table,
 * does the server work through withConnection and puts the outcome into the controls and the
 * status line. A refresh fills a grid, selects its first row and loads that entry's details; a
 * save sends the detail area back as a plan built for the account layout. The private methods do
 * not check for a running operation themselves, so their callers hold the guard, and one may call
 * another within the same operation. The quiet flag, the known layout and the missing host table
 * are shared by all three tables.
 */
#include "PrivConPanelPrivate.h"

#include "EntryGridModel.h"
#include "PrivTexts.h"
#include "PrivilegeStatements.h"

#include "shell/ManagerContext.h"
#include "shell/PreferenceKeys.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDialog>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTableView>

#include <utility>

namespace veldry::manager::privileges {

// Stores the controls in the panel's own slot for the table before wiring them, because the model
// and the box map have to end up in the stored copy and not in the parameter.
void PrivConPanel::Private::setUpTable(TableControls controls,
                                       QStringList titles,
                                       const TableSlots &targets)
{
    const GrantTable table = controls.table;
    TableControls &t = of(table);
    t = std::move(controls);
    setUpTableControls(t, q, std::move(titles), targets, [this, table] {
        // Selection changes made by code arrive here too. The quiet flag and the busy check let
        // only the user's own selection start a load, which then takes its own guard.
        if (quietSelection || op.busy())
            return;
        const auto guard = op.begin();
        detailLoad(table);
    });
}

int PrivConPanel::Private::chosenServer() const
{
    return serverSource ? serverSource() : -1;
}

// Common start of the server operations. With `server` set, that index is used instead of the
// current choice, so a caller can stay with a server picked earlier. Returns nullopt when there is
// no usable index, with the status text set and the spinner already stopped, so callers can simply
// return.
std::optional<ServerEntry> PrivConPanel::Private::startOnEntry(std::optional<int> server)
{
    status.startSpinner();
    const int index = server.value_or(chosenServer());
    // Valid indexes run from 0 to count() - 1: with three servers, 2 is accepted, while 3 and the
    // -1 for "none chosen" both end here.
    if (index < 0 || index >= servers.count()) {
        status.showText(noServerText());
        status.stopSpinner();
        return std::nullopt;
    }
    return servers.entry(index);
}

// Returns false only when no server is chosen, in which case the grid keeps its rows. True does
// not mean that rows were read: after a failed connection or query the grid is empty and the
// result is still true.
bool PrivConPanel::Private::loadList(GrantTable table)
{
    const auto entry = startOnEntry();
    if (!entry)
        return false;
    TableControls &t = of(table);
    {
        const QScopedValueRollback quiet(quietSelection, true);
        // Rows and role flags are emptied together before the read, so a failure cannot leave the
        // old server's entries on view or flags that belong to other rows.
        t.model->clear();
        t.roles.clear();
    }
    // The selection went with the rows: what the area shows may be of another server or gone.
    detailNotLoaded(table);

    const bool isHost = table == GrantTable::Host;
    // The lambda captures the table by value and touches no control; the results go into the
    // widgets after withConnection has returned.
    const auto outcome = withConnection(
        *entry, [table](mysql::Connection &c) { return readEntries(c, table); },
        accessingTextWithoutPort(*entry));
    if (!outcome)
        return true;
    // Replaced only when the read brought a layout, so a db read does not wipe what an earlier
    // probe found.
    if (outcome->layout)
        layout = outcome->layout;
    if (outcome->state == ReadState::Ok) {
        const QScopedValueRollback quiet(quietSelection, true);
        t.model->setColumns(outcome->columns);
        // roles is indexed by grid row, so it has to be set from the same read as the columns.
        t.roles = outcome->roles;
        status.showText(DbOperation::idleText());
    } else {
        status.showText(readFailureText(outcome->state));
    }
    if (isHost) {
        // Judged anew on each host read that got an outcome: a server with the table clears the
        // flag again. Without a connection the flag keeps its last value.
        noHostTable = outcome->state == ReadState::NoHostTable;
        applyHostTableState();
    }
    return true;
}

void PrivConPanel::Private::applyHostTableState()
{
    TableControls &t = of(GrantTable::Host);
    ui.hostNotice->setText(noHostTable ? noHostTableText() : QString());
    ui.hostNotice->setVisible(noHostTable);
    t.add->setEnabled(!noHostTable);
    t.del->setEnabled(!noHostTable);
    // Only the switching off happens here. When the table exists, boxes and buttons stay as they
    // are until an entry is loaded or changed.
    if (noHostTable) {
        t.setBoxesEnabled(false);
        t.setSaveEnabled(false);
    }
}

void PrivConPanel::Private::refresh(GrantTable table)
{
    if (!loadList(table))
        return;
    TableControls &t = of(table);
    // An empty grid means no entries or a failed read. loadList has already turned the detail area
    // off and set the status text, so nothing is left to do.
    if (t.model->rowCount() == 0)
        return;
    {
        // Selecting row 0 again emits nothing, so the details are loaded here in every case.
        const QScopedValueRollback quiet(quietSelection, true);
        // Selecting whole rows and clearing the rest leaves exactly one selected row, which is
        // what selectedRow() needs to answer 0 instead of -1.
        t.grid->selectionModel()->select(
            t.model->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        t.grid->setCurrentIndex(t.model->index(0, 0));
    }
    detailLoad(table);
}

void PrivConPanel::Private::refreshAfterWrite(GrantTable table, bool written)
{
    // refresh writes its own status texts, so the text of a failed write is kept here and put back
    // afterwards; after a successful write the refresh's text stands.
    const QString outcome = status.text();
    refresh(table);
    if (!written)
        status.showText(outcome);
}

// Turns off the boxes and Save and Discard but leaves the texts and check marks as they were. A
// completed detailLoad turns the boxes on again.
void PrivConPanel::Private::detailNotLoaded(GrantTable table)
{
    const TableControls &t = of(table);
    t.setBoxesEnabled(false);
    t.setSaveEnabled(false);
}

// Loads the entry of the single selected row into the detail area. It works from the grid's key,
// not from the fields, so it also restores boxes the user has changed.
void PrivConPanel::Private::detailLoad(GrantTable table)
{
    // Every way out but a completed load leaves the area off: the fields then still show the
    // entry loaded before, while the grid highlights another.
    const auto entry = startOnEntry();
    if (!entry) {
        detailNotLoaded(table);
        return;
    }
    TableControls &t = of(table);
    const int row = t.selectedRow();
    if (row < 0) {
        detailNotLoaded(table);
        // startOnEntry succeeded and left the spinner running; no connection follows that could
        // end it, so it is stopped here.
        status.stopSpinner();
        return;
    }
    // Copied out of the model before the connection is used, so the read needs no access to the
    // grid.
    const EntryIdentity selected = t.rowIdentity(row);
    const auto outcome = withConnection(
        *entry, [table, selected](mysql::Connection &c) { return readDetail(c, table, selected); },
        accessingTextWithoutPort(*entry));
    if (!outcome) {
        detailNotLoaded(table);
        return;
    }
    if (outcome->state != ReadState::Ok) {
        detailNotLoaded(table);
        status.showText(readFailureText(outcome->state));
        return;
    }
    // With no rows the loop below does not run, so the area stays off while the status still ends
    // as idle.
    if (outcome->rows.empty()) // the entry is gone
        detailNotLoaded(table);
    const auto &privileges = detailPrivileges(table);
    for (const DetailRow &d : outcome->rows) {
        // The positions follow the identity list of the detail read: host, database, user for db;
        // host, database for host; host, user, password for user. The order here has to match
        // detailStatement().
        t.host->setText(d.identity.value(0));
        switch (table) {
        case GrantTable::Db:
            t.db->setText(d.identity.value(1));
            t.user->setText(d.identity.value(2));
            break;
        case GrantTable::Host:
            t.db->setText(d.identity.value(1));
            break;
        case GrantTable::User:
            t.user->setText(d.identity.value(1));
            t.password->setText(d.identity.value(2));
            break;
        }
        // granted is parallel to detailPrivileges(), so one index serves both. setChecked does not
        // emit clicked, so filling the boxes does not count as a change by the user and does not
        // enable Save.
        for (size_t i = 0; i < privileges.size(); ++i)
            t.boxes[privileges[i].column]->setChecked(d.granted[i]);
        // The fields show no role flag, so it is remembered from the grid row; fieldIdentity hands
        // it to the next save.
        t.shownRole = selected.role;
        t.setBoxesEnabled(true);
    }
    status.showText(DbOperation::idleText());
}

// Sends a plan and reports how it ended. `result` is written only when the connection gave an
// outcome; otherwise the caller's object keeps its initial values, so callers must start with a
// fresh one.
bool PrivConPanel::Private::runWrite(bool probe,
                                     bool reloadAfterTableWrite,
                                     Planner plan,
                                     std::optional<int> server,
                                     WriteOutcome *result)
{
    const auto entry = startOnEntry(server);
    if (!entry)
        return false;
    const auto outcome = withConnection(
        *entry, [probe, reloadAfterTableWrite, plan = std::move(plan)](mysql::Connection &c) {
            return runWritePlan(c, probe, reloadAfterTableWrite, plan);
        });
    if (!outcome)
        return false;
    if (result)
        *result = *outcome;
    if (outcome->layout)
        layout = outcome->layout;
    // These two cases come before `ok`, because each has a text of its own that says more than the
    // general error text.
    if (outcome->noRowMatched)
        status.showText(noEntryMatchedText());
    else if (outcome->roleGone)
        status.showText(roleGoneText());
    else
        status.showText(outcome->ok ? DbOperation::idleText()
                                    : DbOperation::errorText(outcome->error));
    return outcome->ok;
}

void PrivConPanel::Private::save(GrantTable table)
{
    TableControls &t = of(table);
    if (table == GrantTable::Host && noHostTable)
        return;
    // Boxes and fields are read here, before the connection is used, and captured as copies, so
    // the planner needs no widget.
    const QStringList on = t.switchedOn();
    const EntryIdentity id = t.fieldIdentity();
    WriteOutcome outcome;
    // A db entry's write is followed by a grant reload where accounts live elsewhere.
    const bool ok = runWrite(
        table != GrantTable::Host, table != GrantTable::User,
        [table, on, id](const std::optional<AccountTables> &layout) {
            return savePlan(table, on, id, layout);
        },
        std::nullopt, &outcome);
    // Both buttons go off whatever the outcome; the next click on a box turns them on again.
    t.setSaveEnabled(false);
    // Nothing is there that the area could still save to.
    if (outcome.noRowMatched || outcome.roleGone)
        detailNotLoaded(table);
    // Only a save that reached the server is worth activating; a reload after a refused one
    // would end in "all changes have been activated".
    if (host == Host::Embedded && ok)
        reload();
}

void PrivConPanel::Private::discard(GrantTable table)
{
    TableControls &t = of(table);
    // Without exactly one selected row there is no entry to go back to, and the area stays
    // untouched.
    if (t.selectedRow() < 0)
        return;
    detailLoad(table);
    // A completed load does not touch these buttons, so they are turned off here.
    t.setSaveEnabled(false);
}

// Asks the server to reload its grant tables and puts the result into reloadText. Without a chosen
// server it returns early: the earlier text stays and the reload window does not open.
void PrivConPanel::Private::reload()
{
    const auto entry = startOnEntry();
    if (!entry)
        return;
    const auto outcome
        = withConnection(*entry, [](mysql::Connection &c) { return reloadGrantTables(c); });
    if (!outcome) {
        // Not reached: say so instead of leaving the outcome of an earlier reload on view.
        reloadText->setText(reloadFailedText(status.text()));
    } else if (!outcome->ok) {
        reloadText->setText(reloadFailedText(outcome->error));
    } else {
        // The status line keeps the access text: no "Status: Idle." after a reload.
        reloadText->setText(reloadDoneText());
    }
    // Opened after the text is set, and for failures as well as for success.
    if (host == Host::Window)
        sheets->reloadWindow->open();
}

// --- PrivConPanel ---------------------------------------------------------------------------

PrivConPanel::PrivConPanel(QWidget *parent)
    : PrivConPanel(Host::Embedded, parent)
{ }

// The order matters: setupUi makes the widgets that the tables refer to, and the sheets have to
// exist before reloadText can move into the reload window.
PrivConPanel::PrivConPanel(Host host, QWidget *parent)
    : QWidget(parent)
    , d(std::make_unique<Private>(this))
{
    d->host = host;
    d->ui.setupUi(this);
    // Set after setupUi, so it replaces any name the form gave the widget.
    setObjectName(host == Host::Window ? QStringLiteral("PrivConnections")
                                       : QStringLiteral("privController"));
    d->status = ui::StatusLine::forWindow(this);
    d->op.useStatusLine(d->status);
    d->sheets = std::make_unique<PrivSheets>(this);

    d->reloadText = new QLabel(this);
    d->reloadText->setObjectName(QStringLiteral("reloadText"));
    d->reloadText->setWordWrap(true);
    if (host == Host::Window) {
        d->reloadText->setParent(d->sheets->reloadWindow);
        // The cast is unchecked: the reload window's layout has to be a QBoxLayout.
        static_cast<QBoxLayout *>(d->sheets->reloadWindow->layout())
            ->insertWidget(0, d->reloadText);
    } else {
        // No pop-up of its own: the host window chooses the server. The reload outcome stays
        // on view beside the reload button.
        d->ui.dbServerSelection->hide();
        d->ui.dbServerSelectionLabel->hide();
        d->ui.serverLayout->insertWidget(0, d->reloadText, 1);
    }

    const Ui::PrivConnections &u = d->ui;
    // Controls left out here stay null, and fieldIdentity relies on that. The titles are also the
    // keys by which rowIdentity looks up values, so renaming one means changing both. The slots
    // are given by position (switch, save, discard, add, delete, selected) and share one type, so
    // the compiler would not notice two of them swapped.
    d->setUpTable({ .table = GrantTable::Db,
                    .grid = u.dbEntryList,
                    .host = u.dbConnHost,
                    .db = u.dbConnDatabase,
                    .user = u.dbConnUser,
                    .save = u.dbConnSaveButton,
                    .discard = u.dbConnDiscardButton,
                    .add = u.dbEntryAdd,
                    .del = u.dbEntryDel },
                  { QStringLiteral("Host"), QStringLiteral("Database"), QStringLiteral("User") },
                  { &PrivConPanel::dbSwitchChanged, &PrivConPanel::dbSave, &PrivConPanel::dbDiscard,
                    &PrivConPanel::dbEntryAdd, &PrivConPanel::dbEntryDel,
                    &PrivConPanel::dbEntrySelected });
    // No user field: entries of this table are identified by host and database alone.
    d->setUpTable({ .table = GrantTable::Host,
                    .grid = u.hostEntryList,
                    .host = u.hostConnHost,
                    .db = u.hostConnDatabase,
                    .save = u.hostSaveButton,
                    .discard = u.hostDiscardButton,
                    .add = u.hostEntryAdd,
                    .del = u.hostEntryDel },
                  { QStringLiteral("Host"), QStringLiteral("Database") },
                  { &PrivConPanel::hostSwitchChanged, &PrivConPanel::hostSave,
                    &PrivConPanel::hostDiscard, &PrivConPanel::hostEntryAdd,
                    &PrivConPanel::hostEntryDel, &PrivConPanel::hostEntrySelected });
    // The only table with a password field, and it has no database field.
    d->setUpTable({ .table = GrantTable::User,
                    .grid = u.userEntryList,
                    .host = u.userConnHost,
                    .user = u.userConnUser,
                    .password = u.userConnPassword,
                    .save = u.userSaveButton,
                    .discard = u.userDiscardButton,
                    .add = u.userEntryAdd,
                    .del = u.userEntryDel },
                  { QStringLiteral("Host"), QStringLiteral("User") },
                  { &PrivConPanel::userSwitchChanged, &PrivConPanel::userSave,
                    &PrivConPanel::userDiscard, &PrivConPanel::userEntryAdd,
                    &PrivConPanel::userEntryDel, &PrivConPanel::userEntrySelected });
    connect(u.reloadButton, &QPushButton::clicked, this, &PrivConPanel::reloadPrivileges);

    d->setUpSheets();

    // At wake: the server list for the editor's lifetime, and the table designer's default.
    prefs::PreferencesStore &store = ManagerContext::preferences();
    ServerList::registerDefaults(store);
    store.registerDefaults({ { QString::fromLatin1(keys::ExpertMode), QStringLiteral("YES") } });
    d->servers = ServerList::loadShared(d->status);
}

// Defined here, where Private is a complete type, as the unique_ptr needs in order to delete it.
PrivConPanel::~PrivConPanel() = default;

PrivConPanel::Host PrivConPanel::host() const
{
    return d->host;
}

void PrivConPanel::setServerSource(std::function<int()> selectedEntryIndex)
{
    d->serverSource = std::move(selectedEntryIndex);
}

void PrivConPanel::setStatusLine(const ui::StatusLine &status)
{
    // Both holders get the new status line before the old controls are deleted, so neither still
    // refers to them. With the pointers nulled, a second call deletes nothing.
    d->status = status;
    d->op.useStatusLine(status);
    // The editor's own row would be a second status line under the same names.
    delete d->ui.statusText;
    delete d->ui.statusProgress;
    delete d->ui.stopButton;
    d->ui.statusText = nullptr;
    d->ui.statusProgress = nullptr;
    d->ui.stopButton = nullptr;
}

ui::StatusLine PrivConPanel::statusLine() const
{
    return d->status;
}

const ServerList &PrivConPanel::servers() const
{
    return d->servers;
}

// Also returns false, without sending anything, while another operation runs.
bool PrivConPanel::runDBCommand(const QString &statement)
{
    if (d->op.busy())
        return false;
    const auto guard = d->op.begin();
    // The string list converts to a plain WritePlan: no probe, no check that an entry exists, no
    // grant reload. A statement that matches no row is therefore not reported as such.
    return d->runWrite(false, false,
                       [statement](const auto &) { return QStringList { statement }; });
}

// A name other than these three loads nothing. No row is selected afterwards, so the table's
// detail area stays off.
void PrivConPanel::loadList(const QString &kind)
{
    if (d->op.busy())
        return;
    const auto guard = d->op.begin();
    if (kind == QLatin1String("db"))
        d->loadList(GrantTable::Db);
    else if (kind == QLatin1String("host"))
        d->loadList(GrantTable::Host);
    else if (kind == QLatin1String("user"))
        d->loadList(GrantTable::User);
}

// Body of the simple action slots. A call during a running operation is dropped, not queued, and
// the guard lives until the body has finished, including everything it calls.
#define VELDRY_PRIV_ACTION(slot, body)                                                             \
    void PrivConPanel::slot()                                                                      \
    {                                                                                              \
        if (d->op.busy())                                                                          \
            return;                                                                                \
        const auto guard = d->op.begin();                                                          \
        body;                                                                                      \
    }

VELDRY_PRIV_ACTION(dbRefresh, d->refresh(GrantTable::Db))
VELDRY_PRIV_ACTION(hostRefresh, d->refresh(GrantTable::Host))
VELDRY_PRIV_ACTION(userRefresh, d->refresh(GrantTable::User))
VELDRY_PRIV_ACTION(dbSave, d->save(GrantTable::Db))
VELDRY_PRIV_ACTION(hostSave, d->save(GrantTable::Host))
VELDRY_PRIV_ACTION(userSave, d->save(GrantTable::User))
VELDRY_PRIV_ACTION(dbDiscard, d->discard(GrantTable::Db))
VELDRY_PRIV_ACTION(hostDiscard, d->discard(GrantTable::Host))
VELDRY_PRIV_ACTION(userDiscard, d->discard(GrantTable::User))
VELDRY_PRIV_ACTION(reloadPrivileges, d->reload())

#undef VELDRY_PRIV_ACTION

void PrivConPanel::dbServerSelectionChanged()
{
    if (d->op.busy())
        return;
    // One guard covers all three loads. Each load asks for the server and connects on its own, so
    // a failure in one does not stop the next, and the status line ends with the text of the last.
    const auto guard = d->op.begin();
    d->loadList(GrantTable::Db);
    d->loadList(GrantTable::User);
    d->loadList(GrantTable::Host);
}

void PrivConPanel::dbFieldsEnabled(bool enabled)
{
    // Changes the boxes only; Save and Discard keep their state.
    d->of(GrantTable::Db).setBoxesEnabled(enabled);
}

void PrivConPanel::hostFieldsEnabled(bool enabled)
{
    // Without a host table the boxes stay off even when the caller asks for them.
    d->of(GrantTable::Host).setBoxesEnabled(enabled && !d->noHostTable);
}

void PrivConPanel::userFieldsEnabled(bool enabled)
{
    d->of(GrantTable::User).setBoxesEnabled(enabled);
}

void PrivConPanel::dbSwitchChanged()
{
    d->of(GrantTable::Db).setSaveEnabled(true);
}

void PrivConPanel::hostSwitchChanged()
{
    // Save stays off without a host table, in step with the check at the start of save().
    if (!d->noHostTable)
        d->of(GrantTable::Host).setSaveEnabled(true);
}

void PrivConPanel::userSwitchChanged()
{
    d->of(GrantTable::User).setSaveEnabled(true);
}

void PrivConPanel::reloadOK()
{
    d->sheets->reloadWindow->close();
}

// These exist because setUpTableControls connects each grid's clicked signal to a slot from
// TableSlots; loading here as well would read the entry twice.
void PrivConPanel::dbEntrySelected() { }
void PrivConPanel::hostEntrySelected() { }
void PrivConPanel::userEntrySelected() { }

} // namespace veldry::manager::privileges
