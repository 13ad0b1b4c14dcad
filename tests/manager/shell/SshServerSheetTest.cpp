// "Test Connection" of the add sheet for a server reached through the sandbox OpenSSH server: it
// says it went through SSH, or gives the ssh client's own reason.

#include "ShellTestTools.h"

#include "db/SshTunnels.h"
#include "keyring/CredentialStore.h"
#include "prefs/PreferencesStore.h"
#include "shell/AdminController.h"
#include "shell/ManagerContext.h"
#include "support/Sandbox.h"
#include "support/SshSandbox.h"
#include "ui/WindowPlacement.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace veldry::manager;
using veldry::manager::db::SshTunnels;

namespace {

// Runs a started controller with its preferences window open. SSH tunnels belong to a process-wide
// object, so this fixture must also clean those up.
class SshServerSheetTest : public ::testing::Test
{
protected:
    veldry::test::ScratchHome home;
    AdminController *admin = nullptr;

    void SetUp() override
    {
        veldry::prefs::PreferencesStore::resetShared();
        veldry::ui::WindowPlacement::reset();
        ManagerContext::setCredentials(std::make_unique<veldry::keyring::MemoryCredentialStore>());
        QApplication::setQuitOnLastWindowClosed(false);
        veldry::shelltest::registerFakeTools();
        admin = new AdminController(qApp);
        admin->start();
        // Startup completes from the event loop; a timeout here keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitFor([&] { return admin->hasStarted(); }, 5000));
        ASSERT_TRUE(QMetaObject::invokeMethod(admin, "menuPreferences"));
    }
    void TearDown() override
    {
        delete admin;
        veldry::shelltest::FakeTool::deleteAll();
        // The controller goes first, then the tunnels it may have opened. The config path is
        // cleared too, since the test's temporary folder is already deleted by now and a later
        // test must not be pointed at it.
        SshTunnels::instance().endAll();
        SshTunnels::instance().setConfigFile({});
        veldry::prefs::PreferencesStore::resetShared();
    }
    QLineEdit *field(QWidget *sheet, const char *name) const
    {
        auto *f = sheet->findChild<QLineEdit *>(QLatin1String(name));
        EXPECT_TRUE(f) << name;
        return f;
    }
    // Gives an empty string for a hidden or missing label, so the callers' startsWith() checks
    // fail instead of reading outdated text.
    QString label(QWidget *sheet, const char *name) const
    {
        auto *l = sheet->findChild<QLabel *>(QLatin1String(name));
        return l && l->isVisible() ? l->text() : QString();
    }
};

} // namespace

TEST_F(SshServerSheetTest, TestConnectionSaysThroughSshOrGivesSshsReason)
{
    SANDBOX_OR_SKIP(sb);
    SSH_SANDBOX_OR_SKIP(ssh);
    QTemporaryDir dir;
    // Has to be set before the first connection attempt, and dir has to outlive the attempts that
    // use the file.
    SshTunnels::instance().setConfigFile(ssh.writeConfig(dir.path(), true));
    QDialog *sheet = admin->addServerWindow();
    ASSERT_TRUE(QMetaObject::invokeMethod(admin, "serverAdd"));
    field(sheet, "addServerHost")->setText(sb.host);
    field(sheet, "addServerUser")->setText("root");
    field(sheet, "addServerPassword")->setText(sb.password);
    field(sheet, "addServerDisplayName")->setText("Behind SSH");
    field(sheet, "addServerPort")->setText(sb.port);
    field(sheet, "addServerSsh")->setText(ssh.destination());
    ASSERT_TRUE(QMetaObject::invokeMethod(admin, "addServerTest"));
    // The slot was called directly and has finished its attempt, so the result can be read without
    // waiting.
    const QString connected = label(sheet, "addServerTestResult");
    EXPECT_TRUE(connected.startsWith("Connected to ")) << qPrintable(connected);
    EXPECT_TRUE(connected.contains("through SSH " + ssh.destination())) << qPrintable(connected);

    // A key the SSH server does not take: the ssh client's own words, beside the fixed text.
    SshTunnels::instance().endAll();
    // The first tunnel was ended above, because reusing it would connect without ever offering the
    // new key.
    const QString stranger = dir.filePath("stranger");
    // A new key that the sandbox was never told about. The empty -N gives it no passphrase, so
    // nothing prompts; execute() returns the exit code, 0 on success.
    ASSERT_EQ(QProcess::execute("/usr/bin/ssh-keygen",
                                {"-q", "-t", "ed25519", "-N", "", "-f", stranger}),
              0);
    // Rewrites the config in the same folder, now naming the unknown key. The sheet's fields stay
    // as they are, so the key alone turns success into failure.
    SshTunnels::instance().setConfigFile(ssh.writeConfig(dir.path(), true, stranger));
    ASSERT_TRUE(QMetaObject::invokeMethod(admin, "addServerTest"));
    const QString reason = label(sheet, "statusReason");
    // The prefix tells a failure of the SSH hop from one reported by the database server.
    EXPECT_TRUE(reason.startsWith("SSH: ")) << qPrintable(reason);
    EXPECT_TRUE(reason.contains("Permission denied")) << qPrintable(reason);
    ASSERT_TRUE(QMetaObject::invokeMethod(admin, "addServerCancel"));
}
