// The server control pane against the sandbox server, reached as the pane does it: the client
// library's default host and socket (MYSQL_UNIX_PORT). The helper runs unprivileged; the
// hostconfig file and the start-up command are pointed at the test's own through the store.
#include "AssistantTestSupport.h"

#include "assistant/AssistantClasses.h"
#include "assistant/control/AKStartPaneController.h"
#include "assistant/control/AdminAccount.h"
#include "assistant/control/ServerControl.h"
#include "assistant/engine/SystemTools.h"
#include "assistant/framework/AKMainController.h"
#include "keyring/CredentialStore.h"
#include "prefs/PreferencesStore.h"
#include "prefs/SystemPaths.h"
#include "support/Sandbox.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

namespace SystemPath = veldry::prefs::SystemPath;

namespace {

constexpr auto kAliveInfo = "Click Stop to turn off MySQL and prevent other users from Accessing "
                            "the database system.";
constexpr auto kNotAliveInfo = "Click Start to turn on MySQL and allow users to Access the database "
                               "system.";

class ServerControlPaneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        veldry::prefs::PreferencesStore::resetShared();
        veldry::test::useUnprivilegedHelper();
        veldry::assistant::registerSetupClasses();
        veldry::assistant::registerServerControlClasses();
        ASSERT_TRUE(m_dir.isValid());
        m_hostconfig = m_dir.filePath(QStringLiteral("hostconfig"));
        setPath(SystemPath::Hostconfig, m_hostconfig);
        setPath(SystemPath::TempDir, m_dir.path());
        setPath(SystemPath::Cp, QStringLiteral("/bin/cp"));
        m_credentials = std::make_shared<veldry::keyring::MemoryCredentialStore>();
        AdminAccount::setDefaultCredentialStore(m_credentials);
        const auto sb = veldry::test::Sandbox::fromEnvironment();
        if (!sb)
            GTEST_SKIP() << "no sandbox server (run through scripts/test.sh)";
        m_credentials->write(QLatin1String(AdminAccount::kPasswordAccount), sb->password);
    }
    void TearDown() override
    {
        m_controller.reset();
        AdminAccount::setDefaultCredentialStore(nullptr);
        veldry::auth::AuthorizationBackend::setInstance(nullptr);
        veldry::prefs::PreferencesStore::resetShared();
    }

    void setPath(const char *key, const QString &value)
    {
        SystemTools::programStore().setText(QLatin1String(key), value);
    }
    void writeHostconfig(const QByteArray &contents)
    {
        QFile f(m_hostconfig);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(contents);
    }
    QByteArray hostconfig() const
    {
        QFile f(m_hostconfig);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    AKStartPaneController *make()
    {
        m_controller = std::make_unique<AKMainController>();
        m_controller->awakeFromNib(veldry::test::description(
            {veldry::test::paneEntry("AKStartPaneController", "ServerControlPane", "Server Control")},
            QStringLiteral("HollinProcessEngine")));
        m_pane = qobject_cast<AKStartPaneController *>(m_controller->paneControllerAtIndex(0));
        return m_pane;
    }
    template<typename T>
    T *find(const char *name) const
    {
        return m_controller->window()->findChild<T *>(QLatin1String(name));
    }
    QString text(const char *name) const { return find<QLabel>(name)->text(); }
    QPushButton *startButton() const { return find<QPushButton>("startMySQLButton"); }
    QComboBox *selector() const { return find<QComboBox>("environmentStartupSelector"); }
    bool enabled(const char *name) const { return find<QWidget>(name)->isEnabled(); }

    void clickLock(bool open)
    {
        find<QAbstractButton>("authButton")->setChecked(open); // the click toggles first
        QMetaObject::invokeMethod(m_pane, "authButtonClicked");
    }
    std::string call(const char *slot)
    {
        testing::internal::CaptureStdout();
        QMetaObject::invokeMethod(m_pane, slot);
        return testing::internal::GetCapturedStdout();
    }
    void choose(const char *item)
    {
        selector()->setCurrentIndex(selector()->findText(QLatin1String(item)));
        call("environmentStartupSelectorChanged");
    }
    void expectAlive(bool alive)
    {
        EXPECT_EQ(startButton()->text(), alive ? QStringLiteral("Stop") : QStringLiteral("Start"));
        EXPECT_EQ(text("startMySQLText"), alive ? QStringLiteral("MySQL DB Server is alive")
                                                : QStringLiteral("MySQL DB Server is not alive"));
        EXPECT_EQ(text("startMySQLInfo"), QLatin1String(alive ? kAliveInfo : kNotAliveInfo));
    }

    veldry::test::ScratchHome m_home;
    QTemporaryDir m_dir;
    QString m_hostconfig;
    std::shared_ptr<veldry::keyring::MemoryCredentialStore> m_credentials;
    std::unique_ptr<AKMainController> m_controller;
    AKStartPaneController *m_pane = nullptr;
};

