/*
 * Ties one grant table's grid, check boxes and buttons to the panel and turns their state into the
 * values the statements work with. setUpTableControls has to run first: it makes the model that
 * rowIdentity reads and fills the box map that switchedOn and setBoxesEnabled walk. rowIdentity
 * gives an entry's key as the grid lists it, while fieldIdentity gives what the detail area shows.
 */
#include "GrantTableControls.h"

#include "EntryGridModel.h"
#include "PrivConPanel.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace veldry::manager::privileges {

int TableControls::selectedRow() const
{
    const QModelIndexList rows = grid->selectionModel()->selectedRows();
    return rows.size() == 1 ? rows.front().row() : -1;
}

EntryIdentity TableControls::rowIdentity(int row) const
{
    EntryIdentity id;
    id.host = model->value(QStringLiteral("Host"), row);
    id.db = model->value(QStringLiteral("Database"), row);
    id.user = model->value(QStringLiteral("User"), row);
    // QList::value answers false past the end, so with an empty list no row counts as a role.
    id.role = roles.value(row);
    return id;
}

EntryIdentity TableControls::fieldIdentity() const
{
    EntryIdentity id;
    id.host = host->text();
    // A table without one of these fields has a null pointer here, and that part of the identity
    // stays empty.
    if (db)
        id.db = db->text();
    if (user)
        id.user = user->text();
    if (password)
        id.password = password->text();
    id.role = shownRole;
    return id;
}

QStringList TableControls::switchedOn() const
{
    // The map is ordered by its key, so the columns come out sorted by name, not in
    // detailPrivileges() order.
    QStringList on;
    for (const auto &[column, box] : boxes)
        if (box->checkState() == Qt::Checked)
            on << column;
    return on;
}

void TableControls::setBoxesEnabled(bool enabled) const
{
    for (const auto &[column, box] : boxes)
        box->setEnabled(enabled);
}

void TableControls::setSaveEnabled(bool enabled) const
{
    save->setEnabled(enabled);
    discard->setEnabled(enabled);
}

void setUpTableControls(TableControls &t,
                        PrivConPanel *panel,
                        QStringList titles,
                        const TableSlots &targets,
                        std::function<void()> selectionChanged)
{
    t.model = new EntryGridModel(std::move(titles), panel);
    QTableView *grid = t.grid;
    grid->setModel(t.model);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->verticalHeader()->hide();
    const QString prefix = controlPrefix(t.table);
    for (const Privilege &p : detailPrivileges(t.table)) {
        // Every privilege in detailPrivileges() needs a check box of this composed name in the
        // form; Q_ASSERT tests for it in debug builds only.
        auto *box = panel->findChild<QCheckBox *>(prefix + QStringLiteral("Priv") + p.checkBox);
        Q_ASSERT(box);
        t.boxes[p.column] = box;
        // clicked, not toggled: only the user's change marks the entry as changed.
        QObject::connect(box, &QCheckBox::clicked, panel, targets.switchChanged);
    }
    // setModel above gave the grid a new selection model, so this connection has to come after it.
    QObject::connect(grid->selectionModel(), &QItemSelectionModel::selectionChanged, panel,
                     std::move(selectionChanged));
    QObject::connect(grid, &QTableView::clicked, panel, targets.selected);
    QObject::connect(t.save, &QPushButton::clicked, panel, targets.save);
    QObject::connect(t.discard, &QPushButton::clicked, panel, targets.discard);
    QObject::connect(t.add, &QPushButton::clicked, panel, targets.add);
    QObject::connect(t.del, &QPushButton::clicked, panel, targets.del);
}

} // namespace veldry::manager::privileges
