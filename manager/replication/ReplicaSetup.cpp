/*
 * Sets up one MariaDB server as a replica of another in a single blocking run: it checks both
 * servers, makes a replication account on the primary, pipes a dump into the target, connects the
 * replica and waits until it has caught up. The steps share two connections and a result that
 * records what has been made, so a failure at any step can take back the account and the half-made
 * replica. Progress goes out through the step and byte count of a shared object, whose stop flag
 * is polled during the copy, before connecting and during the wait.
 */
#include "ReplicaSetup.h"

#include "db/ConnectionOptions.h"
#include "db/MySQLAdmin.h"
#include "db/Replication.h"
#include "mysql/Connection.h"
#include "mysql/StoredResult.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

namespace veldry::manager::replication {

namespace {

// Adds the quotes as well as the escaping, so callers must not add their own.
QString literal(const QString &text)
{
    return u'\'' + MySQLAdmin::dbEscapeString(text) + u'\'';
}

QByteArray optionValue(const QString &text)
{
    QByteArray v = text.toUtf8();
    // Backslashes are doubled before quotes are escaped; in the other order the backslash added
    // for a quote would itself be doubled. The input a"b\c becomes "a\"b\\c". The outer quotes
    // keep characters such as # and blanks part of the value.
    v.replace('\\', "\\\\");
    v.replace('"', "\\\"");
    return '"' + v + '"';
}

// Separates two outcomes: nullopt means the query failed and the connection holds the error, while
// an empty string means no row, no column or NULL.
std::optional<QString> scalar(mysql::Connection &c, const QString &statement)
{
    if (!c.query(statement.toUtf8()))
        return std::nullopt;
    auto r = c.storeResult();
    mysql::StoredResult::Row row;
    if (!r || !r->fetch(row) || row.columnCount() == 0)
        return QString();
    return row.isNull(0) ? QString() : QString::fromUtf8(row.value(0));
}

// Used on both sides: the target's list must be empty, and the primary's list is what gets dumped.
// The server's own schemas are left out, because every server has some of them and they must not
// be copied over the target's.
std::optional<QStringList> userDatabases(mysql::Connection &c)
{
    if (!c.query("SHOW DATABASES"))
        return std::nullopt;
    auto r = c.storeResult();
    if (!r)
        return std::nullopt;
    static const QStringList own { "information_schema", "mysql", "performance_schema", "sys" };
    QStringList names;
    mysql::StoredResult::Row row;
    while (r->fetch(row)) {
        const QString name = QString::fromUtf8(row.value(0));
        if (!own.contains(name, Qt::CaseInsensitive))
            names << name;
    }
    return names;
}

bool writePrivate(const QString &path, const QByteArray &content)
{
    QFile f(path);
    // NewOnly makes the open fail if the path exists, so nothing already there is overwritten or
    // reused.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    // Access is narrowed before the first byte is written, because the content holds a password.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return f.write(content) == content.size() && f.flush();
}

QString errorOf(mysql::Connection &c)
{
    return QString::fromUtf8(c.errorText());
}

// The dump tool's output into the client, counting bytes; false with `why` on failure or Stop.
bool copyData(const ReplicaSetupRequest &rq,
              const QString &primaryOptions,
              const QString &targetOptions,
              const QStringList &databases,
              ReplicaSetupProgress &progress,
              QString &why)
{
    QProcess dump, client;
    // The dump reads from one transaction, so transactional tables appear as of a single moment,
    // the one its recorded binary log position belongs to. Replication continuing from that
    // position then neither skips nor repeats changes to them.
    QStringList dumpArgs { QStringLiteral("--defaults-file=") + primaryOptions,
                           QStringLiteral("--single-transaction"),
                           // The target was empty when checked; a table made there since is
                           // met by CREATE TABLE's refusal, never dropped for the primary's.
                           QStringLiteral("--skip-add-drop-table"),
                           QStringLiteral("--master-data=1"),
                           QStringLiteral("--gtid"),
                           QStringLiteral("--routines"),
                           QStringLiteral("--events"),
                           QStringLiteral("--triggers"),
                           QStringLiteral("--databases") };
    // The names are the primary's: one that starts with a dash is still a database.
    dumpArgs << QStringLiteral("--");
    dumpArgs += databases;
    // The client starts before the dump, so a missing or broken client shows up before the primary
    // is read, and there is a reader once output arrives.
    client.start(rq.clientTool,
                 { QStringLiteral("--defaults-file=") + targetOptions, QStringLiteral("--batch") });
    if (!client.waitForStarted(10000)) {
        why = rq.clientTool + QStringLiteral(" did not start: ") + client.errorString();
        return false;
    }
    dump.start(rq.dumpTool, dumpArgs);
    if (!dump.waitForStarted(10000)) {
        why = rq.dumpTool + QStringLiteral(" did not start: ") + dump.errorString();
        client.kill();
        client.waitForFinished(5000);
        return false;
    }
    // Kills both before waiting for either, so neither runs on while the other is awaited. Each
    // wait is limited to five seconds.
    const auto stopBoth = [&] {
        dump.kill();
        client.kill();
        dump.waitForFinished(5000);
        client.waitForFinished(5000);
    };
    while (true) {
        if (progress.stopped) {
            stopBoth();
            why = QStringLiteral("Stopped.");
            return false;
        }
        // Waits at most 100 ms, so the stop flag and the state of both processes are looked at
        // even while the dump is silent.
        dump.waitForReadyRead(100);
        const QByteArray chunk = dump.readAllStandardOutput();
        if (!chunk.isEmpty()) {
            client.write(chunk);
            // Waits until the chunk has left the buffer before reading more, so a slow client
            // holds back the dump instead of letting the data pile up in memory. If the client
            // dies or Stop is set, this loop ends and the outer one deals with it.
            while (client.bytesToWrite() > 0 && client.state() == QProcess::Running
                   && !progress.stopped)
                client.waitForBytesWritten(100);
            progress.bytes += chunk.size();
        }
        // Both conditions are needed: a process that has ended can still have unread output, and
        // leaving then would lose the tail of the dump.
        if (dump.state() == QProcess::NotRunning && dump.bytesAvailable() == 0)
            break;
        if (client.state() == QProcess::NotRunning) {
            stopBoth();
            why = rq.clientTool + QStringLiteral(" ended early: ")
                + QString::fromUtf8(client.readAllStandardError()).trimmed();
            return false;
        }
    }
    // The client reads until end of input; without this it would wait for more statements and
    // never finish.
    client.closeWriteChannel();
    // The client may still be applying the last of the dump for a long while: Stop ends it.
    while (!client.waitForFinished(100) && client.state() != QProcess::NotRunning) {
        if (progress.stopped) {
            stopBoth();
            why = QStringLiteral("Stopped.");
            return false;
        }
    }
    // The dump is judged before the client, because a dump cut short between statements can be
    // applied without an error and leave the client with exit code 0.
    if (dump.exitStatus() != QProcess::NormalExit || dump.exitCode() != 0) {
        why = rq.dumpTool + QStringLiteral(" failed: ")
            + QString::fromUtf8(dump.readAllStandardError()).trimmed();
        return false;
    }
    if (client.exitStatus() != QProcess::NormalExit || client.exitCode() != 0) {
        why = rq.clientTool + QStringLiteral(" failed: ")
            + QString::fromUtf8(client.readAllStandardError()).trimmed();
        return false;
    }
    return true;
}

} // namespace

QString stepText(int step)
{
    switch (step) {
    case CheckTarget:
        return QStringLiteral("checking the target");
    case MakeAccount:
        return QStringLiteral("making the replication account");
    case CopyData:
        return QStringLiteral("copying the data");
    case ConnectReplica:
        return QStringLiteral("connecting the replica");
    case CatchUp:
        return QStringLiteral("waiting for the replica to catch up");
    // Covers Done and also any number that is not a step, since the parameter is a plain int.
    default:
        return QStringLiteral("done");
    }
}

QString generatedPassword()
{
    // Leaves out I, O, l, 0 and 1, which are easily confused when read. That leaves 57 characters,
    // none of which needs escaping in SQL or in an option file.
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    QString p;
    // The array's size includes the closing NUL, hence the minus one; bounded() excludes its upper
    // limit, so the index runs from 0 to 56.
    for (int i = 0; i < 24; ++i)
        p += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet - 1))]);
    return p;
}

