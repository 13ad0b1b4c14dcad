#pragma once

#include <QStyledItemDelegate>
#include <QTableView>

namespace veldry::manager {

// The server table: one row per entry, whole-row single selection, every cell editable. The
// password column is edited in a masked line edit. UI thread only.
class ServerTableView : public QTableView
{
    Q_OBJECT

public:
    explicit ServerTableView(QWidget *parent = nullptr);

    // Hands the text of an open cell editor to the model and closes the editor, so a value typed
    // just before the window closes is not lost. Does nothing when no editor is open.
    void commitPendingEdit();

    // The selected row when exactly one row is selected, else -1.
    int singleSelectedRow() const;
};

// Gives the password column a masked editor; other columns use the standard one. A password editor
// closed without a keystroke changes nothing: the editor of a password the keyring could not
// read opens empty, and committing that emptiness would wipe the stored password.
class MaskedPasswordDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent,
                          const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setModelData(QWidget *editor,
                      QAbstractItemModel *model,
                      const QModelIndex &index) const override;
};

} // namespace veldry::manager
