#pragma once

#include "RunHistory.h"
#include "SavedQueries.h"
#include "ScriptSplitter.h"

#include "db/ServerEntry.h"
#include "mysql/StoredResult.h"
#include "shell/WindowOperation.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <atomic>
#include <memory>

class QComboBox;
class QDockWidget;
class QLineEdit;
class QPlainTextEdit;
class QTableView;

namespace Ui {
class SQLConsole;
}

namespace veldry::manager::console {

class CompletionCatalogue;
class ResultTabs;
class ScriptRecovery;
class SqlEditor;

// The SQL console window: runs a script statement by statement against the server typed into its
// connection fields, echoing each statement and its outcome into the result view, and keeps named
// scripts in a drawer on its left edge. A run is one session (ScriptSession): its statements share
// one connection, opened at the first and closed at the end, so transactions, variables and
// temporary tables work as in any client. The database of a "use" statement goes into the database
// field, so later runs (and a reconnect after a lost connection) start in it.
//
// Blocking: a run holds the window until its last statement is done, while the status line and
// (with "show output while running") the result view keep being redrawn. The statements of a run
// go one after another on one worker thread; their output and the database of a "use" statement
// come back to the window as posted values. During a run only the Stop button (`stopButton`) and
// Escape take input: Stop kills the running statement and ends the run ("Stopped."). Closing the
// window during a run stops the run after the current statement and closes it then. UI thread
// only.
//
// Around the text output: each result set of the last run also shows as a grid in a tab of its
// own (ResultTabs), made from the same stored result as its text table; "Run Selection" and "Run
// Statement" (Ctrl+Return) run a part of the script; the editor colours and completes SQL
// (SqlEditor, with names read in the background by CompletionCatalogue); every run goes into the
// history (RunHistory), shown in the "History" panel; the script is kept safe from a crash
// (ScriptRecovery) and offered back at the next start; closing a script changed since it was
// opened from its file or saved query asks first.
class SQLConsoleController : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr auto FrameName = "VeldryConsoleWindow";

    explicit SQLConsoleController(QWidget *parent = nullptr);
    ~SQLConsoleController() override;

    // Sets the window up; the argument is ignored (the console starts with server entry "0").
    Q_INVOKABLE bool initWithServer(const QString &serverName);

    // Runs one statement with the current fields and returns its echo and outcome text.
    Q_INVOKABLE QString sqlExecuteCommand(const QString &statement);
    // The text table of a stored result, limited to the rows of `settingRows`.
    QByteArray append_table_data(mysql::StoredResult &result) const;
    Q_INVOKABLE static QString removeSpaces(const QString &text);

    const SavedQueries &savedQueries() const { return m_queries; }
    bool isDrawerOpen() const;

    // What the file sheets do once the user has chosen; also the seam for tests.
    Q_INVOKABLE bool saveScriptTo(const QString &path);
    Q_INVOKABLE void loadScriptsFrom(const QStringList &paths);
    // What "Export..." does once a file is chosen: the grid of tab `grid` (from 0) in the format
    // the file's extension names.
    Q_INVOKABLE bool exportResultTo(int grid, const QString &path);

    ResultTabs *resultTabs() const { return m_tabs; }
    CompletionCatalogue *completion() const { return m_completion; }
    ScriptRecovery *recovery() const { return m_recovery; }
    RunHistory &history() { return m_history; }
    // Whether the script differs from the file or saved query it came from.
    bool hasUnsavedChanges() const;

public slots:
    void activateDoc();
    void serverSelectionChanged();
    void sqlRun();
    void sqlClear();
    void sqlPanel();
    void sqlSave();
    void sqlLoad();
    void drawerAddQuery();
    void drawerRemoveQuery();
    void windowWillClose();
    // The logging controls are kept for the window's layout; nothing acts on them.
    void settingLogChanged();
    // Runs only the selected text; without a selection, nothing.
    void sqlRunSelection();
    // Runs the statement under the cursor, as the splitter cuts the script.
    void sqlRunStatement();
    // Opens or closes the "History" panel; historyRestore() puts the chosen run's script back.
    void sqlHistory();
    void historyRestore();
    void sqlExport();
    // Reads the completion names of the server and database again.
    void sqlRefreshCompletion();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    ServerEntry fieldsEntry() const;
    mysql::ConnectParams connectParams() const;
    // Shows "Invalid port: ..." and says true when the port field names no port.
    bool refuseInvalidPort();
    QString accessingText() const;
    // Runs `script` (read from `from` on); `record` is the text the history keeps of it.
    void runScript(const QString &script, const ReadPoint &from = {});
    void recordRun(const QString &script, const QDateTime &started, qint64 ms, qint64 rows,
                   const QString &error);
    void reloadHistory();
    void offerLeftover();
    void askBeforeClosing();
    // The script as it stands now is the one of its file (`path`) or saved query (no path).
    void markScriptSaved(const QString &path);
    // Says in the output and the status line that the script (or, `ranSome`, its rest) was not
    // run.
    void refuseUnclosedQuote(int line, bool ranSome = false);
    // The script as the user wrote it (see setScript); what runs, is saved and stored.
    QString scriptText() const;
    QString rawScript() const;
    // Puts a loaded or stored script into the editor, keeping its own text.
    void setScript(const QString &text);
    void showLiveOutput(const QByteArray &output, bool last);
    void fillFromEntry(int index);
    void fillServerPopUp();
    void drawerSelectionChanged();
    int rowLimit() const;
    void reportSaveFailure(const QString &path);

    std::unique_ptr<Ui::SQLConsole> m_ui;
    SavedQueries m_queries;
    bool m_queriesChanged = false; // something was added or removed in this window
    SavedQueriesModel *m_queryModel = nullptr;
    QStringList m_serverNames; // the display names behind the pop-up's items 1..n
    // A run at a time; a close asked for during one waits for its end.
    WindowOperation m_op { this, WindowOperation::DeferredClose::AtOnce };
    std::atomic_bool m_stopRun { false }; // read by the run's worker between statements
    QElapsedTimer m_lastLiveRepaint;
    // The script last set whole, when the editor shows it otherwise (its carriage returns), and
    // the editor's text of it; null when the editor's text is the script.
    QString m_scriptAsSet;
    QString m_scriptAsShown;
    // The folder of the file the script was opened from, where a relative "source" looks; empty
    // when it came from elsewhere.
    QString m_scriptFolder;
    bool m_settingScript = false;

    ResultTabs *m_tabs = nullptr;
    CompletionCatalogue *m_completion = nullptr;
    ScriptRecovery *m_recovery = nullptr;
    RunHistory m_history;
    QAbstractItemModel *m_historyModel = nullptr;
    QString m_entryName; // display name of the entry the fields were last filled from
    // That entry: its socket, TLS and SSH settings go with the fields as typed.
    ServerEntry m_entry;
    // The script of the file or saved query the editor holds, null when it holds neither.
    QString m_savedScript;
    QString m_scriptPath; // the file it came from or was saved to; empty for a saved query
    bool m_closeConfirmed = false;
    bool m_sessionEnding = false; // SIGTERM and the like: windows close without questions
};

} // namespace veldry::manager::console