QString generatedAccountName()
{
    // Pads the 32-bit number to eight hex digits, so 0x1a2b gives 00001a2b and the name is always
    // 20 characters long.
    return QStringLiteral("veldry_repl_")
        + QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, u'0');
}

// Gives the tools the same host, user and password that this program connects with, through a file
// so that the password does not show on a command line. Port and socket are written only when set,
// which leaves the tools their own defaults otherwise.
QByteArray clientOptionFile(const ServerEntry &entry)
{
    const mysql::ConnectParams p = db::connectParams(entry, QString());
    QByteArray text = "[client]\n";
    text += "host=" + optionValue(QString::fromUtf8(p.host)) + '\n';
    if (p.port)
        text += "port=" + QByteArray::number(p.port) + '\n';
    if (!p.unixSocket.isEmpty())
        text += "socket=" + optionValue(QString::fromUtf8(p.unixSocket)) + '\n';
    text += "user=" + optionValue(QString::fromUtf8(p.user)) + '\n';
    text += "password=" + optionValue(QString::fromUtf8(p.password)) + '\n';
    // The entry's TLS as the tools take it. The run has connected to both servers itself first,
    // with the entry's own checks, so a tool that could fall back to plain text meets a server
    // that was found to encrypt.
    for (const db::ToolOption &o : db::toolTlsOptions(entry)) {
        // An option file takes names without the leading dashes, so the first two characters are
        // dropped. An option without a value is written as the bare name.
        text += o.option.mid(2).toUtf8();
        if (!o.value.isEmpty())
            text += '=' + optionValue(o.value);
        text += '\n';
    }
    return text;
}

