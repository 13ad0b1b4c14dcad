#pragma once

#include <QAbstractTableModel>
#include <functional>
#include <vector>

namespace veldry::manager::grid {

// What the result grids share: column k carries the identifier "k" (IdentifierRole of the
// horizontal header) and a title, and edits go through the owner's edit handler, which decides
// whether the new text is stored: setData() stores it only when the handler accepts it. UI thread.
//
// Roles of a cell: DisplayRole is what the cell shows ("NULL" for SQL NULL, "0x..." for bytes
// that are not UTF-8, see CellText.h), EditRole the value as text (the empty text for NULL: an
// edit starts empty), NullRole whether it is SQL NULL, BytesRole the value's own bytes (what
// copies and exports write), ForegroundRole the grey of NULL, TextAlignmentRole right for number
// columns, ToolTipRole the whole of a long value. NumericColumnRole of the horizontal header: the
// column's field is a number type. sort() puts the rows held into the order of one column
// (RowOrder.h), moving whole rows, so a row's cells and its row number in the model stay
// together for whoever reads the model afterwards.
class EditableGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int IdentifierRole = Qt::UserRole + 1;
    static constexpr int NullRole = Qt::UserRole + 2;
    static constexpr int BytesRole = Qt::UserRole + 3;
    static constexpr int NumericColumnRole = Qt::UserRole + 4;

    using EditableFn = std::function<bool(int row, int column)>;
    using EditHandler = std::function<bool(int row, int column, const QString &text)>;

    using QAbstractTableModel::QAbstractTableModel;

    void setEditable(EditableFn fn) { m_editable = std::move(fn); }
    void setEditHandler(EditHandler fn) { m_editHandler = std::move(fn); }

    virtual QString title(int column) const = 0;
    // Whether the field of `column` is a number type (its cells are right-aligned).
    virtual bool isNumericColumn(int column) const = 0;

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

protected:
    // After sort(): moves the selection and the current cell along with their rows (`order[i]`
    // is the row that went to place i; rows from order.size() on stayed where they were).
    void followRows(const std::vector<int> &order);
    // Stores a text the edit handler accepted.
    virtual void storeAccepted(int row, int column, const QString &text) = 0;

private:
    EditableFn m_editable;
    EditHandler m_editHandler;
};

} // namespace veldry::manager::grid
