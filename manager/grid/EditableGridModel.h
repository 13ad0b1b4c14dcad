#pragma once

#include <QAbstractTableModel>
#include <functional>

namespace veldry::manager::grid {

// What the result grids share: column k carries the identifier "k" (IdentifierRole of the
// horizontal header) and a title, and edits go through the owner's edit handler, which decides
// whether the new text is stored: setData() stores it only when the handler accepts it. UI thread.
class EditableGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int IdentifierRole = Qt::UserRole + 1;

    using EditableFn = std::function<bool(int row, int column)>;
    using EditHandler = std::function<bool(int row, int column, const QString &text)>;

    using QAbstractTableModel::QAbstractTableModel;

    void setEditable(EditableFn fn) { m_editable = std::move(fn); }
    void setEditHandler(EditHandler fn) { m_editHandler = std::move(fn); }

    virtual QString title(int column) const = 0;

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

protected:
    // Stores a text the edit handler accepted.
    virtual void storeAccepted(int row, int column, const QString &text) = 0;

private:
    EditableFn m_editable;
    EditHandler m_editHandler;
};

} // namespace veldry::manager::grid
