#pragma once

#include "db/ServerList.h"
#include "keyring/CredentialStore.h"
#include "prefs/PreferencesStore.h"

#include <QObject>
#include <functional>
#include <memory>

class QDialog;
class QMainWindow;
class QTabBar;
class QWidget;

namespace Ui {
class Preferences;
class AddServer;
class EditServer;
class DeleteServer;
} // namespace Ui

namespace veldry::manager {

class AppMenu;
class NavPanel;
class ServerSheet;
class ServerTableModel;
class ServerTableView;

// The one long-lived controller of Veldry Manager: registers the preference defaults, owns the
// editable copy of the server list and the preferences window that edits it, shows the navigation
// panels, and opens tool windows through the ToolRegistry. Tools are created and forgotten: it
// keeps no reference to them. It lives as a child of the QApplication object and owns its windows
// (top-level widgets, deleted with it), so it must be deleted while the application object still
// exists (main() deletes it when the event loop ends). UI thread only.
//
// The server list and the preference fields are saved only when the preferences window closes.
class AdminController : public QObject
{
    Q_OBJECT

public:
    // Content heights of the preferences tabs.
    static constexpr int ConnectionsTabHeight = 260;
    static constexpr int QueryTabHeight = 160;
    static constexpr int StartupTabHeight = 120;

    explicit AdminController(QObject *parent = nullptr);
    ~AdminController() override;

    // Start-up: registers the defaults and flushes the store, loads the list into the preferences
    // controls, then opens what the start-up flags ask for. When the navigation panel is the first
    // window, start() shows it and returns: the list (and the credential store) and the other
    // windows follow from the event loop once the panel has been painted, then startupFinished().
    void start();
    bool hasStarted() const { return m_started; }

    NavPanel *navPanelHorizontal() const { return m_navPanelHorizontal.get(); }
    NavPanel *navPanelVertical() const { return m_navPanelVertical.get(); }
    // The preferences window and its sheets, built when first asked for.
    QWidget *prefWindow() { return (ensurePreferencesWindow(), m_prefWindow.get()); }
    QDialog *addServerWindow() { return (ensurePreferencesWindow(), m_addServerWindow); }
    QDialog *editServerWindow() { return (ensurePreferencesWindow(), m_editServerWindow); }
    QDialog *delServerWindow() { return (ensurePreferencesWindow(), m_delServerWindow); }
    AppMenu *appMenu() const { return m_menu; }
    // The editable copy of the list shown in the server table.
    const ServerList &serverList() const { return m_servers; }

public slots:
    // Launch actions. A tool that is not installed, or whose window does not load, opens nothing.
    void adminDetails();
    void menuSQLConsole();
    void adminDesigner();
    void menuTablePrivileges();
    void menuConnectionPrivileges();
    void menuMySQLDBA();
    void menuReplication();
    void menuCreateTable();
    void menuCreateDB();
    void menuCreateUser();
    void menuBackup();
    void menuJobsUser();
    void menuServerSettings();
    void adminViewLogs();
    void menuImport();
    void menuShowNavPanel();
    void menuShowNavPanelHorizontal();
    void menuShowNavPanelVertical();
    void menuPreferences();
    void menuRestore();
    void adminRefresh();
    // Closes the active window (closing the preferences window saves them).
    void menuClose();
    // Closes every window and ends the program. The preferences window is put away without saving:
    // only closing it saves the list.
    void menuQuit();

    // Preferences window.
    void settingTabConnections();
    void settingTabQuery();
    void settingTabStartup();
    void serverAdd();
    void addServerOK();
    void addServerCancel();
    // Connects with the add sheet's fields as typed (nothing is saved) and shows what it found.
    void addServerTest();
    // The edit sheet of the selected entry: every field, socket, security and SSH among them.
    void serverEdit();
    void editServerOK();
    void editServerCancel();
    void editServerTest();
    void serverDelete();
    void delServerOK();
    void delServerCancel();

    void loadPreferencesDefaults();
    void preferencesSaveSettings();
    void awakeShowWindows();
    // Delegate of the navigation panels and the preferences window.
    void windowWillClose(QWidget *window);

signals:
    void startupFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void whenFirstPainted(QWidget *window, std::function<void()> then);
    void ensurePreferencesWindow();
    bool openTool(const QString &controllerName);
    void showSettingTab(int tab, QWidget *content, int contentHeight);
    void selectServerRow(int row);
    // Shows a wait for the keyring in the preferences window, with its Stop button.
    keyring::CredentialStore::WaitFeedback keyringFeedback() const;
    void reportSaveFailure(const QString &text, const QString &detail);
    struct ReadProblem
    {
        prefs::PreferencesStore::ReadProblem kind;
        QString keptAs;
        QString error;
        bool whileRunning = false; // found by a later reading: the held settings stay
    };
    void reportReadProblem(const ReadProblem &problem);
    void showAlert(const QString &name, const QString &text, const QString &detail);

    std::unique_ptr<NavPanel> m_navPanelHorizontal;
    std::unique_ptr<NavPanel> m_navPanelVertical;
    std::unique_ptr<QWidget> m_prefWindow;
    std::unique_ptr<Ui::Preferences> m_prefUi;
    std::unique_ptr<Ui::AddServer> m_addUi;
    std::unique_ptr<Ui::EditServer> m_editUi;
    std::unique_ptr<Ui::DeleteServer> m_delUi;
    QDialog *m_addServerWindow = nullptr; // children of the preferences window
    QDialog *m_delServerWindow = nullptr;
    QDialog *m_editServerWindow = nullptr;
    ServerSheet *m_addSheet = nullptr; // children of their sheets
    ServerSheet *m_editSheet = nullptr;
    int m_editRow = -1; // the entry the edit sheet shows
    QTabBar *m_tabBar = nullptr;
    ServerTableModel *m_serverModel = nullptr;
    AppMenu *m_menu = nullptr;
    ServerList m_servers;
    bool m_started = false; // the whole start-up is done
};

} // namespace veldry::manager
