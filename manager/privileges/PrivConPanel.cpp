#include "PrivConPanel.h"

#include "EntryGridModel.h"
#include "PrivSheets.h"
#include "PrivilegeStatements.h"
#include "ui_PrivConnections.h"

#include "db/AccountTables.h"
#include "shell/DbOperation.h"
#include "shell/ManagerContext.h"
#include "shell/PreferenceKeys.h"
#include "shell/WindowOperation.h"
#include "db/ServerList.h"

#include <QCheckBox>
#include <QDialog>
#include <QHeaderView>
#include <QHideEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTableView>

#include <array>
#include <map>
#include <utility>

namespace veldry::manager::privileges {

namespace {

constexpr unsigned RefreshGrant = 1; // the client library's REFRESH_GRANT

QString noServerText()
{
    return QStringLiteral("No server selected. Aborting.");
}
QString noHostTableText()
{
    return QStringLiteral("This server has no host table");
}
QString noEntryMatchedText()
{
    return QStringLiteral(
        "ERROR: No entry matched what the fields show (it may have been deleted meanwhile): "
        "nothing was saved.");
}
QString roleGoneText()
{
    return QStringLiteral("ERROR: This role does not exist any more: nothing was saved.");
}
QString reloadDoneText()
{
    return QStringLiteral("Reload Done. All changes to the privilege system have been activated");
}
QString reloadFailedText(const QString &error)
{
    return QStringLiteral("Reload failed. Error: '") + error + u'\'';
}

// The grid and detail loads show the server without its port.
QString accessingTextWithoutPort(const ServerEntry &entry)
{
    return QStringLiteral("Accessing Server ") + entry.host + QStringLiteral(" with user ")
        + entry.user;
}

// What the editor keeps of one grant table's controls.
struct TableControls
{
    GrantTable table = GrantTable::Db;
    QTableView *grid = nullptr;
    EntryGridModel *model = nullptr;
    std::map<QString, QCheckBox *> boxes {}; // by privilege column
    QLineEdit *host = nullptr;
    QLineEdit *db = nullptr; // db and host tables
    QLineEdit *user = nullptr; // db and user tables
    QLineEdit *password = nullptr; // user table
    QPushButton *save = nullptr;
    QPushButton *discard = nullptr;
    QPushButton *add = nullptr;
    QPushButton *del = nullptr;
    QList<bool> roles {}; // user grid: whether each row is a MariaDB role
    bool shownRole = false; // user table: the entry the detail area shows is a role

