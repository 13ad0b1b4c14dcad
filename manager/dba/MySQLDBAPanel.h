#pragma once

#include "DbaResultsWindow.h"
#include "DbaStatements.h"

#include "db/Catalogue.h"
#include "db/ResultGrid.h"
#include "db/ServerList.h"
#include "shell/DbOperation.h"
#include "shell/LevelBrowser.h"
#include "shell/WindowOperation.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QAbstractItemView;
class QTableView;

namespace Ui {
class DBAPanel;
}

namespace veldry::manager::privileges {
class PrivConPanel;
}

namespace veldry::manager::dba {

class DbaColumnActions;
class DbaInfoViews;
class DbaReplicationView;
class DbaTableActions;
class LevelListModel;

// The DBA panel: a four-level browser (servers, databases, tables, columns) whose information
// entries ("Process List", "Table Status", "Index Definition", ...) come before the real entries
// of each level, and a results window that shows one result view at a time, with the actions on
// processes, tables, indexes and columns.
//
// The panel (`window_`) is a top-level window that deletes itself on close; the results window
// (`resultsWindow_`), the maintenance results window (`tmResultsWindow`), the sheets and alerts
// are its child windows. Every database operation connects, works and closes through DbOperation
// and blocks the window (it keeps painting) until the server answers. The sheets and alerts are
// modal to the results window only, so they keep what they act on from the moment they opened.
// The panel keeps the browser and the query operations; its action slots hand over to its parts,
// DbaInfoViews (the information views), DbaTableActions (maintenance, drop and rename of tables)
// and DbaColumnActions (the column sheets, column and index drops, column renames), which work on
// its selection and windows as friends. UI thread only.
class MySQLDBAPanel : public QWidget
{
    Q_OBJECT

public:
    // Level sizes: the information entries of each level come first.
    static constexpr int DatabaseInfoRows = 5;
    static constexpr int TableInfoRows = 2;
    static constexpr int ColumnInfoRows = 3;
    static constexpr int PrivilegesViewHeight = 470;

    explicit MySQLDBAPanel(QWidget *parent = nullptr);
    ~MySQLDBAPanel() override;

    // Loads the window resource and wakes the panel; the server name is not used (the user picks
    // an entry). False when the window could not be set up.
    Q_INVOKABLE bool initWithServer(const QString &serverName);

    // The query operations, for the server entry `key` (its decimal index). Each reports in the
    // panel's status line: the access text stays after success, a refused login shows
    // "Login failed. Check preferences.", a failed statement shows nothing.
    KeyedList buildDBList(const QString &key);
    KeyedList buildTableList(const QString &key, const QString &database);
    KeyedList buildRowList(const QString &key, const QString &database, const QString &table);
    std::optional<ResultGrid>
    showResults(const QString &key, const QString &database, const QString &statement);
    std::optional<ResultGrid>
    showFieldsArray(const QString &key, const QString &database, const QString &table);

    DbaResultsWindow *resultsWindow() const { return resultsWindow_; }
    QWidget *maintenanceWindow() const;
    const ResultGrid &fields() const; // theFields
    // Field `field` of theFields as a rename rebuilds it, its default as the server defines it.
    FieldDefinition fieldDefinition(int field) const;
    const ResultGrid &grid(DbaResultsWindow::View view) const;
    const ResultGrid &maintenanceResults() const; // theTMResults

public slots:
    void activateDoc();
    void panelPinChanged();
    void windowWillClose();

    void viewProcesslist();
    void viewProcesslistDoKill();
    void viewServerStatusList();
    void viewServerVariablesList();
    void viewAccessPrivilegesList();
    void viewReplicationList();
    void viewReplicationDoStart();
    void viewReplicationDoStop();
    void viewReplicationDoSkip();

    void viewTableStatusList();
    void viewOpenTablesList();
    void viewTableStatusDoAnalyze();
    void viewTableStatusDoCheck();
    void viewTableStatusDoRepair();
    void viewTableStatusDoOptimize();
    void viewTableStatusDoDrop();