TEST_F(ServerControlPaneTest, SetUpShowsTheRunningServerAndTheBootSettingLocked)
{
    writeHostconfig("HOSTNAME=-AUTOMATIC-\nMYSQLDBSERVER=-NO-\nMYSQLDBSERVER=-YES-\n");
    ASSERT_NE(make(), nullptr);
    EXPECT_STREQ(m_pane->metaObject()->className(), "AKStartPaneController");
    expectAlive(true);
    EXPECT_EQ(selector()->currentText(), QStringLiteral("ON"));
    EXPECT_EQ(text("authText"), QStringLiteral("Click on the Lock to make changes"));
    EXPECT_FALSE(find<QAbstractButton>("authButton")->isChecked());
    for (const char *name : {"environmentStartupSelector", "refreshButton", "reloadButton",
                             "startMySQLButton"})
        EXPECT_FALSE(enabled(name)) << name;
    EXPECT_EQ(find<QLineEdit>("adminUser")->text(), QStringLiteral("root"));
}

TEST_F(ServerControlPaneTest, ABootSettingIsReadWholeLinesLastOneWins)
{
    const struct
    {
        QByteArray contents;
        const char *shown;
    } cases[] = {{"A=1\n", "NONE"}, {"MYSQLDBSERVER=-YES-\nMYSQLDBSERVER=-NO-", "OFF"}};
    for (const auto &c : cases) {
        writeHostconfig(c.contents);
        make();
        EXPECT_EQ(selector()->currentText(), QLatin1String(c.shown));
    }
}

TEST_F(ServerControlPaneTest, UnlockingEnablesAllButStopAndLockingEndsTheHelper)
{
    writeHostconfig("");
    make();
    clickLock(true);
    EXPECT_EQ(text("authText"), QStringLiteral("Click on the Lock to prevent changes"));
    EXPECT_TRUE(find<QAbstractButton>("authButton")->isChecked());
    for (const char *name : {"environmentStartupSelector", "refreshButton", "reloadButton"})
        EXPECT_TRUE(enabled(name)) << name;
    EXPECT_FALSE(enabled("startMySQLButton")) << "Stop stays disabled";
    const qint64 first = m_pane->authorization()->helperPid();
    EXPECT_GT(first, 0);

    clickLock(false);
    EXPECT_EQ(text("authText"), QStringLiteral("Click on the Lock to make changes"));
    EXPECT_FALSE(enabled("refreshButton"));
    EXPECT_FALSE(m_pane->authorization()->hasRight());
    EXPECT_NE(::kill(pid_t(first), 0), 0) << "the helper has ended";

    clickLock(true); // asks again: a new helper
    EXPECT_NE(m_pane->authorization()->helperPid(), first);
    EXPECT_TRUE(enabled("reloadButton"));
}

