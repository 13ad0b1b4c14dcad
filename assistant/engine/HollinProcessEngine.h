#pragma once

#include "assistant/framework/AKProcessEngine.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace veldry::auth {
class Authorization;
}

// The setup engine: the choices the setup panes collect, and the steps that install and start the
// server as the administrator. The start-at-boot rewrite is the one the server control pane uses
// too. The steps run their tools in order and print the tools' output on standard output; each
// step answers whether every one of its tools ran and ended with status 0 (and, for a copy, left
// what it copied where it was meant to go), and stepFailure() tells what went wrong in the last
// one that failed and what that step changed. Blocking, UI thread.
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

    // The installation's data folder. Preparing the installation's folders re-owns it only when
    // that step made it, or when the administrator said yes for this run.
    static QString dataFolder();
    // Whether something is at dataFolder() already (as this program sees it).
    static bool dataFolderPresent();
    bool reownDataFolder() const { return m_reownDataFolder; }
    void setReownDataFolder(bool yes) { m_reownDataFolder = yes; }

    // The first thing that went wrong in the last step that failed.
    struct StepFailure
    {
        QString tool; // the command line as it was run, or the file that was to be written
        QByteArray output; // what the tool wrote, or why it did not run
        int exitStatus = -1; // the tool's status; -1 when it could not be started at all
        bool fileWrite = false; // `tool` is a file the administrator was to write
        QString missing; // what a copy that ended with 0 was to put in place and did not
        QStringList changed; // the other commands of the step that completed
    };
    const StepFailure &stepFailure() const { return m_failure; }

    // Ends the previous helper, then creates a new reference and acquires the administrator
    // right on it. True when granted.
    bool authUserExec();
    // The start-at-boot rewrite of the hostconfig file; 0 on success, -1 on failure (also when
    // the file cannot be opened: it is never created).
    int setAutostartOption(bool on);

    // Each step runs its tools in order, even after one failed (except that nothing existing is
    // re-owned: see dataFolder()); true when all ran and ended with status 0.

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
        m_completed.clear();
    }
    // Ends a step: what it changed goes with its failure.
    bool endStep(bool ok);
    bool run(const QString &tool, const QStringList &arguments);
    // cp -R of the folder's contents into `to` (made when missing, never a copy of the folder
    // nested inside an existing one), then a look that every entry of `from` arrived there.
    bool copyFolderContents(const QString &from, const QString &to);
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
    QStringList m_completed; // commands of the current step that ended with 0
    bool m_reownDataFolder = false;
};
