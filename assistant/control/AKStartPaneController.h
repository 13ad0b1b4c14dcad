#pragma once

#include "assistant/engine/HostconfigFile.h"
#include "assistant/framework/AKPaneController.h"
#include "keyring/CredentialStore.h"

#include <memory>

class AdminAccount;
class QAbstractButton;
namespace veldry::ui {
class Spinner;
class StatusLine;
} // namespace veldry::ui
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
namespace veldry::auth {
class Authorization;
}

// Zephra Admin Tool's server control pane: shows whether the local server is alive, starts it,
// refreshes it and reloads its privileges, and sets whether it starts at boot. Locked until the
// user unlocks it as an administrator. Server commands block the window (ui::runBlocking); their
// messages go to standard output. UI thread.
class AKStartPaneController : public AKPaneController
{
    Q_OBJECT

public:
    AKStartPaneController();
    ~AKStartPaneController() override;

    void awakeFromNib() override;

    // The start-at-boot rewrite through the pane's authorization; 0 on success, -1 on failure.
    int autostart_set(bool on);

    AdminAccount &adminAccount();
    veldry::auth::Authorization *authorization() const { return authorizationRef.get(); }
    // How long a start waits for the server to answer (15 s).
    void setStartWaitMilliseconds(int ms) { m_startWaitMs = ms; }
    // True from set-up until the first server check has answered: the check (and the keyring's
    // reading of the password before it) runs once the window is on the screen, so the window
    // shows at once (with the not-alive texts) instead of after it.
    bool isCheckingServer() const { return m_checkPending || m_passwordPending || m_checking; }

public slots:
    void authButtonClicked();
    void formEnabled();
    void formDisabled();
    void loadFormSettings();
    void saveFormSettings();
    void environmentStartupSelectorChanged();
    void startMySQLClicked();
    void controlRefresh();
    void controlReload();
    void adminUserChanged();
    void adminPasswordChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void checkServer();
    void showStatus(const QString &text);
    // The password, read from the keyring the first time with the wait shown in the pane.
    QString readPassword();
    veldry::keyring::CredentialStore::WaitFeedback keyringFeedback();
    // The pane's spinner, its status text and its Stop button.
    veldry::ui::StatusLine statusLine() const;
    bool unlocked() const;
    void showAlive(bool alive);
    void selectAutostart(Hostconfig::Autostart state);
    void showFileAutostart();
    bool waitUntilAlive();
    void startServer();
    void stopServer();
    void runRefresh(unsigned int options, const char *command, const char *done);

    QAbstractButton *authButton = nullptr;
    QLabel *authText = nullptr;
    QComboBox *environmentStartupSelector = nullptr;
    QWidget *prefWindow = nullptr;
    QPushButton *refreshButton = nullptr;
    QPushButton *reloadButton = nullptr;
    QPushButton *startMySQLButton = nullptr;
    QLabel *startMySQLText = nullptr;
    QLabel *startMySQLInfo = nullptr;
    std::unique_ptr<veldry::auth::Authorization> authorizationRef;

    QLabel *m_statusText = nullptr;
    veldry::ui::Spinner *m_spinner = nullptr;
    QPushButton *m_stopButton = nullptr;

    QLineEdit *m_adminUser = nullptr;
    QLineEdit *m_adminPassword = nullptr;
    std::unique_ptr<AdminAccount> m_account;
    Hostconfig::Autostart m_autostart = Hostconfig::Autostart::None;
    int m_startWaitMs = 15000;
    bool m_busy = false;
    bool m_checkPending = false;
    bool m_checking = false;
    bool m_passwordPending = false;
    QString m_statusBeforeWait;
    bool m_exposeWaited = false;
};
