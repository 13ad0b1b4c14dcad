#pragma once

#include "assistant/framework/AKProcessEngine.h"

#include <QString>
#include <memory>

namespace veldry::auth {
class Authorization;
}

// The setup engine: the choices the setup panes collect, and the steps that install and start the
// server as the administrator. The start-at-boot rewrite is the one the server control pane uses
// too. The steps run their tools in order and print the tools' output on standard output; each
// step answers whether every one of its tools ran and ended with status 0, and stepFailure() tells
// what went wrong in the last one that failed. Blocking, UI thread.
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

    // The first thing that went wrong in the last step that failed.
    struct StepFailure
    {
        QString tool; // the command line as it was run, or the file that was to be written
        QByteArray output; // what the tool wrote, or why it did not run
        int exitStatus = -1; // the tool's status; -1 when it could not be started at all
        bool fileWrite = false; // `tool` is a file the administrator was to write
    };
    const StepFailure &stepFailure() const { return m_failure; }

    // Ends the previous helper, then creates a new reference and acquires the administrator
    // right on it. True when granted.
    bool authUserExec();
    // The start-at-boot rewrite of the hostconfig file; 0 on success, -1 on failure (also when
    // the file cannot be opened: it is never created).
    int setAutostartOption(bool on);

    // Each step runs all its tools in order, even after one failed; true when all ran and ended
    // with status 0.

    bool createStartupItem();
    bool createStartupEnvironment();
    bool createMySQLStartupDB();
    // What createMySQLStartupDB hands the tar tool: the target folder and the archive.
    QStringList dataArchiveArguments() const;
    bool copyAppleManPages();
    bool createAppleCLI();
    bool startMySQLNow();

private:
    void beginStep()
    {
        m_failure = {};
        m_failed = false;
    }
    bool run(const QString &tool, const QStringList &arguments);
    void recordFailure(const QString &tool,
                       const QByteArray &output,
                       int exitStatus,
                       bool fileWrite = false);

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
    StepFailure m_failure;
    bool m_failed = false;
};