    // The selected row, or -1 when not exactly one row is selected.
    int selectedRow() const
    {
        const QModelIndexList rows = grid->selectionModel()->selectedRows();
        return rows.size() == 1 ? rows.front().row() : -1;
    }
    // The key columns of a grid row.
    EntryIdentity rowIdentity(int row) const
    {
        EntryIdentity id;
        id.host = model->value(QStringLiteral("Host"), row);
        id.db = model->value(QStringLiteral("Database"), row);
        id.user = model->value(QStringLiteral("User"), row);
        id.role = roles.value(row);
        return id;
    }
    // What the identity fields show.
    EntryIdentity fieldIdentity() const
    {
        EntryIdentity id;
        id.host = host->text();
        if (db)
            id.db = db->text();
        if (user)
            id.user = user->text();
        if (password)
            id.password = password->text();
        id.role = shownRole;
        return id;
    }
    QStringList switchedOn() const
    {
        QStringList on;
        for (const auto &[column, box] : boxes)
            if (box->checkState() == Qt::Checked) // a mixed box counts as off
                on << column;
        return on;
    }
    void setBoxesEnabled(bool enabled) const
    {
        for (const auto &[column, box] : boxes)
            box->setEnabled(enabled);
    }
    void setSaveEnabled(bool enabled) const
    {
        save->setEnabled(enabled);
        discard->setEnabled(enabled);
    }
};

// One row of a detail load.
struct DetailRow
{
    QStringList identity;
    std::vector<bool> granted; // detailPrivileges() order
};

enum class ReadState { Ok, QueryFailed, NoResult, NoHostTable };

// The status text of a read that did not succeed.
QString readFailureText(ReadState state)
{
    switch (state) {
    case ReadState::QueryFailed:
        return QStringLiteral("ERROR: Query failed.");
    case ReadState::NoResult:
        return QStringLiteral("ERROR: Couldn't get Result.");
    case ReadState::NoHostTable:
        return noHostTableText();
    case ReadState::Ok:
        break;
    }
    return {};
}

// Runs a read on the worker's connection: its whole result, or nullopt with `state` telling why.
std::optional<mysql::StoredResult>
storedRead(mysql::Connection &c, const QByteArray &sql, ReadState &state)
{
    if (!c.query(sql)) {
        state = ReadState::QueryFailed;
        return std::nullopt;
    }
    auto result = c.storeResult();
    if (!result)
        state = ReadState::NoResult;
    return result;
}

// The panel's slots that one table's controls reach.
struct TableSlots
{
    void (PrivConPanel::*switchChanged)();
    void (PrivConPanel::*save)();
    void (PrivConPanel::*discard)();
    void (PrivConPanel::*add)();
    void (PrivConPanel::*del)();
    void (PrivConPanel::*selected)();
};

// Whether a database name of mysql.db or mysql.host matches more than itself: an "_" or "%" that
// no backslash escapes.
bool hasWildcard(const QString &database)
{
    for (qsizetype i = 0; i < database.size(); ++i) {
        const QChar ch = database.at(i);
        if (ch == u'\\')
            ++i;
        else if (ch == u'_' || ch == u'%')
            return true;
    }
    return false;
}

// Closes a sheet without its rejected signal, which would run its Cancel again.
void closeQuietly(QDialog *sheet)
{
    const QSignalBlocker quiet(sheet);
    sheet->close();
}

} // namespace

class PrivConPanel::Private
{
public:
    explicit Private(PrivConPanel *q)
        : q(q)
        , op(q)
    { }

    PrivConPanel *q;
    Host host = Host::Embedded;
    Ui::PrivConnections ui;
    std::unique_ptr<PrivSheets> sheets;
    QLabel *reloadText = nullptr;
    std::function<int()> serverSource;
    ui::StatusLine status;
    ServerList servers;
    std::array<TableControls, 3> tables; // db, host, user
    WindowOperation op; // one operation at a time, also while embedded in another window
    bool quietSelection = false;
    // What an open sheet acts on, fixed when it opened: a grid reloaded or another server chosen
    // meanwhile must not turn a confirmation into one for another entry or server.
    struct PendingDelete
    {
        GrantTable table = GrantTable::Db;
        std::optional<EntryIdentity> id; // none: no entry was selected
        int server = -1;
    };
    std::optional<PendingDelete> pendingDelete;
    int newEntryServer = -1;
    int newEntryHostServer = -1;
    bool noHostTable = false;
    std::optional<AccountTables> layout; // what the last probe of the server said

    TableControls &of(GrantTable table) { return tables[size_t(table)]; }

    // `controls` names the table, its grid, fields and buttons; the model and the check boxes
    // are found here.
    void setUpTable(TableControls controls, QStringList titles, const TableSlots &targets);
    // The index of the server entry chosen now, or -1.
    int chosenServer() const;
    // Starts the spinner and finds the server entry `server` (by default the one chosen now);
    // nullopt, with the spinner stopped and the status saying so, when there is none.
    std::optional<ServerEntry> startOnEntry(std::optional<int> server = std::nullopt);
    // DbOperation's exchange without a default database, reported in the current status line.
    // Every caller starts the spinner before it resolves the entry, so it stops here on every way
    // out, a refused port included.
    template<typename Work>
    auto withConnection(const ServerEntry &entry,
                        Work work,
                        const std::optional<QString> &accessing = std::nullopt)
    {
        DbOperation operation(status);
        auto result = operation.withConnection(entry, QString(), std::move(work), accessing);
        status.stopSpinner();
        return result;
    }

