/*
 * Runs the sheets that add and delete grant table entries. An add or delete action opens a sheet
 * and fixes the server, and for a delete the entry too; the confirming button later turns this
 * into statements through runWrite, refreshes the grid concerned and closes the sheet. Cancel,
 * Escape, the close box and a hidden editor end in the cancel methods. The db and user tables
 * share one sheet, told apart by its second label. A confirmation does nothing while another
 * operation runs.
 */
#include "PrivConPanelPrivate.h"

#include <QDialog>
#include <QHideEvent>
#include <QPushButton>

#include <utility>

// The privilege editor's new-entry and delete sheets.

namespace veldry::manager::privileges {

namespace {

// Whether a database name of mysql.db or mysql.host matches more than itself: an "_" or "%" that
// no backslash escapes.
bool hasWildcard(const QString &database)
{
    // A backslash makes the loop skip the character after it: a\_b has no wildcard, a_b has one,
    // and so has a\\_b, where the first backslash uses up the second. A backslash at the end just
    // ends the loop.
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

void PrivConPanel::Private::setUpSheets()
{
    PrivSheets &s = *sheets;
    QObject::connect(s.newEntryCreateButton, &QPushButton::clicked, q,
                     &PrivConPanel::newEntryCreate);
    QObject::connect(s.newEntryCancelButton, &QPushButton::clicked, q,
                     &PrivConPanel::newEntryCancel);
    QObject::connect(s.newEntryHostCreateButton, &QPushButton::clicked, q,
                     &PrivConPanel::newEntryHostCreate);
    QObject::connect(s.newEntryHostCancelButton, &QPushButton::clicked, q,
                     &PrivConPanel::newEntryHostCancel);
    QObject::connect(s.delEntryDeleteButton, &QPushButton::clicked, q,
                     &PrivConPanel::delEntryDelete);
    QObject::connect(s.delEntryCancelButton, &QPushButton::clicked, q,
                     &PrivConPanel::delEntryCancel);
    QObject::connect(s.reloadOKButton, &QPushButton::clicked, q, &PrivConPanel::reloadOK);
    // Rows are stored as typed; the note tells what a typed pattern will cover.
    PrivSheets *const owned = sheets.get();
    QObject::connect(s.newEntryText2, &QLineEdit::textChanged, q, [owned](const QString &text) {
        // The user table's sheet has a user name in this field, so the label decides: app_rw as a
        // user shows no note, app_rw as a database does.
        owned->newEntryPatternNote->setVisible(
            owned->newEntryLine2Label->text() == QLatin1String("Database:") && hasWildcard(text));
        owned->newEntry->adjustSize();
    });
    QObject::connect(s.newEntryHostText2, &QLineEdit::textChanged, q, [owned](const QString &text) {
        owned->newEntryHostPatternNote->setVisible(hasWildcard(text));
        owned->newEntryHost->adjustSize();
    });
    // Escape or the window's close box ends a sheet as its Cancel would.
    QObject::connect(s.newEntry, &QDialog::rejected, q, &PrivConPanel::newEntryCancel);
    QObject::connect(s.newEntryHost, &QDialog::rejected, q, &PrivConPanel::newEntryHostCancel);
    QObject::connect(s.deleteEntry, &QDialog::rejected, q, &PrivConPanel::delEntryCancel);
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
    // The third field holds a user name for the db table and a password for the user table, hence
    // the mode set on each opening.
    s.newEntryText3->setEchoMode(line3Echo);
    for (QLineEdit *field : { s.newEntryText1, s.newEntryText2, s.newEntryText3 })
        field->clear();
    s.newEntryPatternNote->hide();
    // newEntryCreate hands this to runWrite as a set optional, even when it is -1, so a server
    // chosen after the sheet opened does not take its place.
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
    // The label texts steer the write: userEntryAdd sets "User:" and dbEntryAdd "Database:".
    // Changing or translating one there without changing the comparisons would send a user entry
    // to the db branch or lose the pattern note.
    if (s.newEntryLine2Label->text() == QLatin1String("User:")) {
        const bool written = d->runWrite(
            true, false,
            [one, two, three](const std::optional<AccountTables> &layout) {
                return newUserPlan(one, two, three, layout);
            },
            d->newEntryServer);
        d->refreshAfterWrite(GrantTable::User, written);
    } else {
        // The plan itself ignores the layout; the probe is asked for so that runWrite knows
        // whether a write of mysql.db needs a grant reload on this server.
        const bool written = d->runWrite(
            true, true,
            [one, two, three](const auto &) {
                return QStringList { insertDbStatement(one, two, three) };
            },
            d->newEntryServer);
        d->refreshAfterWrite(GrantTable::Db, written);
    }
    s.newEntryText3->clear(); // a typed password does not wait in the sheet
    // The sheet closes after a failed write too; the reason stays in the status line through
    // refreshAfterWrite, and the next opening starts with empty fields.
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
        // The arg() with several arguments fills all places in one pass, so a host or database
        // that itself holds "%2" is shown as it is and not replaced again.
        text = PrivConPanel::tr("Host: %1   Database: %2   User: %3").arg(id.host, id.db, id.user);
        break;
    case GrantTable::Host:
        text = PrivConPanel::tr("Host: %1   Database: %2").arg(id.host, id.db);
        break;
    case GrantTable::User:
        text = PrivConPanel::tr("Host: %1   User: %2").arg(id.host, id.user);
        break;
    }
    // A server of -1, or an index past the end of the list by now, just leaves this line out.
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
    // Has to come before the move below, which may leave the strings in pending empty.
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
    // Known from the last layout probe; with no probe so far the sheet opens without a note.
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
    // pendingDelete is empty from here on, so a second click has nothing to delete. With no entry
    // selected, or with noHostTable set while a host sheet was open, the sheet just closes.
    if (pending && pending->id && !(pending->table == GrantTable::Host && d->noHostTable)) {
        const GrantTable table = pending->table;
        const EntryIdentity id = *pending->id;
        // A Db entry gives true, true, a Host entry false, true and a User entry true, false: the
        // host table skips the layout probe, and a user delete goes without the reload request.
        const bool ok = d->runWrite(
            table != GrantTable::Host, table != GrantTable::User,
            [table, id](const std::optional<AccountTables> &layout) {
                return deletePlan(table, id, layout);
            },
            pending->server);
        // DROP USER and DROP ROLE take the database entries of the name along.
        if (table == GrantTable::User && ok && d->layout && !d->layout->writableUserTable) {
            d->loadList(GrantTable::Db);
            d->loadList(GrantTable::Host);
        }
        d->refreshAfterWrite(table, ok);
    }
    closeQuietly(s.deleteEntry);
}

void PrivConPanel::delEntryCancel()
{
    // A delete already running has taken its entry out of here, so Cancel then closes the sheet
    // without stopping the write.
    d->pendingDelete.reset();
    closeQuietly(d->sheets->deleteEntry);
}

void PrivConPanel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A spontaneous hide comes from the window system, as when minimizing, and leaves the sheets
    // open. When the program hides the editor, its entry sheets are cancelled, which also drops a
    // typed password and a pending delete.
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

} // namespace veldry::manager::privileges
