#pragma once

#include "DumpCommand.h"
#include "ToolProcess.h"

#include "db/ServerList.h"
#include "shell/WindowOperation.h"

#include <QMainWindow>
#include <memory>
#include <optional>

namespace Ui {
class Backup;
}

namespace veldry::manager::jobs {

// The backup window: dumps one database, or all of them, of a server entry with the dump tool
// (PathMysqldump) at once, or writes a shell script that makes the same dump later. The window only
// assembles the arguments (DumpCommand, BackupScript) and reports the outcome.
//
// Blocking: a dump holds the window until the tool ends, while the window keeps painting and its
// spinner turns; Stop (or Escape) ends the tool ("Stopped."). The tool writes into a temporary
// file that replaces the dump file only when it ended well (DumpFile): a failed or stopped dump
// leaves an existing dump file as it was. The password reaches the tool only through MYSQL_PWD in
// its environment, never as an argument. UI thread only.
class DBBackupController : public QMainWindow
{
    Q_OBJECT

public:
    explicit DBBackupController(QWidget *parent = nullptr);
    ~DBBackupController() override;

    // Loads the window resource and the server list; the argument is not used.
    Q_INVOKABLE bool initWithServer(const QString &serverName);
    // What the save sheet does once the user has chosen a path; also the seam for tests.
    Q_INVOKABLE void createScriptAt(const QString &path);

public slots:
    void activateDoc();
    void loadServerList();
    void refresh();
    void dbServerSelectionChanged();
    void dbFormSave();
    void dbFormCreateScript();

private:
    // The request the controls describe for the chosen entry; nullopt (and the status text) when
    // no server is chosen or the database name would be read as an option.
    std::optional<DumpRequest> currentRequest();
    QString databaseTitle() const;
    // False (and the status text) when a file the tab-separated kind would write exists already,
    // or the tables could not be read.
    bool tabFilesAreFree(const DumpRequest &request);
    // For an entry reached through SSH: waits for its tunnel and points `request` at the
    // tunnel's local socket. False (and the status text, the host key question) when it is not up.
    bool throughTunnel(DumpRequest &request);
    // What follows "Failure creating Backup.": the dump tool's own last error line, or why it
    // did not run or its dump was not kept.
    static QString
    failureReason(const QString &tool, const ToolRun &run, const QString &commitError);

    std::unique_ptr<Ui::Backup> m_ui;
    ServerList m_servers;
    WindowOperation m_op { this }; // one operation at a time
};

} // namespace veldry::manager::jobs