    // False when no server was chosen (the grid is then left as it was).
    bool loadList(GrantTable table);
    void refresh(GrantTable table);
    // refresh() after a write; the text of a write that failed stays on view, where the list's
    // own "Status: Idle." would say that it went well.
    void refreshAfterWrite(GrantTable table, bool written);
    void detailLoad(GrantTable table);
    // The detail area shows no entry a save may address.
    void detailNotLoaded(GrantTable table);
    void save(GrantTable table);
    void discard(GrantTable table);
    void reload();
    void applyHostTableState();
    // The delete sheet's text for what it will delete.
    QString entryToDelete(const PendingDelete &pending) const;
    // Opens the new-entry sheet for the db or the user table.
    void openNewEntrySheet(const QString &title,
                           const QString &line2,
                           const QString &line3,
                           QLineEdit::EchoMode line3Echo);
    // Opens the delete sheet for the table's selected row; `note`, when not empty, is shown
    // under it.
    void openDeleteSheet(GrantTable table, const QString &type, const QString &note = {});

    struct WriteOutcome
    {
        bool ok = false;
        QString error;
        // The plan's UPDATE matched no row, or its account is not there (nothing was sent).
        bool noRowMatched = false;
        bool roleGone = false; // the plan's role is not there (nothing was sent)
        std::optional<AccountTables> layout;
    };
    struct WritePlan
    {
        WritePlan(QStringList statements = {})
            : statements(std::move(statements))
        { }
        QStringList statements;
        // The statements are one UPDATE of the entry: one that matched no row wrote nothing.
        bool updatesEntry = false;
        // A role's statements are sent only while it exists: its name alone would otherwise
        // address the account of that name at host '%'.
        QString roleMustExist;
        // An account's statements likewise: a GRANT to an account that another client dropped
        // meanwhile makes it again, without a password, where sql_mode lacks
        // NO_AUTO_CREATE_USER.
        std::optional<EntryIdentity> accountMustExist;
    };
    using Planner = std::function<WritePlan(const std::optional<AccountTables> &)>;
    // Connects, asks for the server's account layout when `probe` is set, then runs the
    // statements `plan` gives for it, one after another until one fails. On a server whose
    // mysql.user cannot be written, a write of mysql.db is followed by a grant reload there.
    // Reports as runDBCommand does. False when nothing or not everything was done. `server` as
    // for startOnEntry.
    bool runWrite(bool probe,
                  bool reloadAfterTableWrite,
                  Planner plan,
                  std::optional<int> server = std::nullopt,
                  WriteOutcome *result = nullptr);
};

void PrivConPanel::Private::setUpTable(TableControls controls,
                                       QStringList titles,
                                       const TableSlots &targets)
{
    const GrantTable table = controls.table;
    TableControls &t = of(table);
    t = std::move(controls);
    t.model = new EntryGridModel(std::move(titles), q);
    QTableView *grid = t.grid;
    grid->setModel(t.model);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->verticalHeader()->hide();
    const QString prefix = controlPrefix(table);
    for (const Privilege &p : detailPrivileges(table)) {
        auto *box = q->findChild<QCheckBox *>(prefix + QStringLiteral("Priv") + p.checkBox);
        Q_ASSERT(box);
        t.boxes[p.column] = box;
        // clicked, not toggled: only the user's change marks the entry as changed.
        connect(box, &QCheckBox::clicked, q, targets.switchChanged);
    }
    connect(grid->selectionModel(), &QItemSelectionModel::selectionChanged, q, [this, table] {
        if (quietSelection || op.busy())
            return;
        const auto guard = op.begin();
        detailLoad(table);
    });
    connect(grid, &QTableView::clicked, q, targets.selected);
    connect(t.save, &QPushButton::clicked, q, targets.save);
    connect(t.discard, &QPushButton::clicked, q, targets.discard);
    connect(t.add, &QPushButton::clicked, q, targets.add);
    connect(t.del, &QPushButton::clicked, q, targets.del);
}

int PrivConPanel::Private::chosenServer() const
{
    return serverSource ? serverSource() : -1;
}

std::optional<ServerEntry> PrivConPanel::Private::startOnEntry(std::optional<int> server)
{
    status.startSpinner();
    const int index = server.value_or(chosenServer());
    if (index < 0 || index >= servers.count()) {
        status.showText(noServerText());
        status.stopSpinner();
        return std::nullopt;
    }
    return servers.entry(index);
}

bool PrivConPanel::Private::loadList(GrantTable table)
{
    const auto entry = startOnEntry();
    if (!entry)
        return false;
    TableControls &t = of(table);
    {
        const QScopedValueRollback quiet(quietSelection, true);
        t.model->clear();
        t.roles.clear();
    }
    // The selection went with the rows: what the area shows may be of another server or gone.
    detailNotLoaded(table);

    struct Outcome
    {
        ReadState state = ReadState::Ok;
        std::vector<QStringList> columns;
        QList<bool> roles;
        std::optional<AccountTables> layout;
    };
    const QByteArray sql = listStatement(table).toUtf8();
    const QByteArray withRoles = userListWithRolesStatement().toUtf8();
    const int columnCount = table == GrantTable::Db ? 3 : 2;
    const bool isHost = table == GrantTable::Host;
    const bool isUser = table == GrantTable::User;
    const auto outcome = withConnection(
        *entry,
        [=](mysql::Connection &c) {
            Outcome o;
            if (isHost) {
                // Asked on the same connection: without the table the grid stays empty and
                // its buttons off, rather than showing the server's complaint.
                o.layout = readAccountTables(c);
                if (o.layout && !o.layout->hostTable) {
                    o.state = ReadState::NoHostTable;
                    return o;
                }
            }
            // Roles are rows of mysql.user too; which rows they are is asked where the column
            // that tells is there.
            bool rolesKnown = false;
            if (isUser) {
                o.layout = readAccountTables(c);
                rolesKnown = o.layout && o.layout->roleColumn;
            }
            auto result = storedRead(c, rolesKnown ? withRoles : sql, o.state);
            if (!result)
                return o;
            o.columns.resize(size_t(columnCount));
            mysql::StoredResult::Row row;
            while (result->fetch(row)) {
                for (int i = 0; i < columnCount; ++i)
                    o.columns[size_t(i)].append(
                        i < row.columnCount() ? QString::fromUtf8(row.value(i)) : QString());
                if (isUser)
                    o.roles.append(rolesKnown && row.columnCount() > columnCount
                                   && isGranted(row.value(columnCount)));
            }
            return o;
        },
        accessingTextWithoutPort(*entry));
    if (!outcome)
        return true;
    if (outcome->layout)
        layout = outcome->layout;
    if (outcome->state == ReadState::Ok) {
        const QScopedValueRollback quiet(quietSelection, true);
        t.model->setColumns(outcome->columns);
        t.roles = outcome->roles;
        status.showText(DbOperation::idleText());
    } else {
        status.showText(readFailureText(outcome->state));
    }
    if (isHost) {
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
    if (t.model->rowCount() == 0)
        return;
    {
        // Selecting row 0 again emits nothing, so the details are loaded here in every case.
        const QScopedValueRollback quiet(quietSelection, true);
        t.grid->selectionModel()->select(
            t.model->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        t.grid->setCurrentIndex(t.model->index(0, 0));
    }
    detailLoad(table);
}

void PrivConPanel::Private::refreshAfterWrite(GrantTable table, bool written)
{
    const QString outcome = status.text();
    refresh(table);
    if (!written)
        status.showText(outcome);
}

void PrivConPanel::Private::detailNotLoaded(GrantTable table)
{
    const TableControls &t = of(table);
    t.setBoxesEnabled(false);
    t.setSaveEnabled(false);
}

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
        status.stopSpinner();
        return;
    }
    const EntryIdentity selected = t.rowIdentity(row);
    const QByteArray sql = detailStatement(table, selected).toUtf8();
    const int identityColumns = detailIdentityColumns(table);
    const int privilegeCount = int(detailPrivileges(table).size());

    struct Outcome
    {
        ReadState state = ReadState::Ok;
        std::vector<DetailRow> rows;
    };
    const auto outcome = withConnection(
        *entry,
        [=](mysql::Connection &c) {
            Outcome o;
            auto result = storedRead(c, sql, o.state);
            if (!result)
                return o;
            mysql::StoredResult::Row r;
            while (result->fetch(r)) {
                DetailRow d;
                for (int i = 0; i < identityColumns; ++i)
                    d.identity << QString::fromUtf8(r.value(i));
                for (int i = 0; i < privilegeCount; ++i) {
                    const int column = identityColumns + i;
                    d.granted.push_back(column < r.columnCount() && isGranted(r.value(column)));
                }
                o.rows.push_back(std::move(d));
            }
            return o;
        },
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
    if (outcome->rows.empty()) // the entry is gone
        detailNotLoaded(table);
    const auto &privileges = detailPrivileges(table);
    for (const DetailRow &d : outcome->rows) {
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
        for (size_t i = 0; i < privileges.size(); ++i)
            t.boxes[privileges[i].column]->setChecked(d.granted[i]);
        t.shownRole = selected.role;
        t.setBoxesEnabled(true);
    }
    status.showText(DbOperation::idleText());
}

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
            WriteOutcome o;
            // A failed probe leaves the classic statements, whose own error then tells.
            if (probe)
                o.layout = readAccountTables(c);
            const WritePlan p = plan(o.layout);
            const auto failed = [&c, &o] {
                o.error = QString::fromUtf8(c.errorText());
                return o;
            };
            if (!p.roleMustExist.isEmpty()) {
                if (!c.query(roleExistsStatement(p.roleMustExist).toUtf8()))
                    return failed();
                auto counted = c.storeResult();
                mysql::StoredResult::Row row;
                if (!counted)
                    return failed();
                if (!counted->fetch(row) || row.value(0).toByteArray().toLongLong() < 1) {
                    o.roleGone = true;
                    return o;
                }
            }
            if (p.accountMustExist) {
                // The server may send the result's header before it finds the account missing:
                // its answer is complete only with the rows read.
                if (c.query(accountGrantsStatement(p.accountMustExist->user,
                                                   p.accountMustExist->host)
                                .toUtf8())
                    && c.fieldCount() > 0)
                    c.storeResult();
                if (c.errorNumber() == NoSuchAccountError) {
                    o.noRowMatched = true;
                    return o;
                }
                if (c.errorNumber() != 0)
                    return failed();
            }
            for (const QString &statement : p.statements) {
                c.query(statement.toUtf8());
                if (c.errorNumber() != 0)
                    return failed();
                if (c.fieldCount() > 0)
                    c.storeResult();
                // Without CLIENT_FOUND_ROWS the affected rows are the changed ones, 0 for a save
                // that changed nothing; the server's text tells the matched ones.
                if (p.updatesEntry && rowsMatched(c.info()).value_or(1) == 0) {
                    o.noRowMatched = true;
                    return o;
                }
            }
            if (reloadAfterTableWrite && o.layout && !o.layout->writableUserTable
                && !c.refresh(RefreshGrant)) {
                o.error = QString::fromUtf8(c.errorText());
                return o;
            }
            o.ok = true;
            return o;
        });
    if (!outcome)
        return false;
    if (result)
        *result = *outcome;
    if (outcome->layout)
        layout = outcome->layout;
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
    const QStringList on = t.switchedOn();
    const EntryIdentity id = t.fieldIdentity();
    const auto tableUpdate = [table, on, id] {
        WritePlan p { { updateStatement(table, on, id) } };
        p.updatesEntry = true;
        return p;
    };
    bool ok = false;
    WriteOutcome outcome;
    if (table == GrantTable::User) {
        ok = runWrite(
            true, false,
            [on, id, tableUpdate](const std::optional<AccountTables> &layout) {
                if (!layout || layout->writableUserTable)
                    return tableUpdate();
                if (!id.role) {
                    WritePlan p { accountSaveStatements(on, id.user, id.host) };
                    p.accountMustExist = id;
                    return p;
                }
                WritePlan p { roleSaveStatements(on, id.user) };
                p.roleMustExist = id.user;
                return p;
            },
            std::nullopt, &outcome);
    } else {
        ok = runWrite(
            table == GrantTable::Db, true, [tableUpdate](const auto &) { return tableUpdate(); },
            std::nullopt, &outcome);
    }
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
    if (t.selectedRow() < 0)
        return;
    detailLoad(table);
    t.setSaveEnabled(false);
}

