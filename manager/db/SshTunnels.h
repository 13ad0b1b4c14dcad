#pragma once

#include "ServerEntry.h"
#include "SshTunnel.h"

#include <QObject>
#include <QString>

#include <map>
#include <memory>

// The program's SSH tunnels: one per server reached through SSH (destination, far host and port
// or socket), shared by every window of the program, made again when it dropped and ended when
// the program ends. The local ends are sockets in a folder of $XDG_RUNTIME_DIR only the user can
// enter. UI thread only.
namespace veldry::manager::db {

class SshTunnels : public QObject
{
    Q_OBJECT
public:
    // The program's registry, a child of the application object (made on first use).
    static SshTunnels &instance();

    // The ssh configuration file given with -F to every run (empty: ssh's own, ~/.ssh/config).
    // Tunnels made before keep theirs.
    void setConfigFile(const QString &path);
    QString configFile() const { return m_configFile; }

    struct Lease
    {
        std::shared_ptr<SshTunnel::Run> run; // null when the entry cannot be tunnelled
        QString error; // why not
        QString destination; // as typed, for the status texts
        explicit operator bool() const { return run != nullptr; }
    };
    // The running tunnel for `entry` (its `ssh` is set), started when there is none or it ended.
    // Returns at once: Run::wait() tells when it is up.
    Lease open(const ServerEntry &entry);
    // Ends the tunnel of `lease` (its wait timed out: whatever ssh does, it is not coming up).
    void end(const Lease &lease);
    // Ends every tunnel and removes the folder of their sockets.
    void endAll();

    // The process ids of the ssh clients running now, for tests.
    QList<qint64> processIds() const;

private:
    explicit SshTunnels(QObject *parent);
    ~SshTunnels() override;
    QString socketFolder(QString *error);
    static void removeFoldersOfEndedPrograms(const QString &runtime);

    QString m_configFile;
    QString m_folder;
    int m_nextSocket = 0;
    std::map<QString, SshTunnel *> m_tunnels; // by destination, config and far end
};

} // namespace veldry::manager::db
