#pragma once

#include "RecordStatements.h"

#include "grid/RowPage.h"
#include "shell/DbOperation.h"
#include "shell/LevelBrowser.h"
#include "shell/WindowOperation.h"
#include "db/ResultGrid.h"
#include "db/RowChange.h"
#include "db/ServerList.h"

#include <QItemSelection>
#include <QMainWindow>
#include <memory>
#include <optional>

class QAbstractItemView;
class QDialog;
class QLabel;
class QCheckBox;
class QTableView;

namespace Ui {
class RowStyleDataViewer;
}

namespace veldry::manager::grid {
class PageModel;
class ResultGridModel;
}

namespace veldry::manager::navigator {

class BlobPanel;
class BrowseListModel;
class FilterPanel;
class StructureSheets;
class TableDropTarget;

// The database navigator: drill down from a server entry to its databases, their tables and one
// table, shown one page at a time, with its field definitions; edit, add and delete rows.
//
// A top-level window that deletes itself on close. Every database operation connects, works and
// closes through DbOperation and blocks the window (it keeps painting) until the server answers;
// nothing is held open between operations. Each window has its own snapshot of the server list,
// taken when it opens and on menuRefresh. UI thread only.
class DataViewController : public QMainWindow
{
    Q_OBJECT
    Q_PROPERTY(int viewStartPos READ viewStartPosition)
    Q_PROPERTY(bool addRecordEdit READ isAddingRecord)

public:
    explicit DataViewController(QWidget *parent = nullptr);
    ~DataViewController() override;

    // Loads the window resource and sets the window up; the server name is not used (the user
    // picks an entry). False when the window could not be set up.
    Q_INVOKABLE bool initWithServer(const QString &serverName);

    int viewStartPosition() const { return viewStartPos; }
    bool isAddingRecord() const { return addRecordEdit; }

    // The grids as the window holds them: the page of rows, the field definitions, the filter.
    const RowPage &results() const;
    const ResultGrid &fieldDefinitions() const;
    const ResultGrid &filterSettings() const;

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

public slots:
    void activateDoc();

    void menuRefresh();
    void menuSQLConsole();
    void menuBackup();
    void menuCreate();
    void menuCreateTable();
    void menuCreateDB();
    void menuCreateUser();
    void menuViewLogs();

    void loadSelectedTable();
    void navBegin();
    void navPrev();
    void navNext();
    void navEnd();

    void addRecord();
    void addRecordSave();
    void addRecordCancel();
    void delRecord();
    void delRecordDoDelete();
    void delRecordCancel();

    void viewFilter();
    void filterPinChanged();
    void filterApply();
    void filterClear();

    void menuCreateIndex();
    void createIndexCreate();
    void createIndexCancel();
    void createIndexErrorDismiss();
    void menuDropTable();
    void dropTableDoDrop();
    void dropTableCancel();
    void dropDBDoDrop();
    void dropDBCancel();

    void viewBLOB();
    void blobPinChanged();
    void blobUpdateFieldlist();
    void blobFieldSelected();
    void blobDatatypeSelected();
    void blobActionSelected();

    void windowDidBecomeKey();
    void windowDidResignKey();
    void windowWillClose();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    enum class Level { Server, Database, Table, Other };

    void setUpWindow();
    void setUpPanels();
    void setUpMenu();
    void setUpList(QAbstractItemView *view, Level level);
    void selectionDidChange(Level level);
    void serverLevelChanged();
    void databaseLevelChanged();
    void tableLevelChanged();

    // Readers; each is one DbOperation. Without a selected server they return empty results
    // without connecting.
    KeyedList buildDBList();
    KeyedList buildTableList(const QString &database);
    KeyedList buildRowList(const QString &database, const QString &table);
    std::optional<RowPage> showResultsArray(const QString &database, const QString &table);
    std::optional<ResultGrid> showFieldsArray(const QString &database, const QString &table);
    std::optional<ResultGrid> showFilterArray(const QString &database, const QString &table);
    qlonglong getTableNumberOfRows(const QString &database, const QString &table);
    bool runDBCommand(const QString &statement);

    // Puts a page read by showResultsArray into the grid; nothing shows no rows.
    void showPage(std::optional<RowPage> page);
    void reloadPage(); // loadSelectedTable inside a running operation
    void showPendingPage();
    void applyColumnWidths();
    void fitLastColumn();
    void showPagingTexts(const QString &range, const QString &total);
    void launchTool(const QString &controllerName);

    using RowChange = db::RowChange;
    // Runs an update or delete of the one row `condition` names. True when the server took it
    // and it reached exactly one row; otherwise nothing was changed (the status line says why:
    // the server's error, no row or several rows matched, Stop), unless the status says so.
    bool changeRows(const QString &condition, const QString &statement, RowChange change);
    // How the rows of the page shown can be addressed, and why they cannot (empty when they can).
    RowAddressing resultAddressing() const;
    QString addressingRefusal(const RowAddressing &addressing) const;
    // Why a cell of the result grid must not be edited as text; empty when it may.
    QString cellEditRefusal(int row, int column) const;
    bool editResultCell(int row, int column, const QString &text);
    bool isResultCellEditable(int row, int column) const;
    bool allowsResultSelection(const QItemSelection &selection, int command) const;
    void setAddMode(bool on);

    int pageSize() const;
    int selectedRow(const QAbstractItemView *view) const;
    std::optional<ServerEntry> selectedServer() const;
    QString selectedDatabase() const;
    QString selectedTable() const;
    bool hasTableSelected() const;
    void clearSelection(QAbstractItemView *view);
    DbOperation operation();
    ui::StatusLine statusLine();

    std::unique_ptr<Ui::RowStyleDataViewer> ui;
    ServerList m_servers;
    KeyedList theDatabaseDictionary;
    KeyedList theTableDictionary;
    KeyedList theRowDictionary;
    int viewStartPos = 0;
    bool addRecordEdit = false;

    BrowseListModel *m_serverModel = nullptr;
    BrowseListModel *m_databaseModel = nullptr;
    BrowseListModel *m_tableModel = nullptr;
    BrowseListModel *m_rowModel = nullptr;
    grid::PageModel *m_resultsModel = nullptr; // theResults
    grid::ResultGridModel *m_fieldsModel = nullptr; // theFields

    FilterPanel *m_filter = nullptr; // filterWindow, holding theFilterResults
    BlobPanel *m_blob = nullptr; // blobWindow_
    StructureSheets *m_sheets = nullptr;
    TableDropTarget *m_dropTarget = nullptr;
    QDialog *m_delRecordWindow = nullptr;
    // What the open drop sheet names (a table, or a database when `table` is null); the
    // confirmation drops that, whatever the lists show by then.
    struct DropTarget
    {
        std::optional<ServerEntry> server;
        QString database;
        QString table;
    };
    DropTarget m_dropNamed;

    std::optional<RowPage> m_pendingPage; // read, not yet in the grid (reloadPage)
    bool m_pagePending = false;
    QList<int> m_columnWidths; // computed widths of the result grid's columns, in pixels
    bool m_pageFiltered = false; // the page shows only some fields: no row can be addressed
    bool m_guardLifted = false; // the window itself changes a held selection
    WindowOperation m_op { this }; // one user command at a time; a close waits for its end
    LevelBrowser m_browser { this }; // server, database and table, numbered as Level
    bool m_framesSaved = false;
};

} // namespace veldry::manager::navigator
