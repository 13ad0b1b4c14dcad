// The SQL console for an entry reached through the sandbox OpenSSH server: scripts run through the
// tunnel, a dropped tunnel is made again by the next run, and a tunnel that cannot be made is the
// run's connection failure with the ssh client's reason.
#include "console/SQLConsoleController.h"
#include "db/ServerList.h"
#include "db/SshTunnels.h"
#include "keyring/CredentialStore.h"
#include "prefs/PreferencesStore.h"
#include "shell/ManagerContext.h"
#include "support/Sandbox.h"
#include "support/SshSandbox.h"
#include "ui/ResultTextView.h"

#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

using namespace veldry::manager;
using veldry::manager::console::SQLConsoleController;
using veldry::manager::db::SshTunnels;

namespace {

class SshConsole : public testing::Test
{
protected:
    void SetUp() override
    {
        sandbox = veldry::test::Sandbox::fromEnvironment();
        ssh = veldry::test::SshSandbox::fromEnvironment();
        if (!sandbox)
            GTEST_SKIP() << "no sandbox server (run through scripts/test.sh)";
        if (!ssh)
            GTEST_SKIP() << "no sandbox OpenSSH server (see scripts/sandbox-sshd.sh's message)";
        home = std::make_unique<veldry::test::ScratchHome>();
        veldry::prefs::PreferencesStore::resetShared();
        ManagerContext::setCredentials(std::make_unique<veldry::keyring::MemoryCredentialStore>());
        auto &store = ManagerContext::preferences();
        ServerList::registerDefaults(store);
        ServerEntry tunnelled{sandbox->host, "root", sandbox->password, "Through SSH",
                              sandbox->port};
        tunnelled.ssh = ssh->destination();
        ServerList servers;
        servers.add(tunnelled);
        ASSERT_TRUE(servers.save(store, ManagerContext::credentials()).ok());
        SshTunnels::instance().setConfigFile(ssh->writeConfig(home->path() + "/ssh", true));
        console = std::make_unique<SQLConsoleController>();
        ASSERT_TRUE(console->initWithServer("localhost"));
    }
    void TearDown() override
    {
        console.reset();
        SshTunnels::instance().endAll();
        SshTunnels::instance().setConfigFile({});
        ManagerContext::setCredentials(nullptr);
        veldry::prefs::PreferencesStore::resetShared();
    }

    QString run(const QString &script)
    {
        auto *view = console->findChild<veldry::ui::ResultTextView *>("sqlResult");
        const QString before = view->property("plainText").toString();
        console->findChild<QPlainTextEdit *>("sqlQuery")->setPlainText(script);
        EXPECT_TRUE(QMetaObject::invokeMethod(console.get(), "sqlRun"));
        return view->property("plainText").toString().mid(before.size());
    }

    std::optional<veldry::test::Sandbox> sandbox;
    std::optional<veldry::test::SshSandbox> ssh;
    std::unique_ptr<veldry::test::ScratchHome> home;
    std::unique_ptr<SQLConsoleController> console;
};

} // namespace

TEST_F(SshConsole, ScriptsRunThroughTheTunnelWhichIsRemadeWhenDropped)
{
    const QString out = run("select concat('port ', @@port) as p, current_user() as u");
    EXPECT_TRUE(out.contains("port " + sandbox->port)) << out.toStdString();
    EXPECT_TRUE(out.contains("root@localhost")) << out.toStdString();
    const QList<qint64> first = SshTunnels::instance().processIds();
    ASSERT_EQ(first.size(), 1);

    ::kill(pid_t(first.first()), SIGKILL);
    QTest::qWait(200);
    const QString again = run("select 'after the drop' as x");
    EXPECT_TRUE(again.contains("after the drop")) << again.toStdString();
    ASSERT_EQ(SshTunnels::instance().processIds().size(), 1);
    EXPECT_NE(SshTunnels::instance().processIds().first(), first.first());
}

TEST_F(SshConsole, ATunnelThatCannotBeMadeIsTheRunsConnectionFailure)
{
    const QString stranger = home->path() + "/stranger";
    ASSERT_EQ(QProcess::execute("/usr/bin/ssh-keygen",
                                {"-q", "-t", "ed25519", "-N", "", "-f", stranger}),
              0);
    SshTunnels::instance().setConfigFile(ssh->writeConfig(home->path() + "/ssh", true, stranger));
    const QString out = run("select 'never' as x");
    EXPECT_TRUE(out.contains("ERROR: Couldn't connect to engine!")) << out.toStdString();
    EXPECT_TRUE(out.contains("SSH: ")) << out.toStdString();
    EXPECT_TRUE(out.contains("Permission denied")) << out.toStdString();
    EXPECT_FALSE(out.contains("never")) << out.toStdString();
}

TEST_F(SshConsole, AnUnknownHostKeyIsAskedAboutAfterTheRun)
{
    SshTunnels::instance().setConfigFile(ssh->writeConfig(home->path() + "/ssh", false));
    const QString out = run("select 'first' as x");
    EXPECT_TRUE(out.contains("host key of " + ssh->destination())) << out.toStdString();
    auto *question = console->findChild<QMessageBox *>("sshHostKeyQuestion");
    ASSERT_TRUE(question);
    EXPECT_TRUE(question->text().contains("SHA256:"));
    QTest::mouseClick(question->findChild<QPushButton *>("sshHostKeyAdd"), Qt::LeftButton);
    const QString again = run("select 'second' as x");
    EXPECT_TRUE(again.contains("second")) << again.toStdString();
}