TEST_F(ServerControlPaneTest, ARefusedUnlockLeavesThePaneLocked)
{
    make();
    veldry::test::useRefusingBackend();
    clickLock(true);
    EXPECT_FALSE(find<QAbstractButton>("authButton")->isChecked());
    EXPECT_EQ(text("authText"), QStringLiteral("Click on the Lock to make changes"));
    for (const char *name : {"environmentStartupSelector", "refreshButton", "reloadButton",
                             "startMySQLButton"})
        EXPECT_FALSE(enabled(name)) << name;
}

TEST_F(ServerControlPaneTest, RefreshAndReloadReportOnStandardOutput)
{
    make();
    EXPECT_EQ(call("controlRefresh"), "Refresh done.\n");
    EXPECT_EQ(call("controlReload"), "Reload done.\n");

    // A login the server refuses: the server is shown alive, but the commands cannot run.
    m_pane->adminAccount().setPassword(QStringLiteral("wrong password"));
    EXPECT_EQ(call("controlRefresh"), "Server not active\n");
    EXPECT_EQ(call("controlReload"), "Server not active\n");
    EXPECT_TRUE(ServerControl::isAlive({"root", "wrong password"}));
    EXPECT_TRUE(ServerControl::isAlive({"nobody-here", ""}));

    // An account the server accepts but that may not reload: the server's own text.
    m_pane->adminAccount().setUser(QStringLiteral("nopass"));
    m_pane->adminAccount().setPassword(QString());
    const std::string refresh = call("controlRefresh");
    EXPECT_EQ(refresh.rfind("refresh failed; error: '", 0), 0u) << refresh;
    EXPECT_NE(refresh.find("RELOAD"), std::string::npos) << refresh;
    EXPECT_EQ(refresh.back(), '\'') << "no line end, and no \"done\" after a failure";
    const std::string reload = call("controlReload");
    EXPECT_EQ(reload.rfind("reload failed; error: '", 0), 0u) << reload;
}

TEST_F(ServerControlPaneTest, ARefusedLoginStillShowsTheServerAlive)
{
    m_credentials->write(QLatin1String(AdminAccount::kPasswordAccount), QStringLiteral("wrong"));
    make();
    expectAlive(true);
    EXPECT_FALSE(enabled("startMySQLButton"));
}

TEST_F(ServerControlPaneTest, TheBootPopUpWritesTheSettingLine)
{
    writeHostconfig("HOSTNAME=-AUTOMATIC-\n");
    make();
    clickLock(true);
    const struct
    {
        const char *item;
        QByteArray line;
    } choices[] = {{"ON", "MYSQLDBSERVER=-YES-\n"},
                   {"NONE", "MYSQLDBSERVER=-NO-\n"},
                   {"OFF", "MYSQLDBSERVER=-NO-\n"}};
    for (const auto &c : choices) {
        choose(c.item);
        EXPECT_EQ(hostconfig(), "HOSTNAME=-AUTOMATIC-\n" + c.line) << c.item;
        EXPECT_EQ(selector()->currentText(), QLatin1String(c.item));
    }
}

TEST_F(ServerControlPaneTest, AFailedWriteShowsTheStateActuallyRead)
{
    make(); // no hostconfig file: no setting, and the server check still runs
    EXPECT_EQ(selector()->currentText(), QStringLiteral("NONE"));
    expectAlive(true);
    clickLock(true);
    choose("ON");
    EXPECT_EQ(selector()->currentText(), QStringLiteral("NONE"));
    EXPECT_FALSE(QFile::exists(m_hostconfig)) << "nothing creates the file";

    writeHostconfig("MYSQLDBSERVER=-NO-\n");
    setPath(SystemPath::Cp, QStringLiteral("/bin/false")); // the copy fails
    choose("ON");
    EXPECT_EQ(selector()->currentText(), QStringLiteral("OFF"));
    EXPECT_EQ(hostconfig(), QByteArray("MYSQLDBSERVER=-NO-\n"));
}