    void viewSchemaList();
    void viewCreateTableList();
    void viewIndexList();
    void viewIndexListDoKill();
    void viewSchemaListDoAddColumn();
    void addColumnDoAdd();
    void addColumnDoCancel();
    void viewSchemaListDoEditColumn();
    void editColumnDoChange();
    void editColumnDoCancel();
    void viewSchemaListDoDropColumn();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    friend class DbaColumnActions;
    friend class DbaInfoViews;
    friend class DbaReplicationView;
    friend class DbaTableActions;

    enum class Level { Server, Database, Table, Column };
    // What a sheet or an alert acts on, taken when it opened.
    struct Target
    {
        QString serverKey;
        QString database;
        QString table;
        QString item; // the column or index
    };

    using FieldDefinitions = db::FieldDefinitions;

    void setUpLevel(QTableView *view, LevelListModel *model, Level level);
    void setUpResultsWindow();
    void selectionDidChange(Level level);
    void serverLevelChanged();
    void databaseLevelChanged();
    void tableLevelChanged();
    void columnLevelChanged();

    // The one selected row of a level or list, or -1 when not exactly one row is selected.
    static int selectedRow(const QAbstractItemView *view);
    // Selects a row; when it already is the one selected row, handles it as a new selection.
    void selectRow(Level level, int row);
    // Clears a level's selection without the level answering it by selecting its first row.
    void clearSelection(Level level);
    // Gives a level the entries just read. The chosen entry stays chosen (`renamedTo` is the new
    // name of the chosen one, when it has one); when it is gone the level handles the lost
    // selection as a user's (the first entry is chosen). True when that handling chose a row.
    bool reloadLevel(Level level, const KeyedList &entries, const QString &renamedTo = {});
    // After a change of a table's columns or a table drop: the column or the table level lists
    // what the server has now, when it shows that table or database. True when the level's
    // handling ran (and filled the view it chose).
    bool reloadColumnLevel(const Target &target, const QString &renamedTo = {});
    bool reloadTableLevel(const Target &target);
    // The Refresh buttons of the table status and the table definition (DbaInfoViews).
    void refreshTableStatus();
    void refreshTableDefinition();
    // What a level's model is and how many information entries come first.
    LevelListModel *levelModel(Level level) const;
    static int infoRows(Level level);
    void bringResultsToFront();
    void growResultsWindowForPrivileges();

    QString selectedServerKey() const; // empty when not exactly one server row is selected
    std::optional<ServerEntry> entryForKey(const QString &key) const;
    QString selectedDatabase() const; // a real database, or a null string
    QString selectedTable() const; // a real table, or a null string

    std::optional<FieldDefinitions>
    readFieldDefinitions(const QString &key, const QString &database, const QString &table);

    // Runs a statement that returns no rows, with `database` as the default database (empty:
    // none); on refusal "ERROR: " + the server's text + ".". An empty statement is not sent.
    bool runChange(const QString &key,
                   const QString &statement,
                   std::function<QString(const QString &version)> statementForVersion = {},
                   const QString &database = {});
    // A change of the target's table from a sheet or an alert, then the refresh of the level and
    // view it concerns (`refresh`); a refusal stays in the status line over the refresh's texts.
    void runTableChange(const Target &target,
                        const QString &statement,
                        std::function<QString(const QString &version)> statementForVersion,
                        const std::function<void(bool changed)> &refresh);

    DbOperation operation();

    std::unique_ptr<Ui::DBAPanel> ui;
    ui::StatusLine m_status;
    ServerList m_servers;
    LevelListModel *m_serverModel = nullptr;
    LevelListModel *m_databaseModel = nullptr; // theDatabaseDictionary
    LevelListModel *m_tableModel = nullptr; // theTableDictionary
    LevelListModel *m_rowModel = nullptr; // theRowDictionary
    DbaResultsWindow *resultsWindow_ = nullptr;
    privileges::PrivConPanel *privController = nullptr;
    // The parts, made with the results window.
    std::unique_ptr<DbaInfoViews> m_views;
    std::unique_ptr<DbaReplicationView> m_replication;
    std::unique_ptr<DbaTableActions> m_tables;
    std::unique_ptr<DbaColumnActions> m_columns;
    LevelBrowser m_browser { this }; // the four levels, numbered as Level
    // Busy while the panel waits on the server: a call that reaches it then from the event loop
    // (a timer, a queued edit commit) must not start a second operation inside the first.
    WindowOperation m_op { this };
};

} // namespace veldry::manager::dba
