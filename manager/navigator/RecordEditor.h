#pragma once

#include "RecordStatements.h"

#include "db/RowChange.h"

#include <QItemSelection>
#include <QString>

class QDialog;

namespace veldry::manager::navigator {

class DataViewController;

// The navigator's record editing: which cells of the result grid may be edited and why not, the
// update a cell edit sends, the new row typed at the end of the page (add, save, cancel) and the
// delete of the selected row with its confirmation sheet. Rows are addressed by their key values;
// a row that cannot be addressed is refused with a text saying why, before anything is sent.
//
// Part of one DataViewController, whose grids, selection and operation it works on. UI thread.
class RecordEditor
{
public:
    explicit RecordEditor(DataViewController &window);

    // Status texts of record editing beyond those of DbOperation.
    static QString binaryCellText()
    {
        return QStringLiteral("This value is binary data, not text: it cannot be edited here.");
    }
    static QString noRowUpdatedText()
    {
        return QStringLiteral("No row matched the key values of this row: nothing was changed.");
    }
    static QString noRowDeletedText()
    {
        return QStringLiteral("No row matched the key values of this row: nothing was deleted.");
    }
    // The page was read with a filter that hides fields: its columns are not the table's.
    static QString filteredPageText()
    {
        return QStringLiteral("The filter hides fields of this table, so the rows shown cannot be "
                              "changed or deleted here. Show every field, or switch the filter "
                              "off, and apply it.");
    }
    static QString noKeyDeleteText()
    {
        return QStringLiteral("The table has no primary key: its rows cannot be deleted here.");
    }
    // A key field whose values are shown rounded (FLOAT): a shown value may name another row.
    static QString inexactKeyText(const QString &field)
    {
        return QStringLiteral("The key field %1 is FLOAT, whose values are shown rounded: its "
                              "rows cannot be told apart, so they are not changed here.")
            .arg(field);
    }
    // A key field is an invisible column, which the page does not show.
    static QString keyNotShownText(const QString &field)
    {
        return QStringLiteral("The key field %1 is an invisible column, which the grid does not "
                              "show: its rows cannot be changed or deleted here.")
            .arg(field);
    }
    static QString fieldsChangedText()
    {
        return QStringLiteral("The table's fields have changed since they were read: select the "
                              "table again before changing its rows.");
    }
    // The row's key values now name several rows (the key was changed meanwhile).
    static QString severalRowsText(quint64 rows, bool deleting)
    {
        return QStringLiteral("The key values of this row match %1 rows: nothing was %2. Select "
                              "the table again to read its key.")
            .arg(rows)
            .arg(deleting ? QStringLiteral("deleted") : QStringLiteral("changed"));
    }
    // As severalRowsText, but the table's engine could not take the change back.
    static QString severalRowsKeptText(quint64 rows, bool deleting)
    {
        return QStringLiteral("The key values of this row matched %1 rows, and the table cannot "
                              "take a change back: %1 rows were %2. Select the table again to "
                              "read them.")
            .arg(rows)
            .arg(deleting ? QStringLiteral("deleted") : QStringLiteral("changed"));
    }
    // Stop came after the change had been sent, and the server did not say whether it made it.
    static QString changeUnconfirmedText()
    {
        return QStringLiteral("Stopped. The server did not confirm whether it made the change: "
                              "the grid may not show what it holds. Select the table again to "
                              "read it.");
    }

    // The delete confirmation, a sheet on the window; its buttons call the window's slots.
    void setUpDeleteSheet();

    // A new row is being typed at the end of the page (line-edit mode).
    bool isAdding() const { return m_adding; }
    // Leaves line-edit mode dropping the row typed, without a status text (the window reloads).
    void dropNewRow();

    // The result grid's cell editing.
    bool isCellEditable(int row, int column) const;
    // Why a cell of the result grid must not be edited as text; empty when it may.
    QString cellEditRefusal(int row, int column) const;
    bool editCell(int row, int column, const QString &text);
    // Whether a selection may change: while a row is typed only that row may be chosen in the
    // result grid, and nothing in the other lists.
    bool allowsSelection(const QItemSelection &selection, int command) const;
    bool allowsListSelection() const { return !m_adding || m_guardLifted; }

    // The window's slots of the same names.
    void addRecord();
    void addRecordSave();
    void addRecordCancel();
    void delRecord();
    void delRecordCancel();
    void delRecordDoDelete();

private:
    // How the rows of the page shown can be addressed, and why they cannot (empty when they can).
    RowAddressing resultAddressing() const;
    QString addressingRefusal(const RowAddressing &addressing) const;
    // Runs an update or delete of the one row `condition` names. True when the server took it
    // and it reached exactly one row; otherwise nothing was changed (the status line says why:
    // the server's error, no row or several rows matched, Stop), unless the status says so.
    bool changeRows(const QString &condition, const QString &statement, db::RowChange change);
    void setAddMode(bool on);

    DataViewController &w;
    QDialog *m_delRecordWindow = nullptr;
    bool m_adding = false; // addRecordEdit
    bool m_guardLifted = false; // the window itself changes a held selection
};

} // namespace veldry::manager::navigator