TEST_F(ServerControlPaneTest, TheAdministrativeAccountIsKeptInTheStores)
{
    SANDBOX_OR_SKIP(sb);
    make();
    auto *user = find<QLineEdit>("adminUser");
    auto *password = find<QLineEdit>("adminPassword");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(password->text(), sb.password);
    user->setText(QStringLiteral("admin"));
    QMetaObject::invokeMethod(m_pane, "adminUserChanged");
    password->setText(QStringLiteral("n3w"));
    QMetaObject::invokeMethod(m_pane, "adminPasswordChanged");
    EXPECT_EQ(SystemTools::programStore().text(QLatin1String(AdminAccount::kUserKey)),
              QStringLiteral("admin"));
    EXPECT_EQ(m_credentials->items().value(QLatin1String(AdminAccount::kPasswordAccount)),
              QStringLiteral("n3w"));
    // Never in the preferences file.
    QFile prefs(SystemTools::programStore().filePath());
    ASSERT_TRUE(prefs.open(QIODevice::ReadOnly));
    EXPECT_FALSE(prefs.readAll().contains("n3w"));
}

// Stops the sandbox server and starts it again; the test executable runs alone.
class ServerStopStartTest : public ServerControlPaneTest
{
protected:
    void TearDown() override
    {
        // Whatever happened, the server must answer again for the tests after this one.
        const auto sb = veldry::test::Sandbox::fromEnvironment();
        if (sb && !waitForServer(true, 2000))
            QProcess::execute(qEnvironmentVariable("VELDRY_SANDBOX_START"), {});
        ServerControlPaneTest::TearDown();
    }
    bool waitForServer(bool alive, int ms)
    {
        const ServerControl::Admin root{"root", qgetenv("VELDRY_SANDBOX_PASSWORD")};
        QDeadlineTimer deadline(ms);
        while (ServerControl::isAlive(root) != alive) {
            if (deadline.hasExpired())
                return false;
            QTest::qWait(100);
        }
        return true;
    }
};

TEST_F(ServerStopStartTest, StopShowsNotAliveAndStartChecksWhatTheServerSays)
{
    writeHostconfig("MYSQLDBSERVER=-NO-\n");
    make();
    clickLock(true);
    expectAlive(true);

    // Stop: reachable only through its slot, since the button is disabled while it says "Stop".
    EXPECT_EQ(call("startMySQLClicked"), "Shutdown sent.shutdown processed.\n");
    expectAlive(false);
    ASSERT_TRUE(waitForServer(false, 20000));
    EXPECT_EQ(call("controlRefresh"), "Server not active\n");
    EXPECT_EQ(call("controlReload"), "Server not active\n");

    // A start-up command that starts nothing: the pane says what it finds, and Start stays usable.
    setPath(SystemPath::StartupScript, QStringLiteral("/bin/true"));
    m_pane->setStartWaitMilliseconds(1000);
    call("startMySQLClicked");
    expectAlive(false);
    EXPECT_TRUE(startButton()->isEnabled());
    EXPECT_EQ(selector()->currentText(), QStringLiteral("ON"));
    EXPECT_EQ(hostconfig(), QByteArray("MYSQLDBSERVER=-YES-\n"));

    // The real start-up command: the server answers, and the button (now "Stop") is disabled.
    setPath(SystemPath::StartupScript, qEnvironmentVariable("VELDRY_SANDBOX_START"));
    m_pane->setStartWaitMilliseconds(15000);
    call("startMySQLClicked");
    expectAlive(true);
    EXPECT_FALSE(startButton()->isEnabled());
    EXPECT_TRUE(waitForServer(true, 1000));

    // The next set-up reads the running server.
    make();
    expectAlive(true);
}

TEST_F(ServerStopStartTest, StopWithAConnectionTheServerRefusesReportsIt)
{
    m_credentials->write(QLatin1String(AdminAccount::kPasswordAccount), QStringLiteral("wrong"));
    make();
    expectAlive(true); // it answered, so it runs
    EXPECT_EQ(call("startMySQLClicked"), "Error connecting\n");
    expectAlive(true);
    EXPECT_TRUE(waitForServer(true, 100));
}

} // namespace
