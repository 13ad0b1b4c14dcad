#pragma once

#include "ui/StatusLine.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

namespace veldry::manager {
class ServerList;
}

namespace veldry::manager::privileges {

// The privilege editor: grids of the entries of the grant tables `mysql.db`, `mysql.user` and
// `mysql.host`, a detail area per table with the identity of the selected entry and one check box
// per privilege, Save, Discard, Add and Delete, and the reload of the server's grant tables.
//
// This widget is the editor embedded in a host window (the DBA panel's access privileges view).
// The privilege editor window (PrivConnectionsController) is the same editor with a server pop-up
// of its own; everything below holds for both.
//
// Server: the host tells which server entry is meant through setServerSource(); without one, or
// when it answers -1, every operation ends with "No server selected. Aborting.". The index is an
// index into the server list the editor loaded when it was made.
//
// Status line: the editor has its own status controls (`statusText`, `statusProgress`,
// `stopButton`) in its bottom row. A host that would rather show the editor's status in its own
// status line hands it over with setStatusLine(); the editor's own row is then removed.
//
// Controls carry their documented object names (`dbEntryList`, `userConnHost`, `dbPrivSelect`,
// `reloadText`, ...). The sheets (`newEntrySheet`, `newEntryHostSheet`, `deleteEntrySheet`, and
// in the editor window `reloadWindow`) are child windows of this widget and open window-modal
// with open(). A sheet acts on the server chosen when it opened, and the delete sheet on the
// entry it names (with that server), even when the grid is reloaded or another server is chosen
// while it is open. In the embedded editor the reload outcome stays in `reloadText`, shown beside
// the reload button; no sheet opens.
//
// Servers whose mysql.user cannot be written (MariaDB 10.4 and later, MySQL 8) get account
// statements (CREATE USER, GRANT, REVOKE, DROP USER) for the user entries; the editor asks the
// server on the connection of each such operation. MariaDB's roles (rows with is_role 'Y' and
// host '') get the role forms there (GRANT ... TO `role`, REVOKE ... FROM `role`, DROP ROLE),
// never an account name with host '', which the server reads as host '%'.
//
// A save whose UPDATE matched no row says so and turns the table's detail area off; so does
// every read of a grid until an entry is loaded again. A save of an account through account
// statements first asks, on the same connection, whether the account is still there (a GRANT
// would make a dropped one again, without a password); when it is gone, nothing is sent and the
// save ends the same way.
//
// Blocking: every action that talks to the server holds the window until the server answered
// (ui::runBlocking), one operation at a time. UI thread only.
class PrivConPanel : public QWidget
{
    Q_OBJECT

public:
    explicit PrivConPanel(QWidget *parent = nullptr);
    ~PrivConPanel() override;

    // `selectedEntryIndex` answers the index of the one selected server entry, or -1 when there
    // is not exactly one. It is asked anew at the start of every operation.
    void setServerSource(std::function<int()> selectedEntryIndex);
    // Report in the host's status line instead of the editor's own (see above).
    void setStatusLine(const ui::StatusLine &status);
    ui::StatusLine statusLine() const;

    // The server list loaded at wake; the editor does not load it again.
    const ServerList &servers() const;

    // Runs one statement on the current server ("Accessing Server host:port with user ...",
    // "Login failed. Check preferences.", "ERROR: %s.", "Status: Idle."). True when it succeeded.
    Q_INVOKABLE bool runDBCommand(const QString &statement);
    // Reloads the column maps of one grid ("db", "host" or "user") and redisplays it.
    Q_INVOKABLE void loadList(const QString &kind);

public slots:
    // Load one grid, select its first row and load that entry's details.
    void dbRefresh();
    void hostRefresh();
    void userRefresh();
    // Loads the three grids, "db", "user", "host" in this order, and selects no row.
    void dbServerSelectionChanged();

    void dbFieldsEnabled(bool enabled);
    void hostFieldsEnabled(bool enabled);
    void userFieldsEnabled(bool enabled);

    // A check box of the table changed: its Save and Discard buttons become available.
    void dbSwitchChanged();
    void hostSwitchChanged();
    void userSwitchChanged();

    void dbSave();
    void hostSave();
    void userSave();
    void dbDiscard();
    void hostDiscard();
    void userDiscard();

    void dbEntryAdd();
    void hostEntryAdd();
    void userEntryAdd();
    void dbEntryDel();
    void hostEntryDel();
    void userEntryDel();

    void newEntryCreate();
    void newEntryCancel();
    void newEntryHostCreate();
    void newEntryHostCancel();
    void delEntryDelete();
    void delEntryCancel();

    void reloadPrivileges();
    void reloadOK();

    // A click acts through the grid's selection change; these do nothing.
    void dbEntrySelected();
    void hostEntrySelected();
    void userEntrySelected();

protected:
    // An editor taken off screen by its host (not minimized) cancels its open sheet: the sheet
    // would stay on view alone, asking about an editor the user no longer sees.
    void hideEvent(QHideEvent *event) override;

    enum class Host {
        Embedded, // reloads after a successful save; the reload outcome stays in reloadText
        Window // the reload outcome opens the reload sheet; a save does not reload
    };
    PrivConPanel(Host host, QWidget *parent);
    Host host() const;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace veldry::manager::privileges