void PrivConPanel::Private::reload()
{
    const auto entry = startOnEntry();
    if (!entry)
        return;
    struct Outcome
    {
        bool ok = false;
        QString error;
    };
    const auto outcome = withConnection(*entry, [](mysql::Connection &c) {
        Outcome o;
        o.ok = c.refresh(RefreshGrant) && c.errorNumber() == 0;
        if (!o.ok)
            o.error = QString::fromUtf8(c.errorText());
        return o;
    });
    if (!outcome) {
        // Not reached: say so instead of leaving the outcome of an earlier reload on view.
        reloadText->setText(reloadFailedText(status.text()));
    } else if (!outcome->ok) {
        reloadText->setText(reloadFailedText(outcome->error));
    } else {
        // The status line keeps the access text: no "Status: Idle." after a reload.
        reloadText->setText(reloadDoneText());
    }
    if (host == Host::Window)
        sheets->reloadWindow->open();
}

// --- PrivConPanel ---------------------------------------------------------------------------

PrivConPanel::PrivConPanel(QWidget *parent)
    : PrivConPanel(Host::Embedded, parent)
{ }

PrivConPanel::PrivConPanel(Host host, QWidget *parent)
    : QWidget(parent)
    , d(std::make_unique<Private>(this))
{
    d->host = host;
    d->ui.setupUi(this);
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

    PrivSheets &s = *d->sheets;
    connect(s.newEntryCreateButton, &QPushButton::clicked, this, &PrivConPanel::newEntryCreate);
    connect(s.newEntryCancelButton, &QPushButton::clicked, this, &PrivConPanel::newEntryCancel);
    connect(s.newEntryHostCreateButton, &QPushButton::clicked, this,
            &PrivConPanel::newEntryHostCreate);
    connect(s.newEntryHostCancelButton, &QPushButton::clicked, this,
            &PrivConPanel::newEntryHostCancel);
    connect(s.delEntryDeleteButton, &QPushButton::clicked, this, &PrivConPanel::delEntryDelete);
    connect(s.delEntryCancelButton, &QPushButton::clicked, this, &PrivConPanel::delEntryCancel);
    connect(s.reloadOKButton, &QPushButton::clicked, this, &PrivConPanel::reloadOK);
    // Rows are stored as typed; the note tells what a typed pattern will cover.
    PrivSheets *sheets = d->sheets.get();
    connect(s.newEntryText2, &QLineEdit::textChanged, this, [sheets](const QString &text) {
        sheets->newEntryPatternNote->setVisible(
            sheets->newEntryLine2Label->text() == QLatin1String("Database:") && hasWildcard(text));
        sheets->newEntry->adjustSize();
    });
    connect(s.newEntryHostText2, &QLineEdit::textChanged, this, [sheets](const QString &text) {
        sheets->newEntryHostPatternNote->setVisible(hasWildcard(text));
        sheets->newEntryHost->adjustSize();
    });
    // Escape or the window's close box ends a sheet as its Cancel would.
    connect(s.newEntry, &QDialog::rejected, this, &PrivConPanel::newEntryCancel);
    connect(s.newEntryHost, &QDialog::rejected, this, &PrivConPanel::newEntryHostCancel);
    connect(s.deleteEntry, &QDialog::rejected, this, &PrivConPanel::delEntryCancel);

    // At wake: the server list for the editor's lifetime, and the table designer's default.
    prefs::PreferencesStore &store = ManagerContext::preferences();
    ServerList::registerDefaults(store);
    store.registerDefaults({ { QString::fromLatin1(keys::ExpertMode), QStringLiteral("YES") } });
    d->servers = ServerList::loadShared(d->status);
}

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

