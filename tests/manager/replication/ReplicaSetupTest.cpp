// The replica set-up assistant against the servers of scripts/sandbox-replication.sh: refusals
// and failures leave the primary as it was; a replica it sets up matches its primary's checksums
// after later writes.

#include "replication/ReplicaSetupAssistant.h"

#include "db/ServerList.h"
#include "keyring/CredentialStore.h"
#include "prefs/PreferencesStore.h"
#include "shell/ManagerContext.h"
#include "support/ReplicationSandbox.h"
#include "support/Sandbox.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <ostream>

// Readable failures: texts as texts.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace veldry::test {

using manager::ManagerContext;
using manager::ServerEntry;
using manager::ServerList;
using manager::replication::ReplicaSetupAssistant;

class ReplicaSetupTest : public ::testing::Test
{
protected:
    // SpareAgain: the spare server under a second entry.
    enum Entry { Primary, Primary2, Spare, SpareAgain };

    void SetUp() override
    {
        m_repl = ReplicationSandbox::fromEnvironment();
        ASSERT_TRUE(m_repl.error.isEmpty()) << m_repl.error.toStdString();
        m_home = std::make_unique<ScratchHome>();
        prefs::PreferencesStore::resetShared();
        ManagerContext::setCredentials(std::make_unique<keyring::MemoryCredentialStore>());
        for (const auto &[name, port] : { std::pair { "Primary", m_repl.primaryPort },
                                          std::pair { "Primary 2", m_repl.primary2Port },
                                          std::pair { "Spare", m_repl.sparePort },
                                          std::pair { "Spare again", m_repl.sparePort } })
            m_servers.add({ m_repl.host, QStringLiteral("root"), m_repl.password,
                            QString::fromLatin1(name), port });
        m_assistant = std::make_unique<ReplicaSetupAssistant>(m_servers, nullptr);
        m_assistant->show();
        emptyTheSpare();
    }
    // The server ids of the replicas connected to the primary.
    QStringList replicaHostIds() const
    {
        mysql::Connection c;
        QStringList ids;
        if (!c.connect(m_repl.rootParams(m_repl.primaryPort)) || !c.query("SHOW REPLICA HOSTS"))
            return ids;
        auto result = c.storeResult();
        mysql::StoredResult::Row row;
        while (result && result->fetch(row))
            ids << QString::fromUtf8(row.value(0));
        return ids;
    }
    // A replica the case made is taken apart again (with the account it used), so the other
    // tests on these servers find the primary with its own two replicas and the spare empty.
    void releaseTheSpare()
    {
        // Column 3 of a replica connection is its primary's host: empty when there is none.
        if (m_repl.scalar(m_repl.sparePort, "SHOW ALL REPLICAS STATUS", 3).isEmpty())
            return;
        const QString name = m_repl.scalar(m_repl.sparePort, "SHOW ALL REPLICAS STATUS", 0);
        QString quoted = name;
        quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
        const QString spareId = m_repl.scalar(m_repl.sparePort, "SELECT @@server_id");
        EXPECT_EQ(m_repl.exec(m_repl.sparePort,
                              { "STOP ALL REPLICAS", "RESET REPLICA '" + quoted + "' ALL" }),
                  "");
        // The primary lets go of a replica when its dump thread next writes to it: a statement
        // that goes into the binary log (and changes nothing) gives it something to write.
        QElapsedTimer clock;
        clock.start();
        while (replicaHostIds().contains(spareId) && clock.elapsed() < 10000) {
            EXPECT_EQ(m_repl.exec(m_repl.primaryPort, { "FLUSH PRIVILEGES" }), "");
            QTest::qWait(100);
        }
        EXPECT_FALSE(replicaHostIds().contains(spareId));
        if (!m_assistant || m_assistant->lastAccount().isEmpty())
            return;
        EXPECT_EQ(m_repl.exec(m_repl.primaryPort,
                              { "DROP USER IF EXISTS '" + m_assistant->lastAccount() + "'@'%'" }),
                  "");
    }
    // A spare that does not replicate yet holds no user database: what an earlier case copied
    // from the primary (also databases other tests made there) would make it refuse the next.
    void emptyTheSpare()
    {
        if (m_repl.scalar(m_repl.sparePort,
                          "SELECT variable_value FROM information_schema.global_status "
                          "WHERE variable_name = 'SLAVES_RUNNING'")
            != "0")
            return;
        const QString names = m_repl.scalar(
            m_repl.sparePort,
            "SELECT GROUP_CONCAT(schema_name SEPARATOR '\\n') FROM information_schema.schemata "
            "WHERE schema_name NOT IN ('mysql', 'information_schema', 'performance_schema', "
            "'sys')");
        QStringList statements { QStringLiteral("SET sql_log_bin = 0") };
        for (const QString &name : names.split(u'\n', Qt::SkipEmptyParts)) {
            QString quoted = name;
            statements << "DROP DATABASE `" + quoted.replace(u'`', QStringLiteral("``")) + u'`';
        }
        ASSERT_EQ(m_repl.exec(m_repl.sparePort, statements), "");
    }
    void TearDown() override
    {
        releaseTheSpare();
        m_assistant.reset();
        prefs::PreferencesStore::resetShared();
        m_home.reset();
    }

