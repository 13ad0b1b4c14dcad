#pragma once

#include "assistant/framework/AKProcessEngine.h"

#include <QString>
#include <memory>

namespace veldry::auth {
class Authorization;
}

// The setup engine: the choices the setup panes collect, and the steps that install and start the
// server as the administrator. The start-at-boot rewrite is the one the server control pane uses
// too. The steps run their tools in order and report only through the tools' output on standard
// output. Blocking, UI thread.
class HollinProcessEngine : public AKProcessEngine
{
    Q_OBJECT

public:
    explicit HollinProcessEngine(QObject *parent = nullptr);
    ~HollinProcessEngine() override;

    bool startOnReboot() const { return startOnReboot_; }
    void setStartOnReboot(bool on) { startOnReboot_ = on; }
    bool createDBAUser() const { return createDBAUser_; }
    void setCreateDBAUser(bool on) { createDBAUser_ = on; }
    bool createSystemDB() const { return createSystemDB_; }
    void setCreateSystemDB(bool on) { createSystemDB_ = on; }
    bool createApplicationLinks() const { return createApplicationLinks_; }
    void setCreateApplicationLinks(bool on) { createApplicationLinks_ = on; }
    bool installManPages() const { return installManPages_; }
    void setInstallManPages(bool on) { installManPages_ = on; }
    bool startMySQL() const { return startMySQL_; }
    void setStartMySQL(bool on) { startMySQL_ = on; }
    QString installationFrom() const { return installationTag_; }
    void setInstallationFrom(const QString &tag) { installationTag_ = tag; }
    QString username() const { return username_; }
    void setUsername(const QString &name) { username_ = name; }
    // Held in memory only.
    QString password() const { return password_; }
    void setPassword(const QString &password) { password_ = password; }

    veldry::auth::Authorization *authorization() const { return authorizationRef.get(); }

    // Ends the previous helper, then creates a new reference and acquires the administrator
    // right on it. True when granted.
    bool authUserExec();
    // The start-at-boot rewrite of the hostconfig file; 0 on success, -1 on failure.
    int setAutostartOption(bool on);

    bool createStartupItem();
    bool createStartupEnvironment();
    bool createMySQLStartupDB();
    bool copyAppleManPages();
    bool createAppleCLI();
    bool startMySQLNow();

private:
    bool startOnReboot_ = false;
    bool createDBAUser_ = false;
    bool createSystemDB_ = false;
    bool createApplicationLinks_ = false;
    bool installManPages_ = false;
    bool startMySQL_ = false;
    QString installationTag_;
    QString username_;
    QString password_;
    std::unique_ptr<veldry::auth::Authorization> authorizationRef;
};