bool PrivConPanel::runDBCommand(const QString &statement)
{
    if (d->op.busy())
        return false;
    const auto guard = d->op.begin();
    return d->runWrite(false, false,
                       [statement](const auto &) { return QStringList { statement }; });
}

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
    const auto guard = d->op.begin();
    d->loadList(GrantTable::Db);
    d->loadList(GrantTable::User);
    d->loadList(GrantTable::Host);
}

void PrivConPanel::dbFieldsEnabled(bool enabled)
{
    d->of(GrantTable::Db).setBoxesEnabled(enabled);
}

void PrivConPanel::hostFieldsEnabled(bool enabled)
{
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
    if (!d->noHostTable)
        d->of(GrantTable::Host).setSaveEnabled(true);
}

void PrivConPanel::userSwitchChanged()
{
    d->of(GrantTable::User).setSaveEnabled(true);
}

void PrivConPanel::Private::openNewEntrySheet(const QString &title,
                                              const QString &line2,
                                              const QString &line3,
                                              QLineEdit::EchoMode line3Echo)
{
    PrivSheets &s = *sheets;
    s.newEntryLine1Label->setText(QStringLiteral("Host:"));
    s.newEntryLine2Label->setText(line2);
    s.newEntryLine3Label->setText(line3);
    s.newEntryTitle->setText(title);
    s.newEntryText3->setEchoMode(line3Echo);
    for (QLineEdit *field : { s.newEntryText1, s.newEntryText2, s.newEntryText3 })
        field->clear();
    s.newEntryPatternNote->hide();
    newEntryServer = chosenServer();
    s.newEntryText1->setFocus();
    s.newEntry->open();
}