    void run(Entry primary, Entry target)
    {
        m_assistant->findChild<QComboBox *>("setupPrimary")->setCurrentIndex(primary);
        m_assistant->findChild<QComboBox *>("setupTarget")->setCurrentIndex(target);
        QMetaObject::invokeMethod(m_assistant.get(), "setupStart");
    }
    QString status() const { return m_assistant->findChild<QLabel *>("setupStatusText")->text(); }
    QString replicationAccounts() const
    {
        return m_repl.scalar(m_repl.primaryPort,
                             "SELECT COUNT(*) FROM mysql.user WHERE User LIKE 'veldry\\_repl\\_%'");
    }
    bool hasCredential() const
    {
        return ManagerContext::credentials()
                   .read(ReplicaSetupAssistant::replicationAccountKey(m_servers.entry(Primary),
                                                                      m_assistant->lastAccount()))
                   .status
            == keyring::CredentialStore::Status::Ok;
    }

    ReplicationSandbox m_repl;
    std::unique_ptr<ScratchHome> m_home;
    ServerList m_servers;
    std::unique_ptr<ReplicaSetupAssistant> m_assistant;
};

TEST_F(ReplicaSetupTest, AFailedStepIsNamedAndTheAccountIsRemovedAgain)
{
    const QString before = replicationAccounts();
    // The copy fails: the client ends before it has read the dump.
    m_assistant->setTools(QStringLiteral("mariadb-dump"), QStringLiteral("/bin/false"));
    ASSERT_EQ(m_repl.exec(m_repl.primaryPort, { "CREATE DATABASE IF NOT EXISTS setup_src" }), "");
    run(Primary, Primary2);
    EXPECT_FALSE(m_assistant->lastResult().ok);
    EXPECT_TRUE(status().startsWith("Failed while copying the data: ")) << status().toStdString();
    EXPECT_EQ(replicationAccounts(), before);
    EXPECT_FALSE(hasCredential());
    // Nor is the target left with a replica connection.
    EXPECT_EQ(m_repl.scalar(m_repl.primary2Port, "SHOW ALL REPLICAS STATUS"), "");

    // A target that holds user databases is refused before anything is made.
    ASSERT_EQ(m_repl.exec(m_repl.primary2Port, { "CREATE DATABASE IF NOT EXISTS setup_held" }), "");
    m_assistant->setTools(QStringLiteral("mariadb-dump"), QStringLiteral("mariadb"));
    run(Primary, Primary2);
    EXPECT_TRUE(status().startsWith("Failed while checking the target: The target already holds "
                                    "user databases: setup_held"))
        << status().toStdString();
    EXPECT_EQ(replicationAccounts(), before);
}

TEST_F(ReplicaSetupTest, ATargetThatIsThePrimaryUnderAnotherEntryIsRefused)
{
    run(SpareAgain, Spare);
    EXPECT_FALSE(m_assistant->lastResult().ok);
    EXPECT_TRUE(status().startsWith("Failed while checking the target: The primary and the target "
                                    "are the same server"))
        << status().toStdString();
    EXPECT_EQ(m_repl.scalar(m_repl.sparePort,
                            "SELECT COUNT(*) FROM mysql.user WHERE User LIKE 'veldry\\_repl\\_%'"),
              "0");
    EXPECT_EQ(m_repl.scalar(m_repl.sparePort, "SHOW ALL REPLICAS STATUS"), "");
}

