#pragma once

#include <QByteArray>
#include <QString>

// An SSH server's host key that the user's known_hosts does not hold yet: read it as ssh itself
// negotiates it (through the user's configuration, a ProxyJump included), show its fingerprint,
// and add it to known_hosts only when the user said yes. Nothing here accepts a key by itself.
namespace veldry::manager::db {

class SshHostKeys
{
public:
    struct Unknown
    {
        QString destination; // as typed
        QString fingerprints; // ssh-keygen -l lines: bits, SHA256:..., host, (type)
        QByteArray knownHostsLines; // the lines ssh wrote for the key, hashed as configured
        QString knownHostsFile; // the first UserKnownHostsFile of the user's configuration
        QString error; // why the key could not be read (then the rest is empty)
        bool ok() const { return error.isEmpty(); }
    };

    // Connects to `destination` with an empty known_hosts of its own that takes the new key,
    // and no login method (so nothing is logged in), then reads its fingerprint. Blocking: runs
    // ssh and ssh-keygen, each up to `timeoutSeconds`. Any thread but the UI thread.
    static Unknown read(const QString &configFile, const QString &destination, int timeoutSeconds);

    // Appends the key's lines to the known_hosts file (making it 0600, its folder 0700 when they
    // are new). False with `error` set when it cannot be written. Any thread.
    static bool add(const Unknown &key, QString *error);

    // The question shown to the user, with the fingerprint.
    static QString questionText(const Unknown &key);
};

} // namespace veldry::manager::db