void PrivConPanel::dbEntryAdd()
{
    d->openNewEntrySheet(QStringLiteral("Create new database connection entry"),
                         QStringLiteral("Database:"), QStringLiteral("User:"), QLineEdit::Normal);
}

void PrivConPanel::userEntryAdd()
{
    d->openNewEntrySheet(QStringLiteral("Create new user connection entry"),
                         QStringLiteral("User:"), QStringLiteral("Password:"), QLineEdit::Password);
}

void PrivConPanel::hostEntryAdd()
{
    if (d->noHostTable)
        return;
    PrivSheets &s = *d->sheets;
    s.newEntryHostText1->clear();
    s.newEntryHostText2->clear();
    s.newEntryHostPatternNote->hide();
    d->newEntryHostServer = d->chosenServer();
    s.newEntryHostText1->setFocus();
    s.newEntryHost->open();
}

void PrivConPanel::newEntryCreate()
{
    if (d->op.busy())
        return;
    const auto guard = d->op.begin();
    PrivSheets &s = *d->sheets;
    const QString one = s.newEntryText1->text();
    const QString two = s.newEntryText2->text();
    const QString three = s.newEntryText3->text();
    if (s.newEntryLine2Label->text() == QLatin1String("User:")) {
        const bool written = d->runWrite(
            true, false,
            [one, two, three](const std::optional<AccountTables> &layout) {
                if (layout && !layout->writableUserTable)
                    return QStringList { createUserStatement(two, one, three) };
                return QStringList { insertUserStatement(one, two, three) };
            },
            d->newEntryServer);
        d->refreshAfterWrite(GrantTable::User, written);
    } else {
        const bool written = d->runWrite(
            true, true,
            [one, two, three](const auto &) {
                return QStringList { insertDbStatement(one, two, three) };
            },
            d->newEntryServer);
        d->refreshAfterWrite(GrantTable::Db, written);
    }
    s.newEntryText3->clear(); // a typed password does not wait in the sheet
    closeQuietly(s.newEntry);
}