TEST_F(ReplicaSetupTest, ADatabaseMadeOnTheTargetDuringTheRunIsNotOverwritten)
{
    ASSERT_EQ(m_repl.exec(m_repl.primaryPort,
                          { "CREATE DATABASE IF NOT EXISTS setup_src",
                            "CREATE TABLE IF NOT EXISTS setup_src.t (id INT PRIMARY KEY, v TEXT)",
                            "INSERT IGNORE INTO setup_src.t VALUES (1, 'primary')" }),
              "");
    // The dump tool, once the target has been checked, finds a table of the target's own there.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString options = folder.filePath("spare.cnf");
    QFile cnf(options);
    ASSERT_TRUE(cnf.open(QIODevice::WriteOnly));
    cnf.write(("[client]\nhost=" + m_repl.host + "\nport=" + m_repl.sparePort
               + "\nuser=root\npassword=\"" + m_repl.password + "\"\n")
                  .toUtf8());
    cnf.close();
    const QString dump = folder.filePath("dump-after-a-write");
    QFile script(dump);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(("#!/bin/sh\nmariadb --defaults-file=" + options
                  + " -e \"SET sql_log_bin = 0; CREATE DATABASE setup_src; CREATE TABLE "
                    "setup_src.t (id INT PRIMARY KEY, v TEXT); INSERT INTO setup_src.t VALUES "
                    "(1, 'own')\" || exit 1\nexec mariadb-dump \"$@\"\n")
                     .toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_assistant->setTools(dump, QStringLiteral("mariadb"));
    run(Primary, Spare);
    const QString own = m_repl.scalar(m_repl.sparePort, "SELECT GROUP_CONCAT(v) FROM setup_src.t");
    ASSERT_EQ(m_repl.exec(m_repl.sparePort,
                          { "SET sql_log_bin = 0", "DROP DATABASE IF EXISTS setup_src" }),
              "");
    EXPECT_EQ(own, "own");
    EXPECT_FALSE(m_assistant->lastResult().ok);
    EXPECT_TRUE(status().startsWith("Failed while copying the data: ")) << status().toStdString();
    EXPECT_EQ(m_repl.scalar(m_repl.sparePort, "SHOW ALL REPLICAS STATUS"), "");
}

TEST_F(ReplicaSetupTest, ADatabaseNamedLikeAnOptionIsDumpedAsADatabase)
{
    // Read as an option, the name would send the dump into a file of this folder.
    const QString file = QDir::current().filePath("veldry-setup-dump.sql");
    QFile::remove(file);
    ASSERT_EQ(
        m_repl.exec(m_repl.primaryPort,
                    { "CREATE DATABASE IF NOT EXISTS `--result-file=veldry-setup-dump.sql`" }),
        "");
    // A client that reads the whole dump and takes nothing: the target stays empty.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString client = folder.filePath("client-that-refuses");
    QFile script(client);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nwc -c >&2\nexit 1\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_assistant->setTools(QStringLiteral("mariadb-dump"), client);
    run(Primary, Spare);
    const bool written = QFile::exists(file);
    QFile::remove(file);
    ASSERT_EQ(
        m_repl.exec(m_repl.primaryPort, { "DROP DATABASE `--result-file=veldry-setup-dump.sql`" }),
        "");
    EXPECT_FALSE(written);
    EXPECT_TRUE(status().startsWith("Failed while copying the data: ")) << status().toStdString();
    EXPECT_FALSE(m_assistant->findChild<QLabel *>("setupProgressText")->text().startsWith("0 "));
    EXPECT_EQ(m_repl.scalar(m_repl.sparePort, "SHOW ALL REPLICAS STATUS"), "");
}

TEST_F(ReplicaSetupTest, StopEndsACopyWhoseClientIsStillAtWork)
{
    const QString before = replicationAccounts();
    ASSERT_EQ(m_repl.exec(m_repl.primaryPort, { "CREATE DATABASE IF NOT EXISTS setup_src" }), "");
    // A client that has read the whole dump and is still busy with it.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString client = folder.filePath("client-still-at-work");
    QFile script(client);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\ncat >/dev/null\nexec sleep 60\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_assistant->setTools(QStringLiteral("mariadb-dump"), client);
    QTimer::singleShot(2000, m_assistant.get(), [this] {
        m_assistant->findChild<QPushButton *>("setupStopButton")->click();
    });
    QElapsedTimer clock;
    clock.start();
    run(Primary, Spare);
    EXPECT_LT(clock.elapsed(), 15000);
    EXPECT_EQ(status(), "Failed while copying the data: Stopped.");
    EXPECT_EQ(replicationAccounts(), before);
    EXPECT_EQ(m_repl.scalar(m_repl.sparePort, "SHOW ALL REPLICAS STATUS"), "");
}

TEST_F(ReplicaSetupTest, AReplicaThatNeverReachesItsPrimaryIsNotReportedCaughtUp)
{
    // The primary through its socket: the target is told "localhost", which it reaches by its
    // own machine's default socket, where the primary is not.
    ServerEntry bySocket { QStringLiteral("localhost"), QStringLiteral("root"), m_repl.password,
                           QStringLiteral("Primary by socket"), QString() };
    bySocket.socket = qEnvironmentVariable("VELDRY_REPL_DIR") + "/primary/mysqld.sock";
    m_servers.add(bySocket);
    m_assistant = std::make_unique<ReplicaSetupAssistant>(m_servers, nullptr);
    m_assistant->show();
    const QString before = replicationAccounts();
    ASSERT_EQ(m_repl.exec(m_repl.primaryPort, { "CREATE DATABASE IF NOT EXISTS setup_src" }), "");
    run(Entry(m_servers.count() - 1), Spare);
    EXPECT_FALSE(m_assistant->lastResult().ok);
    EXPECT_TRUE(status().startsWith("Failed while waiting for the replica to catch up: The "
                                    "replica does not reach its primary: "))
        << status().toStdString();
    EXPECT_EQ(replicationAccounts(), before);
    EXPECT_EQ(m_repl.scalar(m_repl.sparePort, "SHOW ALL REPLICAS STATUS"), "");
    // The spare as it was, for the set-up that follows.
    ASSERT_EQ(
        m_repl.exec(m_repl.sparePort,
                    { "SET sql_log_bin = 0", "DROP DATABASE IF EXISTS setup_src", "RESET MASTER" }),
        "");
}

TEST_F(ReplicaSetupTest, ASetUpReplicaMatchesItsPrimarysChecksumsAfterLaterWrites)
{
    ASSERT_EQ(m_repl.exec(m_repl.primaryPort,
                          { "CREATE DATABASE IF NOT EXISTS setup_src",
                            "CREATE OR REPLACE TABLE setup_src.t (id INT PRIMARY KEY, v TEXT)",
                            "INSERT INTO setup_src.t SELECT seq, REPEAT('x', seq % 50) FROM "
                            "setup_src.seq_1_to_2000" }),
              "");
    run(Primary, Spare);
    ASSERT_TRUE(m_assistant->lastResult().ok) << status().toStdString();
    EXPECT_TRUE(hasCredential());
    EXPECT_FALSE(m_assistant->findChild<QLabel *>("setupProgressText")->text().startsWith("0 "));

    ASSERT_EQ(m_repl.exec(m_repl.primaryPort,
                          { "INSERT INTO setup_src.t VALUES (5000, 'after')",
                            "UPDATE setup_src.t SET v = 'changed' WHERE id <= 10" }),
              "");
    const QString pos = m_repl.scalar(m_repl.primaryPort, "SELECT @@gtid_binlog_pos");
    EXPECT_EQ(m_repl.scalar(m_repl.sparePort, "SELECT MASTER_GTID_WAIT('" + pos + "', 10)"), "0");
    const QString primarySum = m_repl.scalar(m_repl.primaryPort, "CHECKSUM TABLE setup_src.t", 1);
    EXPECT_FALSE(primarySum.isEmpty());
    EXPECT_EQ(m_repl.scalar(m_repl.sparePort, "CHECKSUM TABLE setup_src.t", 1), primarySum);
    // The replica reaches its primary with the account the assistant made.
    const QString user = m_repl.scalar(m_repl.sparePort, "SHOW REPLICA STATUS", 2);
    EXPECT_EQ(user, m_assistant->lastAccount());
}

} // namespace veldry::test
