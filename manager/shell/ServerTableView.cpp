/*
 * Sets up the table of servers and the delegate that edits its cells. An edit goes from the
 * delegate's editor through setModelData into the model; commitPendingEdit triggers that same path
 * from code for an editor that is still open. The delegate differs from the standard one only in
 * the password column, where it hides the typed text and skips commits without a change.
 */
#include "ServerTableView.h"

#include "ServerTableModel.h"

#include <QHeaderView>
#include <QLineEdit>

namespace veldry::manager {

ServerTableView::ServerTableView(QWidget *parent)
    : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Typing a letter on a selected row does not start an edit, because AnyKeyPressed is left out.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::SelectedClicked);
    setAlternatingRowColors(true);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    verticalHeader()->setVisible(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    setItemDelegate(new MaskedPasswordDelegate(this));
}

void ServerTableView::commitPendingEdit()
{
    if (state() != QAbstractItemView::EditingState)
        return;
    // The open editor belongs to the current cell, and indexWidget returns it from there.
    QWidget *editor = indexWidget(currentIndex());
    if (!editor)
        return;
    // The text has to be committed first: closing alone would drop it. NoHint keeps the view from
    // opening an editor in another cell afterwards.
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

int ServerTableView::singleSelectedRow() const
{
    if (!selectionModel())
        return -1;
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.size() == 1 ? rows.first().row() : -1;
}

QWidget *MaskedPasswordDelegate::createEditor(QWidget *parent,
                                              const QStyleOptionViewItem &option,
                                              const QModelIndex &index) const
{
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (index.column() == ServerTableModel::PasswordColumn) {
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            line->setEchoMode(QLineEdit::Password);
    }
    return editor;
}

void MaskedPasswordDelegate::setModelData(QWidget *editor,
                                          QAbstractItemModel *model,
                                          const QModelIndex &index) const
{
    if (index.column() == ServerTableModel::PasswordColumn) {
        // Loading the value with setText leaves isModified false; only typing sets it. A user who
        // deletes the text on purpose has modified it, so that empty password is still written.
        if (auto *line = qobject_cast<QLineEdit *>(editor); line && !line->isModified())
            return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

} // namespace veldry::manager
