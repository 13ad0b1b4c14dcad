#pragma once

#include "RecordEditor.h"
#include "RecordStatements.h"
#include "ResultPaging.h"
#include "StructureCommands.h"
#include "TableReader.h"

#include "grid/RowPage.h"
#include "shell/DbOperation.h"
#include "shell/LevelBrowser.h"
#include "shell/WindowOperation.h"
#include "db/ResultGrid.h"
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

    int viewStartPosition() const { return m_paging.start(); }
    bool isAddingRecord() const;

    // The grids as the window holds them: the page of rows, the field definitions, the filter.
    const RowPage &results() const;
    const ResultGrid &fieldDefinitions() const;
    const ResultGrid &filterSettings() const;

    // Status texts of record editing beyond those of DbOperation (RecordEditor's).
    static QString binaryCellText() { return RecordEditor::binaryCellText(); }
    static QString noRowUpdatedText() { return RecordEditor::noRowUpdatedText(); }
    static QString noRowDeletedText() { return RecordEditor::noRowDeletedText(); }
    static QString filteredPageText() { return RecordEditor::filteredPageText(); }
    static QString noKeyDeleteText() { return RecordEditor::noKeyDeleteText(); }
    static QString inexactKeyText(const QString &field)
    {
        return RecordEditor::inexactKeyText(field);
    }
    static QString keyNotShownText(const QString &field)
    {
        return RecordEditor::keyNotShownText(field);
    }
    static QString fieldsChangedText() { return RecordEditor::fieldsChangedText(); }
    static QString severalRowsText(quint64 rows, bool deleting)
    {
        return RecordEditor::severalRowsText(rows, deleting);
    }
    static QString severalRowsKeptText(quint64 rows, bool deleting)
    {
        return RecordEditor::severalRowsKeptText(rows, deleting);
    }
    static QString changeUnconfirmedText() { return RecordEditor::changeUnconfirmedText(); }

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

    void menuExport(); // in DataViewTransfer.cpp
    void menuImportCSV();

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

    // Parts of the window that work on its grids, selection and operation.
    friend class RecordEditor;
    friend class ResultPaging;
    friend class StructureCommands;

    // Set-up, in DataViewSetup.cpp.
    void setUpWindow();
    void setUpModels();
    void setUpLists();
    void setUpResultGrid();
    void setUpFieldGrid();
    void setUpLayout();
    void setUpButtons();
    void setUpPanels();
    void setUpDropTarget();
    void setUpSheets();
    void setUpMenu();
    void setUpList(QAbstractItemView *view, Level level);

    void selectionDidChange(Level level);
    void serverLevelChanged();
    void databaseLevelChanged();
    void tableLevelChanged();

    // The reads of the selected server entry, each one DbOperation of this window.
    TableReader reader();
    void showPagingTexts(const QString &range, const QString &total);
    void clearPagingTexts();
    void restoreFrames();
    void launchTool(const QString &controllerName);

    void loadServers(); // a new snapshot of the server list, shown in the server list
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

    BrowseListModel *m_serverModel = nullptr;
    BrowseListModel *m_databaseModel = nullptr;
    BrowseListModel *m_tableModel = nullptr;
    BrowseListModel *m_rowModel = nullptr;
    grid::PageModel *m_resultsModel = nullptr; // theResults
    grid::ResultGridModel *m_fieldsModel = nullptr; // theFields

    FilterPanel *m_filter = nullptr; // filterWindow, holding theFilterResults
    BlobPanel *m_blob = nullptr; // blobWindow_
    TableDropTarget *m_dropTarget = nullptr;

    ResultPaging m_paging { *this }; // the page shown, its column widths and paging
    RecordEditor m_editor { *this }; // cell edits, the new row and the delete (addRecordEdit)
    StructureCommands m_structure { *this }; // index creation and drops, with their sheets
    WindowOperation m_op { this }; // one user command at a time; a close waits for its end
    LevelBrowser m_browser { this }; // server, database and table, numbered as Level
    bool m_framesSaved = false;
};

} // namespace veldry::manager::navigator
