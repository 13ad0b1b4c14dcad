#pragma once

#include "grid/GridView.h"

#include <QStringList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTableView;

namespace veldry::manager::grid {
class ResultGridModel;
}

namespace veldry::manager::dba {

// One result view of the results window: a heading, a result list (or the create-table text) and
// the view's buttons; a header click sorts a list's rows (not the table definition's, whose rows
// stand for the table's fields in order), laid out in a page widget named after its template window
// ("processListWindow_", ...).
struct ResultView
{
    QWidget *page = nullptr;
    QLabel *heading = nullptr;
    grid::GridView *list = nullptr; // none for the create-table command
    grid::ResultGridModel *model = nullptr; // feeds `list`
    // Above the long server lists (processes, status, variables): hides the rows that do not
    // hold its text. Named after the list ("sVarListFilter").
    QLineEdit *filter = nullptr;
    QPlainTextEdit *text = nullptr; // ctList only
    QWidget *body = nullptr; // what the view shows below its heading
};

// The DBA panel's results window (`resultsWindow_`): the box `resultsView_` shows one result view
// at a time. Builds the ten views and their buttons; the panel connects the buttons to its
// actions and fills the views. A child window of the panel; closing it only hides it. UI thread.
class DbaResultsWindow : public QWidget
{
    Q_OBJECT

public:
    enum View {
        ProcessList,
        ServerStatus,
        ServerVariables,
        ServerPrivileges,
        TableStatus,
        OpenTables,
        TableDefinition,
        CreateTableCommand,
        IndexDefinition,
        Replication,
        ViewCount
    };

    explicit DbaResultsWindow(QWidget *parent);

    const ResultView &view(View v) const { return m_views[v]; }
    // Moves the view into the box, replacing what it showed, and redraws the box.
    void showView(View v);
    View currentView() const;
    QStackedWidget *box() const { return m_box; }
    // A button of a view, named after the action it runs ("viewProcesslistDoKill" gives the
    // button "viewProcesslistDoKillButton").
    QPushButton *addButton(View v, const QString &action, const QString &text);
    // Places a widget in the privileges view below its heading (the embedded editor).
    void setPrivilegesEditor(QWidget *editor);

signals:
    void closing();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    ResultView makeView(View v, const char *page, const char *heading, const char *list);

    QStackedWidget *m_box = nullptr;
    ResultView m_views[ViewCount];
};

// `tmResultsWindow`: the results of a maintenance statement (heading `tmResultsText`, list
// `tmList`). A child window of the panel, not saved, kept open until the user closes it.
class MaintenanceResultsWindow : public QWidget
{
    Q_OBJECT

public:
    explicit MaintenanceResultsWindow(QWidget *parent);
    QLabel *heading() const { return m_heading; }
    QTableView *list() const { return m_list; }
    grid::ResultGridModel *model() const { return m_model; }

private:
    QLabel *m_heading = nullptr;
    QTableView *m_list = nullptr;
    grid::ResultGridModel *m_model = nullptr;
};

// Puts a grid into a result list and fits its columns to their contents (within reason).
void showGridIn(QTableView *list);

} // namespace veldry::manager::dba
