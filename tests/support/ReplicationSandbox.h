#pragma once

// The replication servers and the Galera cluster of scripts/sandbox-replication.sh, as its
// environment describes them. Free of any test framework, so the benchmarks use it too.

#include "mysql/Connection.h"
#include "mysql/StoredResult.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace veldry::test {

struct ReplicationSandbox
{
    QString host = QStringLiteral("127.0.0.1");
    QString password; // root's, on every server
    QString primaryPort, primary2Port, replicaPort, multiPort, sparePort;
    // Why the set-up failed; the replication tests fail with it (they never skip). Also set when
    // the tests run without the script.
    QString error;
    QStringList galeraPorts; // empty: no cluster
    QString galeraSkip; // why there is none
    QString galeraStart; // a command taking a node number: starts that node again

    static ReplicationSandbox fromEnvironment()
    {
        ReplicationSandbox s;
        s.password = qEnvironmentVariable("VELDRY_REPL_PASSWORD");
        s.primaryPort = qEnvironmentVariable("VELDRY_REPL_PRIMARY_PORT");
        s.primary2Port = qEnvironmentVariable("VELDRY_REPL_PRIMARY2_PORT");
        s.replicaPort = qEnvironmentVariable("VELDRY_REPL_REPLICA_PORT");
        s.multiPort = qEnvironmentVariable("VELDRY_REPL_MULTI_PORT");
        s.sparePort = qEnvironmentVariable("VELDRY_REPL_SPARE_PORT");
        s.error = qEnvironmentVariable("VELDRY_REPL_ERROR");
        if (s.error.isEmpty() && s.primaryPort.isEmpty())
            s.error = QStringLiteral("no replication servers: run through scripts/test.sh "
                                     "(scripts/sandbox-replication.sh)");
        s.galeraPorts = qEnvironmentVariable("VELDRY_GALERA_PORTS").split(u' ', Qt::SkipEmptyParts);
        s.galeraSkip = qEnvironmentVariable("VELDRY_GALERA_SKIP");
        if (s.galeraPorts.isEmpty() && s.galeraSkip.isEmpty())
            s.galeraSkip = QStringLiteral("no Galera cluster: run through scripts/test.sh");
        s.galeraStart = qEnvironmentVariable("VELDRY_GALERA_START");
        return s;
    }

    mysql::ConnectParams rootParams(const QString &port, const QByteArray &database = {}) const
    {
        mysql::ConnectParams p;
        p.host = host.toUtf8();
        p.user = "root";
        p.password = password.toUtf8();
        p.database = database;
        p.port = port.toUInt();
        p.connectTimeout = 5;
        return p;
    }

    // Runs statements as root on the server at `port`; the first refusal's text, or an empty
    // text when all were accepted.
    QString exec(const QString &port, const QStringList &statements) const
    {
        mysql::Connection c;
        if (!c.connect(rootParams(port)))
            return QString::fromUtf8(c.errorText());
        for (const QString &s : statements) {
            if (!c.query(s.toUtf8()))
                return s + QStringLiteral(": ") + QString::fromUtf8(c.errorText());
            if (c.fieldCount() > 0)
                c.storeResult();
        }
        return {};
    }

    // Column `column` of the first row of a root query on the server at `port`; empty on failure.
    QString scalar(const QString &port, const QString &statement, int column = 0) const
    {
        mysql::Connection c;
        if (!c.connect(rootParams(port)) || !c.query(statement.toUtf8()))
            return {};
        auto r = c.storeResult();
        mysql::StoredResult::Row row;
        if (!r || !r->fetch(row) || row.columnCount() <= column || row.isNull(column))
            return {};
        return QString::fromUtf8(row.value(column));
    }
};

} // namespace veldry::test
