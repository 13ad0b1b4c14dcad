#pragma once

// The sandbox server of scripts/sandbox-server.sh, as its environment describes it. Free of any
// test framework, so the benchmarks use it as well as the tests.

#include "mysql/MysqlTypes.h"

#include <QString>
#include <optional>

namespace veldry::test {

struct SandboxAccount
{
    QString host;     // 127.0.0.1
    QString port;     // decimal text
    QString socket;   // also in MYSQL_UNIX_PORT
    QString password; // root's
    QString nopassUser;
    QString tlsDir;        // ca.pem, client-cert.pem, ... (scripts/sandbox-tls.sh)
    QString tlsUser;       // REQUIRE SSL, root's password
    QString x509User;      // REQUIRE X509, root's password
    QString otherNamePort; // a server whose certificate names another host; empty: none
    QString plainPort;     // a server without TLS; empty: none

    // nullopt when there is no sandbox (not run through scripts/sandbox-server.sh).
    static std::optional<SandboxAccount> fromEnvironment()
    {
        if (qEnvironmentVariableIsEmpty("VELDRY_SANDBOX_PORT"))
            return std::nullopt;
        SandboxAccount s;
        s.host = qEnvironmentVariable("VELDRY_SANDBOX_HOST", QStringLiteral("127.0.0.1"));
        s.port = qEnvironmentVariable("VELDRY_SANDBOX_PORT");
        s.socket = qEnvironmentVariable("VELDRY_SANDBOX_SOCKET");
        s.password = qEnvironmentVariable("VELDRY_SANDBOX_PASSWORD");
        s.nopassUser = qEnvironmentVariable("VELDRY_SANDBOX_NOPASS_USER", QStringLiteral("nopass"));
        s.tlsDir = qEnvironmentVariable("VELDRY_SANDBOX_TLS_DIR");
        s.tlsUser = qEnvironmentVariable("VELDRY_SANDBOX_TLS_USER");
        s.x509User = qEnvironmentVariable("VELDRY_SANDBOX_X509_USER");
        s.otherNamePort = qEnvironmentVariable("VELDRY_SANDBOX_OTHER_NAME_PORT");
        s.plainPort = qEnvironmentVariable("VELDRY_SANDBOX_PLAIN_PORT");
        return s;
    }

    // Root over TCP, with `database` as default database when given.
    mysql::ConnectParams rootParams(const QByteArray &database = {}) const
    {
        mysql::ConnectParams p;
        p.host = host.toUtf8();
        p.user = "root";
        p.password = password.toUtf8();
        p.database = database;
        p.port = port.toUInt();
        return p;
    }
    // A file of the sandbox's TLS folder ("ca.pem", "client-key.pem", ...).
    QString tlsFile(const char *name) const { return tlsDir + u'/' + QLatin1String(name); }
};

} // namespace veldry::test