void PrivConPanel::newEntryCancel()
{
    d->sheets->newEntryText3->clear();
    closeQuietly(d->sheets->newEntry);
}

void PrivConPanel::newEntryHostCreate()
{
    if (d->op.busy())
        return;
    const auto guard = d->op.begin();
    PrivSheets &s = *d->sheets;
    const QString hostText = s.newEntryHostText1->text();
    const QString dbText = s.newEntryHostText2->text();
    const bool written = d->runWrite(
        false, false,
        [hostText, dbText](const auto &) {
            return QStringList { insertHostStatement(hostText, dbText) };
        },
        d->newEntryHostServer);
    closeQuietly(s.newEntryHost);
    d->refreshAfterWrite(GrantTable::Host, written);
}

void PrivConPanel::newEntryHostCancel()
{
    closeQuietly(d->sheets->newEntryHost);
}

QString PrivConPanel::Private::entryToDelete(const PendingDelete &pending) const
{
    if (!pending.id)
        return PrivConPanel::tr("No entry is selected.");
    const EntryIdentity &id = *pending.id;
    QString text;
    switch (pending.table) {
    case GrantTable::Db:
        text = PrivConPanel::tr("Host: %1   Database: %2   User: %3").arg(id.host, id.db, id.user);
        break;
    case GrantTable::Host:
        text = PrivConPanel::tr("Host: %1   Database: %2").arg(id.host, id.db);
        break;
    case GrantTable::User:
        text = PrivConPanel::tr("Host: %1   User: %2").arg(id.host, id.user);
        break;
    }
    if (pending.server >= 0 && pending.server < servers.count())
        text += u'\n'
            + PrivConPanel::tr("Server: %1").arg(servers.entry(pending.server).displayName);
    return text;
}

