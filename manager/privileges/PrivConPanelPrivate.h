#pragma once

// The privilege editor's state, shared by PrivConPanel.cpp (grids, detail areas, saves, reload)
// and PrivEntrySheets.cpp (the new-entry and delete sheets). Not for use outside the editor.

#include "GrantReader.h"
#include "GrantTableControls.h"
#include "PrivConPanel.h"
#include "PrivSheets.h"
#include "ui_PrivConnections.h"

#include "db/ServerList.h"
#include "shell/DbOperation.h"
#include "shell/WindowOperation.h"

#include <QLabel>
#include <QLineEdit>

#include <array>
#include <optional>

namespace veldry::manager::privileges {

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
    // Connects the sheets' buttons, pattern notes and close boxes (PrivEntrySheets.cpp).
    void setUpSheets();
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

} // namespace veldry::manager::privileges