ReplicaSetupResult runReplicaSetup(const ReplicaSetupRequest &rq, ReplicaSetupProgress &progress)
{
    ReplicaSetupResult result;
    mysql::Connection primary, target;
    bool replicaMade = false;
    // Every failure after this point must return through here, since this is where the run is
    // undone. Databases already copied stay on the target, and the check for user databases would
    // find them in a later run.
    const auto fail = [&](int step, const QString &why) {
        result.failedStep = step;
        result.message = why;
        // The primary as it was: the account goes again; the target without the half-made replica.
        if (replicaMade && target.isConnected()) {
            // The replica is stopped first because the server refuses to reset one whose threads
            // are running. ALL also removes the connection settings, not just the position.
            target.query("STOP REPLICA ''");
            target.query("RESET REPLICA '' ALL");
        }
        // The flag is cleared only when the drop succeeded, so a failed result with accountMade
        // still set tells the caller that the account remains on the primary.
        if (result.accountMade && primary.isConnected()
            && primary.query(("DROP USER " + literal(rq.account) + "@'%'").toUtf8()))
            result.accountMade = false;
        return result;
    };

    progress.step = CheckTarget;
    if (!target.connect(db::connectParams(rq.target, QString())))
        return fail(CheckTarget, errorOf(target));
    if (!primary.connect(db::connectParams(rq.primary, QString())))
        return fail(CheckTarget, errorOf(primary));
    // Two entries may reach one server: it would be made a replica of itself. The server id
    // is the primary's own mark among its replicas; a replica cannot share it either.
    const QString identity = QStringLiteral("SELECT @@server_id, @@hostname, @@port, @@datadir");
    const auto identify = [&identity](mysql::Connection &c) -> std::optional<mysql::StoredResult> {
        if (!c.query(identity.toUtf8()))
            return std::nullopt;
        return c.storeResult();
    };
    auto primaryId = identify(primary);
    if (!primaryId)
        return fail(CheckTarget, errorOf(primary));
    auto targetId = identify(target);
    if (!targetId)
        return fail(CheckTarget, errorOf(target));
    mysql::StoredResult::Row p, t;
    // All four values equal means one server reached twice. If only the id matches, say 1 on two
    // different hosts, the second message applies, because replication tells servers apart by that
    // id.
    if (primaryId->fetch(p) && targetId->fetch(t) && p.columnCount() == 4 && t.columnCount() == 4) {
        bool same = true;
        for (int i = 0; i < 4; ++i)
            same = same && p.value(i) == t.value(i);
        if (same)
            return fail(CheckTarget,
                        QStringLiteral("The primary and the target are the same server."));
        if (p.value(0) == t.value(0))
            return fail(CheckTarget,
                        QStringLiteral("The target has the primary's server id %1; a replica "
                                       "needs one of its own.")
                            .arg(QString::fromUtf8(p.value(0))));
    }
    const auto held = userDatabases(target);
    if (!held)
        return fail(CheckTarget, errorOf(target));
    if (!held->isEmpty())
        return fail(CheckTarget,
                    QStringLiteral("The target already holds user databases: ")
                        + held->join(QStringLiteral(", ")));
    // Asks for all connections, named ones included, so a target that replicates from elsewhere
    // under another connection name is refused too.
    if (!target.query("SHOW ALL REPLICAS STATUS"))
        return fail(CheckTarget, errorOf(target));
    if (auto connections = target.storeResult(); connections && connections->rowCount() > 0)
        return fail(CheckTarget, QStringLiteral("The target already replicates a server."));
    const auto databases = userDatabases(primary);
    if (!databases)
        return fail(CheckTarget, errorOf(primary));

    progress.step = MakeAccount;
    const auto ssl = scalar(primary, QStringLiteral("SELECT @@have_ssl"));
    // Kept in the result because two later places depend on it: the account is created with
    // REQUIRE SSL, and the replica must then connect with MASTER_SSL or its login is refused.
    result.requireSsl = ssl && *ssl == u"YES";
    const QString user = literal(rq.account) + QStringLiteral("@'%'");
    if (!primary.query(("CREATE USER " + user + " IDENTIFIED BY " + literal(rq.password)
                        + (result.requireSsl ? " REQUIRE SSL" : ""))
                           .toUtf8()))
        return fail(MakeAccount, errorOf(primary));
    // Set before the GRANT, so that a refused GRANT still has the account dropped.
    result.accountMade = true;
    if (!primary.query(("GRANT REPLICATION SLAVE ON *.* TO " + user).toUtf8()))
        return fail(MakeAccount, errorOf(primary));

    progress.step = CopyData;
    QTemporaryDir folder; // 0700, removed with everything in it
    if (!folder.isValid())
        return fail(CopyData, QStringLiteral("no private folder for the option files"));
    // The folder object must outlive copyData(), since the tools are given these paths; it goes
    // away when the function returns, on failure as on success.
    const QString primaryOptions = folder.filePath(QStringLiteral("primary.cnf"));
    const QString targetOptions = folder.filePath(QStringLiteral("target.cnf"));
    if (!writePrivate(primaryOptions, clientOptionFile(rq.primary))
        || !writePrivate(targetOptions, clientOptionFile(rq.target)))
        return fail(CopyData, QStringLiteral("the option files could not be written"));
    if (databases->isEmpty()) {
        // Nothing to copy: the replica starts where the primary's binary log is now.
        const auto pos = scalar(primary, QStringLiteral("SELECT @@gtid_binlog_pos"));
        if (!pos)
            return fail(CopyData, errorOf(primary));
        // Replication later starts from gtid_slave_pos, so this setting stands in for the position
        // a dump would have carried.
        if (!target.query(("SET GLOBAL gtid_slave_pos = " + literal(*pos)).toUtf8()))
            return fail(CopyData, errorOf(target));
    } else {
        // The dump names the replica's position (CHANGE MASTER, gtid_slave_pos) on the target.
        replicaMade = true;
        QString why;
        if (!copyData(rq, primaryOptions, targetOptions, *databases, progress, why))
            return fail(CopyData, why);
    }

    progress.step = ConnectReplica;
    if (progress.stopped)
        return fail(ConnectReplica, QStringLiteral("Stopped."));
    const mysql::ConnectParams to = db::connectParams(rq.primary, QString());
    // Fills in the host and the login, which the dump does not carry. A port of 0 means none was
    // given, so 3306 is written, and slave_pos makes the replica continue from the position set
    // during the copy step.
    QString change = QStringLiteral("CHANGE MASTER '' TO MASTER_HOST = ")
        + literal(QString::fromUtf8(to.host)) + QStringLiteral(", MASTER_PORT = ")
        + QString::number(to.port ? to.port : 3306) + QStringLiteral(", MASTER_USER = ")
        + literal(rq.account) + QStringLiteral(", MASTER_PASSWORD = ") + literal(rq.password)
        + QStringLiteral(", MASTER_USE_GTID = slave_pos");
    if (result.requireSsl)
        change += QStringLiteral(", MASTER_SSL = 1");
    if (!target.query(change.toUtf8()))
        return fail(ConnectReplica, errorOf(target));
    // Already true after a dump, but with no databases to copy this is the first moment a replica
    // connection exists.
    replicaMade = true;
    if (!target.query("START REPLICA ''"))
        return fail(ConnectReplica, errorOf(target));

    progress.step = CatchUp;
    QElapsedTimer clock;
    clock.start();
    while (true) {
        if (progress.stopped)
            return fail(CatchUp, QStringLiteral("Stopped."));
        // Read anew on each turn, so the replica is measured against where the primary is now,
        // including writes made during the wait.
        const auto pos = scalar(primary, QStringLiteral("SELECT @@gtid_binlog_pos"));
        if (!pos)
            return fail(CatchUp, errorOf(primary));
        // The target waits up to one second for the position and answers 0 once it is reached or
        // -1 on timeout. The short limit lets the loop look at Stop and the thread states about
        // once a second.
        const auto reached = scalar(target,
                                    QStringLiteral("SELECT MASTER_GTID_WAIT(") + literal(*pos)
                                        + QStringLiteral(", 1)"));
        if (!reached)
            return fail(CatchUp, errorOf(target));
        // The position alone is no proof: a replica that never reached its primary stands
        // where the copy left it, which is where the primary is until its next write.
        const db::ReplicationState state = db::readReplicationState(target);
        const db::ReplicaLink *link = nullptr;
        // This run uses the connection with the empty name, the one CHANGE MASTER '' addresses, so
        // only that link is judged.
        for (const db::ReplicaLink &l : state.links) {
            if (l.name.isEmpty())
                link = &l;
        }
        if (!link)
            return fail(CatchUp,
                        state.failure.isEmpty()
                            ? QStringLiteral("The replica connection is gone from the target.")
                            : state.failure);
        if (*reached == u"0" && link->running())
            break;
        // Tested after the success case and before the time limit, so a replica that has stopped
        // applying is reported with its own error instead of as a timeout.
        if (link->sqlRunning == u"No")
            return fail(CatchUp,
                        QStringLiteral("The replica stopped applying: ")
                            + (link->lastSqlError.isEmpty()
                                   ? QStringLiteral("its SQL thread is not running.")
                                   : link->lastSqlError));
        // A first connection that failed is tried again only after a minute.
        if (link->ioRunning == u"No" || (!link->lastIoError.isEmpty() && clock.elapsed() > 10000))
            return fail(CatchUp,
                        QStringLiteral("The replica does not reach its primary: ")
                            + link->lastIoError);
        // elapsed() counts milliseconds, so a limit of 60 s is compared as 60000. The clock starts
        // after START REPLICA, so the time spent copying does not count.
        if (clock.elapsed() > rq.catchUpSeconds * 1000)
            return fail(
                CatchUp,
                QStringLiteral("The replica did not catch up in %1 s.").arg(rq.catchUpSeconds));
        // With the position reached but the threads not yet running, MASTER_GTID_WAIT returns at
        // once; the pause keeps the loop from spinning. On a timeout the server has already done
        // the waiting.
        if (*reached == u"0")
            QThread::msleep(200);
    }
    progress.step = Done;
    // On success the account stays on the primary and accountMade stays true, because the replica
    // goes on logging in with it.
    result.ok = true;
    return result;
}

} // namespace veldry::manager::replication