void PrivConPanel::Private::openDeleteSheet(GrantTable table,
                                            const QString &type,
                                            const QString &note)
{
    const TableControls &t = of(table);
    const int row = t.selectedRow();
    PendingDelete pending { table, std::nullopt, chosenServer() };
    if (row >= 0)
        pending.id = t.rowIdentity(row);
    sheets->delEntryType->setText(type);
    sheets->delEntryName->setText(entryToDelete(pending));
    pendingDelete = std::move(pending);
    sheets->delEntryNote->setText(note);
    sheets->delEntryNote->setVisible(!note.isEmpty());
    sheets->deleteEntry->open();
}

void PrivConPanel::dbEntryDel()
{
    d->openDeleteSheet(GrantTable::Db, QStringLiteral("Database Entry"));
}

void PrivConPanel::hostEntryDel()
{
    if (d->noHostTable)
        return;
    d->openDeleteSheet(GrantTable::Host, QStringLiteral("Host Entry"));
}

void PrivConPanel::userEntryDel()
{
    const bool accountStatements = d->layout && !d->layout->writableUserTable;
    const TableControls &t = d->of(GrantTable::User);
    const int row = t.selectedRow();
    QString note;
    if (accountStatements && row >= 0 && t.roles.value(row))
        note = tr("This entry is a role. This server removes it with DROP ROLE, which also "
                  "removes the role's database entries.");
    else if (accountStatements)
        note = tr("This server removes the account with DROP USER, which also removes the "
                  "account's database entries.");
    d->openDeleteSheet(GrantTable::User, QStringLiteral("User Entry"), note);
}

void PrivConPanel::delEntryDelete()
{
    if (d->op.busy())
        return;
    const auto guard = d->op.begin();
    PrivSheets &s = *d->sheets;
    // The entry and server the sheet named when it opened, whatever the grid or the host's
    // server choice show now.
    const auto pending = std::exchange(d->pendingDelete, std::nullopt);
    if (pending && pending->id && !(pending->table == GrantTable::Host && d->noHostTable)) {
        const GrantTable table = pending->table;
        const EntryIdentity id = *pending->id;
        bool ok = false;
        if (table == GrantTable::User) {
            ok = d->runWrite(
                true, false,
                [id](const std::optional<AccountTables> &layout) {
                    if (!layout || layout->writableUserTable)
                        return QStringList { deleteStatement(GrantTable::User, id) };
                    if (id.role)
                        return QStringList { dropRoleStatement(id.user) };
                    return QStringList { dropUserStatement(id.user, id.host) };
                },
                pending->server);
            // DROP USER and DROP ROLE take the database entries of the name along.
            if (ok && d->layout && !d->layout->writableUserTable) {
                d->loadList(GrantTable::Db);
                d->loadList(GrantTable::Host);
            }
        } else {
            ok = d->runWrite(
                table == GrantTable::Db, true,
                [table, id](const auto &) { return QStringList { deleteStatement(table, id) }; },
                pending->server);
        }
        d->refreshAfterWrite(table, ok);
    }
    closeQuietly(s.deleteEntry);
}

void PrivConPanel::delEntryCancel()
{
    d->pendingDelete.reset();
    closeQuietly(d->sheets->deleteEntry);
}

void PrivConPanel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    const PrivSheets &s = *d->sheets;
    if (s.deleteEntry->isVisible())
        delEntryCancel();
    if (s.newEntry->isVisible())
        newEntryCancel();
    if (s.newEntryHost->isVisible())
        newEntryHostCancel();
}

void PrivConPanel::reloadOK()
{
    d->sheets->reloadWindow->close();
}

void PrivConPanel::dbEntrySelected() { }
void PrivConPanel::hostEntrySelected() { }
void PrivConPanel::userEntrySelected() { }

} // namespace veldry::manager::privileges
