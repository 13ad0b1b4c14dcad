#pragma once

// What scripts/sandbox-sshd.sh hands to the tests: an OpenSSH server on 127.0.0.1 that logs the
// running user in with a key of its own. The tests give ssh a configuration file of their own
// (the user's ~/.ssh is never read or written), with known_hosts in their scratch folder.

#include <QDir>
#include <QFile>
#include <QString>
#include <optional>

namespace veldry::test {

struct SshSandbox
{
    QString port;
    QString user;
    QString key; // the client's private key
    QString hostKey; // the server's public host key file

    static std::optional<SshSandbox> fromEnvironment()
    {
        if (qEnvironmentVariableIsEmpty("VELDRY_SSH_PORT"))
            return std::nullopt;
        return SshSandbox { qEnvironmentVariable("VELDRY_SSH_PORT"),
                            qEnvironmentVariable("VELDRY_SSH_USER"),
                            qEnvironmentVariable("VELDRY_SSH_KEY"),
                            qEnvironmentVariable("VELDRY_SSH_HOST_KEY") };
    }

    // "user@127.0.0.1:port", as a user types it into "Through SSH".
    QString destination() const { return user + QStringLiteral("@127.0.0.1:") + port; }

    // The known_hosts line of the server's host key, as ssh writes it for our port.
    QByteArray knownHostsLine() const
    {
        QFile pub(hostKey);
        if (!pub.open(QIODevice::ReadOnly))
            return {};
        const QList<QByteArray> parts = pub.readAll().trimmed().split(' ');
        return "[127.0.0.1]:" + port.toUtf8() + ' ' + parts.value(0) + ' ' + parts.value(1) + '\n';
    }

    // Writes `folder`/ssh_config (key, known_hosts in `folder`; no global known hosts) and, when
    // `knownHost`, a known_hosts that holds the server's key. Returns the configuration's path.
    QString writeConfig(const QString &folder, bool knownHost, const QString &identity = {}) const
    {
        QDir().mkpath(folder);
        const QString knownHosts = folder + QStringLiteral("/known_hosts");
        QFile::remove(knownHosts);
        if (knownHost) {
            QFile kh(knownHosts);
            if (kh.open(QIODevice::WriteOnly))
                kh.write(knownHostsLine());
        }
        const QString config = folder + QStringLiteral("/ssh_config");
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        file.write(QStringLiteral("Host *\n"
                                  "    IdentityFile %1\n"
                                  "    IdentitiesOnly yes\n"
                                  "    IdentityAgent none\n"
                                  "    UserKnownHostsFile %2\n"
                                  "    GlobalKnownHostsFile /dev/null\n"
                                  "    HashKnownHosts no\n")
                       .arg(identity.isEmpty() ? key : identity, knownHosts)
                       .toLocal8Bit());
        return config;
    }
};

#define SSH_SANDBOX_OR_SKIP(var)                                                                   \
    auto var##_opt = ::veldry::test::SshSandbox::fromEnvironment();                                \
    if (!var##_opt)                                                                                \
        GTEST_SKIP() << "no sandbox OpenSSH server (see scripts/sandbox-sshd.sh's message)";      \
    const ::veldry::test::SshSandbox &var = *var##_opt

} // namespace veldry::test
