/*
 * Carries out changes to a table's columns and indexes in two steps. The first step reads the
 * selection into a Target and opens an alert or a sheet; the second, run on confirmation, sends
 * the statement for that stored Target through the panel and then reloads the view. Because the
 * browser stays usable in between, the second step never reads the selection again, and it checks
 * once more that the panel is not busy. Sheets keep their Target in m_addTarget or m_editTarget,
 * while alerts carry a copy in their callback. A rename typed in the browser has no second step
 * and runs at once.
 */
#include "DbaColumnActions.h"

#include "ColumnSheet.h"
#include "DbaAlert.h"
#include "DbaInfoViews.h"
#include "LevelListModel.h"
#include "ui_DBAPanel.h"

#include "db/FieldGrid.h"
#include "db/MySQLAdmin.h"
#include "grid/ResultGridModel.h"

#include <QPushButton>
#include <QTableView>
#include <memory>

namespace veldry::manager::dba {

using V = DbaResultsWindow;

// Both sheets are children of the results window, which owns and deletes them. The buttons go to
// the panel's slots, not straight to this class.
DbaColumnActions::DbaColumnActions(MySQLDBAPanel &panel)
    : m_panel(panel)
    , m_addSheet(new ColumnSheet(ColumnSheet::Kind::Add, panel.resultsWindow_))
    , m_editSheet(new ColumnSheet(ColumnSheet::Kind::Change, panel.resultsWindow_))
{
    QObject::connect(m_addSheet->confirmButton(), &QPushButton::clicked, &panel,
                     &MySQLDBAPanel::addColumnDoAdd);
    QObject::connect(m_addSheet->cancelButton(), &QPushButton::clicked, &panel,
                     &MySQLDBAPanel::addColumnDoCancel);
    QObject::connect(m_editSheet->confirmButton(), &QPushButton::clicked, &panel,
                     &MySQLDBAPanel::editColumnDoChange);
    QObject::connect(m_editSheet->cancelButton(), &QPushButton::clicked, &panel,
                     &MySQLDBAPanel::editColumnDoCancel);
    // Escape closes a sheet as Cancel does.
    QObject::connect(m_addSheet, &QDialog::rejected, m_addSheet, [this] { m_addTarget.reset(); });
    QObject::connect(m_editSheet, &QDialog::rejected, m_editSheet,
                     [this] { m_editTarget.reset(); });
}

void DbaColumnActions::reloadColumns(const Target &target, const QString &renamedTo)
{
    if (!m_panel.reloadColumnLevel(target, renamedTo))
        m_panel.m_views->viewSchemaList();
}

std::optional<DbaColumnActions::Target> DbaColumnActions::chosenTable() const
{
    Target target {
        m_panel.selectedServerKey(), m_panel.selectedDatabase(), m_panel.selectedTable(), {}
    };
    // Null means that nothing is selected, while an empty but non-null database or table name
    // still counts as chosen. For the server key, null and empty both mean none.
    if (target.serverKey.isEmpty() || target.database.isNull() || target.table.isNull())
        return std::nullopt;
    return target;
}

// --- indexes ----------------------------------------------------------------------------------

void DbaColumnActions::viewIndexListDoKill()
{
    if (m_panel.m_op.busy())
        return;
    const ResultView &v = m_panel.resultsWindow_->view(V::IndexDefinition);
    const int row = MySQLDBAPanel::selectedRow(v.list);
    std::optional<Target> chosen = chosenTable();
    // The index name is read from column 2 below, so the grid needs at least three columns.
    if (row < 0 || v.model->grid().columnCount() < 3 || !chosen)
        return;
    Target target = *chosen;
    // value() takes the column first and the row second.
    target.item = v.model->grid().value(2, row);
    const QString about = QStringLiteral("Index ") + MySQLAdmin::dbQuoteIdentifier(target.item)
        + QStringLiteral(" of ") + MySQLAdmin::dbQualifiedName(target.database, target.table);
    // With no second button and an empty callback this alert is only a notice: Return and Escape
    // both close it, and nothing is sent.
    if (target.item == QLatin1String("PRIMARY")) {
        openAlert(m_panel.resultsWindow_, "primaryKeyAlert", QStringLiteral("Primary Key Selected"),
                  QStringLiteral("Primary Keys cannot be deleted."), about, QStringLiteral("OK"),
                  QString(), {});
        return;
    }
    openAlert(m_panel.resultsWindow_, "deleteIndexAlert", QStringLiteral("Delete Index"),
              QStringLiteral("Do you really want to delete the selected Index?"), about,
              QStringLiteral("Delete"), QStringLiteral("Cancel"),
              [this, target] { dropIndex(target); });
}

void DbaColumnActions::dropIndex(const Target &target)
{
    // The panel may have started other work while the alert was open; the drop is then not sent.
    if (m_panel.m_op.busy())
        return;
    // The callback ignores its argument, so the list is read again whether or not the drop
    // succeeded.
    m_panel.runTableChange(target, dropIndexStatement(target.item, target.table), {},
                           [this](bool) { m_panel.m_views->viewIndexList(); });
}

// --- columns ----------------------------------------------------------------------------------

void DbaColumnActions::viewSchemaListDoDropColumn()
{
    if (m_panel.m_op.busy())
        return;
    const ResultView &v = m_panel.resultsWindow_->view(V::TableDefinition);
    const int row = MySQLDBAPanel::selectedRow(v.list);
    std::optional<Target> chosen = chosenTable();
    if (row < 0 || !chosen)
        return;
    Target target = *chosen;
    target.item = v.model->grid().value(db::DefName, row);
    openAlert(
        m_panel.resultsWindow_, "dropColumnAlert", QStringLiteral("Drop Column"),
        QStringLiteral("Do you really want to drop the selected Column? This Operation "
                       "cannot be undone."),
        QStringLiteral("Column ") + MySQLAdmin::dbQuoteIdentifier(target.item)
            + QStringLiteral(" of ") + MySQLAdmin::dbQualifiedName(target.database, target.table),
        QStringLiteral("Drop"), QStringLiteral("Cancel"), [this, target] { dropColumn(target); });
}

void DbaColumnActions::dropColumn(const Target &target)
{
    if (m_panel.m_op.busy())
        return;
    // The callback needs its own copy of the target: the parameter refers to the one inside the
    // alert's lambda, and the alert deletes itself once closed.
    m_panel.runTableChange(target, dropColumnStatement(target.database, target.table, target.item),
                           {}, [this, target](bool) { reloadColumns(target); });
}

// Unlike dropping or changing a column, this needs only a table; a selected row is optional.
void DbaColumnActions::viewSchemaListDoAddColumn()
{
    if (m_panel.m_op.busy())
        return;
    std::optional<Target> chosen = chosenTable();
    if (!chosen)
        return;
    Target target = *chosen;
    // The column a new one would follow is the one selected now; none leaves the item empty.
    const ResultView &v = m_panel.resultsWindow_->view(V::TableDefinition);
    const int row = MySQLDBAPanel::selectedRow(v.list);
    if (row >= 0)
        target.item = v.model->grid().value(db::DefName, row);
    // Set before the sheet opens, since addColumnDoAdd() does nothing without it. The item stays
    // null if no row was selected, which matters only for the position after a column.
    m_addTarget = target;
    m_addSheet->setFeedback(QString());
    m_addSheet->open();
}

void DbaColumnActions::addColumnDoAdd()
{
    if (m_panel.m_op.busy())
        return;
    // No target means the sheet was already confirmed or cancelled, so a late click sends nothing.
    if (!m_addTarget)
        return;
    const ColumnDefinition column = m_addSheet->definition();
    const ColumnPosition position = m_addSheet->position();
    // The checks come before the target is given up. A failed one leaves the sheet open with its
    // target, so the user can correct the field and confirm again.
    if (column.name.isEmpty()) {
        m_addSheet->setFeedback(QStringLiteral("No Title entered."));
        return;
    }
    if (column.type.isEmpty()) {
        m_addSheet->setFeedback(QStringLiteral("No valid datatype entered."));
        return;
    }
    if (position == ColumnPosition::AfterColumn && m_addTarget->item.isNull()) {
        m_addSheet->setFeedback(QStringLiteral("No column selected."));
        return;
    }
    // Copied first, because reset() destroys the stored value that the statement and the callback
    // still need.
    const Target target = *m_addTarget;
    m_addTarget.reset();
    m_addSheet->hide();
    m_panel.runTableChange(
        target, addColumnStatement(target.database, target.table, column, position, target.item),
        {}, [this, target](bool) { reloadColumns(target); });
}

void DbaColumnActions::addColumnDoCancel()
{
    // hide() does not emit rejected(), so the target is cleared here and not by the handler for
    // Escape.
    m_addTarget.reset();
    m_addSheet->hide();
}

void DbaColumnActions::viewSchemaListDoEditColumn()
{
    if (m_panel.m_op.busy())
        return;
    const ResultView &v = m_panel.resultsWindow_->view(V::TableDefinition);
    const int row = MySQLDBAPanel::selectedRow(v.list);
    std::optional<Target> chosen = chosenTable();
    if (row < 0 || !chosen)
        return;
    Target target = *chosen;
    const FieldDefinition field = m_panel.m_views->fieldDefinition(row);
    target.item = field.name;
    ColumnDefinition column;
    column.name = field.name;
    column.type = field.type;
    // Only the exact text "NULL" means that the column allows NULL; any other text, even an empty
    // one, selects NOT NULL.
    column.notNull = field.null != QLatin1String("NULL");
    // The default as the server defines it, so that an expression stays one.
    column.defaultValue = field.defaultValue;
    column.defaultIsExpression = field.defaultIsExpression;
    // Also what the definitions do not show (ON UPDATE, the comment), so that it stays.
    column.options = field.autoIncrement;
    // The space is added only between two non-empty parts: "AUTO_INCREMENT" and "comment 'a'" give
    // "AUTO_INCREMENT comment 'a'", while "comment 'a'" alone gets no leading space.
    if (!field.keptOptions.isEmpty())
        column.options
            += (column.options.isEmpty() ? QString() : QStringLiteral(" ")) + field.keptOptions;
    // What the sheet cannot show goes with the change unseen (or stops it).
    column.kept = field.kept;
    m_editTarget = target;
    // Kept as the baseline: editColumnDoChange() compares the sheet with it, plans the change from
    // it and takes `kept` back from it.
    m_editedColumn = column;
    m_editSheet->setFeedback(QString());
    m_editSheet->setDefinition(column);
    m_editSheet->open();
}

void DbaColumnActions::editColumnDoChange()
{
    if (m_panel.m_op.busy())
        return;
    if (!m_editTarget)
        return;
    ColumnDefinition column = m_editSheet->definition();
    // definition() cannot supply this part. Without it the plan would be made as if there were
    // nothing hidden to keep.
    column.kept = m_editedColumn.kept;
    if (column.name.isEmpty()) {
        m_editSheet->setFeedback(QStringLiteral("No Title entered."));
        return;
    }
    if (column.type.isEmpty()) {
        m_editSheet->setFeedback(QStringLiteral("No valid datatype entered."));
        return;
    }
    if (m_editTarget->item.isEmpty()) {
        m_editSheet->setFeedback(QStringLiteral("No column selected."));
        return;
    }
    const Target target = *m_editTarget;
    m_editTarget.reset();
    m_editSheet->hide();
    const QString shownName = MySQLAdmin::dbQuoteIdentifier(target.item);
    if (column == m_editedColumn) {
        // Even an unchanged definition, sent again, would rebuild the column.
        m_panel.m_status.showText(
            QStringLiteral("Column ") + shownName
            + QStringLiteral(" not changed: the sheet was confirmed as it opened."));
        return;
    }
    const ColumnChangePlan plan
        = planColumnChange(target.database, target.table, target.item, m_editedColumn, column);
    // A refusal stops the change here only if more than the name differs. A change of the name
    // alone may still go through, depending on the server version, so its refusal waits for the
    // chooser.
    if (!plan.nameOnly && !plan.refusal.isEmpty()) {
        m_panel.m_status.showText(plan.refusal);
        return;
    }
    // Shared between this method and the chooser, which is copied into a std::function and sets
    // the flag through its own pointer. The test below relies on the chooser having run by the
    // time runTableChange() returns.
    auto refusedByVersion = std::make_shared<bool>(false);
    std::function<QString(const QString &)> chooser;
    // For any other change the chooser stays empty and plan.change is passed on its own.
    if (plan.nameOnly)
        chooser = [plan, refusedByVersion](const QString &version) {
            return plan.statementFor(version, refusedByVersion.get());
        };
    m_panel.runTableChange(target, plan.change, std::move(chooser),
                           [this, target, column](bool changed) {
                               // Only a successful change passes the new name on; after a failure
                               // the name is null and the columns reload without a rename.
                               reloadColumns(target, changed ? column.name : QString());
                           });
    if (*refusedByVersion)
        m_panel.m_status.showText(plan.refusal);
}

void DbaColumnActions::editColumnDoCancel()
{
    m_editTarget.reset();
    m_editSheet->hide();
}

// --- renames ----------------------------------------------------------------------------------

bool DbaColumnActions::renameColumn(int row, const QString &newName)
{
    if (m_panel.m_op.busy() || MySQLDBAPanel::selectedRow(m_panel.ui->rowList) < 0)
        return false;
    const QString oldName = m_panel.m_rowModel->entries().value(row);
    // The level's first ColumnInfoRows rows are not columns and cannot be renamed. An empty or
    // unchanged name returns before anything is sent.
    if (row < MySQLDBAPanel::ColumnInfoRows || newName == oldName || newName.isEmpty())
        return false;
    const QString key = m_panel.selectedServerKey();
    const QString database = m_panel.selectedDatabase();
    const QString table = m_panel.selectedTable();
    if (key.isEmpty() || database.isNull() || table.isNull())
        return false;
    // The field definitions of the edited row's column: the field at its position, or, should
    // the definitions have been read again since the browser listed the columns, the field of
    // that name.
    const ResultGrid &defs = m_panel.fields();
    // Fields count from 0 after the info rows, so row ColumnInfoRows + 2 is field 2. The range
    // test comes first so that value() is not asked for a row past the end.
    int f = row - MySQLDBAPanel::ColumnInfoRows;
    if (f >= defs.rowCount() || defs.value(db::DefName, f) != oldName) {
        // Stays -1 if no field has the old name; the plan then gets no definition, and no cell is
        // updated afterwards.
        f = -1;
        for (int i = 0; i < defs.rowCount(); ++i) {
            if (defs.value(db::DefName, i) == oldName) {
                f = i;
                break;
            }
        }
    }
    // Without the field's definition the column cannot be rebuilt; a rename by name still goes,
    // and the server says whether the column is there.
    const ColumnChangePlan plan = planColumnRename(
        database, table, oldName, newName,
        f >= 0 ? std::optional<FieldDefinition>(m_panel.m_views->fieldDefinition(f))
               : std::nullopt);
    auto refused = std::make_shared<bool>(false);
    const bool renamed = m_panel.runChange(key, QString(), [plan, refused](const QString &version) {
        return plan.statementFor(version, refused.get());
    });
    // The flag is set while runChange() asks the plan for its statement, so it can be read only
    // after that call.
    if (*refused && !plan.refusal.isEmpty())
        m_panel.m_status.showText(plan.refusal);
    // Puts the new name into the definition view without reading it again. storeCell() takes the
    // row first, the other way round from value().
    if (renamed && f >= 0)
        m_panel.resultsWindow_->view(V::TableDefinition).model->storeCell(f, db::DefName, newName);
    // Focus goes back to the list whether or not the server accepted the name.
    m_panel.ui->rowList->setFocus();
    return renamed;
}

} // namespace veldry::manager::dba
