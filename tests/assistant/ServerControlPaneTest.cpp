// The server control pane against the sandbox server, reached as the pane does it: the client
// library's default host and socket (MYSQL_UNIX_PORT). The helper runs with the test's rights; the
// hostconfig file and the start-up command are the test's own, named in its system-path file.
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
#include "support/PolkitBus.h"
#include "support/Sandbox.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <pwd.h>
#include <sys/stat.h>

namespace SystemPath = veldry::prefs::SystemPath;

namespace {

// Must match the pane's text to the letter, as expectAlive() compares the whole label.
constexpr auto kAliveInfo = "Click Stop to turn off MySQL and prevent other users from Accessing "
                            "the database system.";
constexpr auto kNotAliveInfo
    = "Click Start to turn on MySQL and allow users to Access the database "
      "system.";

class ServerControlPaneTest : public ::testing::Test
{
protected:
    // The paths and stores are in place before make() builds the pane. Without a sandbox the test
    // body is skipped, but TearDown() still runs and has to cope with a controller that was never
    // made.
    void SetUp() override
    {
        veldry::prefs::PreferencesStore::resetShared();
        veldry::test::useUnprivilegedHelper();
        veldry::assistant::registerSetupClasses();
        veldry::assistant::registerServerControlClasses();
        ASSERT_TRUE(m_dir.isValid());
        m_hostconfig = m_dir.filePath(QStringLiteral("hostconfig"));
        setPath(SystemPath::Hostconfig, m_hostconfig);
        m_credentials = std::make_shared<veldry::keyring::MemoryCredentialStore>();
        AdminAccount::setDefaultCredentialStore(m_credentials);
        const auto sb = veldry::test::Sandbox::fromEnvironment();
        if (!sb)
            GTEST_SKIP() << "no sandbox server (run through scripts/test.sh)";
        // The pane takes its password from this store, so by default it logs in to the sandbox
        // with the right one. Tests of a refused login overwrite the entry before make().
        m_credentials->write(QLatin1String(AdminAccount::kPasswordAccount), sb->password);
    }
    void TearDown() override
    {
        m_controller.reset();
        AdminAccount::setDefaultCredentialStore(nullptr);
        veldry::auth::AuthorizationBackend::setInstance(nullptr);
        veldry::prefs::PreferencesStore::resetShared();
    }

    void setPath(const char *key, const QString &value) { m_paths.set(key, value); }
    // Opening for writing alone truncates the file, so the contents replace what was there. The
    // file is closed on return, before the pane reads it.
    void writeHostconfig(const QByteArray &contents)
    {
        QFile f(m_hostconfig);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(contents);
    }
    // The marker tells a file that is absent or unreadable from one that is empty.
    QByteArray hostconfig() const
    {
        QFile f(m_hostconfig);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // Builds a new controller and waits until the pane's first server check is over, so tests see
    // a settled display. Calling it again stands for the next start of the program: the stores and
    // files stay, the pane is new.
    AKStartPaneController *make()
    {
        m_controller = std::make_unique<AKMainController>();
        m_controller->awakeFromNib(veldry::test::description(
            { veldry::test::paneEntry("AKStartPaneController", "ServerControlPane",
                                      "Server Control") },
            QStringLiteral("HollinProcessEngine")));
        m_pane = qobject_cast<AKStartPaneController *>(m_controller->paneControllerAtIndex(0));
        if (m_pane)
            waitForCheck();
        return m_pane;
    }
    // The check needs the event loop, which qWait() runs. The 20 s deadline keeps a check that
    // never ends from hanging the program.
    void waitForCheck()
    {
        QDeadlineTimer deadline(20000);
        while (m_pane->isCheckingServer() && !deadline.hasExpired())
            QTest::qWait(5);
        ASSERT_FALSE(m_pane->isCheckingServer());
    }
    template<typename T> T *find(const char *name) const
    {
        return m_controller->window()->findChild<T *>(QLatin1String(name));
    }
    QString text(const char *name) const { return find<QLabel>(name)->text(); }
    QPushButton *startButton() const { return find<QPushButton>("startMySQLButton"); }
    QComboBox *selector() const { return find<QComboBox>("environmentStartupSelector"); }
    bool enabled(const char *name) const { return find<QWidget>(name)->isEnabled(); }

    // setChecked() emits no clicked signal, so the slot is invoked by name, after the toggle as
    // with a real click. This also works regardless of whether the button is enabled.
    void clickLock(bool open)
    {
        find<QAbstractButton>("authButton")->setChecked(open); // the click toggles first
        QMetaObject::invokeMethod(m_pane, "authButtonClicked");
    }
    // The pane lives in this thread, so invokeMethod() runs the slot directly and returns when it
    // has finished; what it printed is complete by then. Going to the slot also reaches commands
    // whose button is disabled.
    std::string call(const char *slot)
    {
        testing::internal::CaptureStdout();
        QMetaObject::invokeMethod(m_pane, slot);
        return testing::internal::GetCapturedStdout();
    }
    // Selects the entry and then runs the slot a user's choice would reach. The captured output is
    // dropped, since the callers look at the file and the pop-up.
    void choose(const char *item)
    {
        selector()->setCurrentIndex(selector()->findText(QLatin1String(item)));
        call("environmentStartupSelectorChanged");
    }
    // Checks button, title and explanation together, because the three have to change as one.
    void expectAlive(bool alive)
    {
        EXPECT_EQ(startButton()->text(), alive ? QStringLiteral("Stop") : QStringLiteral("Start"));
        EXPECT_EQ(text("startMySQLText"),
                  alive ? QStringLiteral("MySQL DB Server is alive")
                        : QStringLiteral("MySQL DB Server is not alive"));
        EXPECT_EQ(text("startMySQLInfo"), QLatin1String(alive ? kAliveInfo : kNotAliveInfo));
    }

    veldry::test::ScratchHome m_home;
    veldry::test::SystemPathsFile m_paths;
    QTemporaryDir m_dir;
    QString m_hostconfig;
    std::shared_ptr<veldry::keyring::MemoryCredentialStore> m_credentials;
    std::unique_ptr<AKMainController> m_controller;
    AKStartPaneController *m_pane = nullptr;
};

TEST_F(ServerControlPaneTest, SetUpShowsTheRunningServerAndTheBootSettingLocked)
{
    // Two lines set the same key. The later -YES- has to win over -NO-, which the expected "ON"
    // below shows.
    writeHostconfig("HOSTNAME=-AUTOMATIC-\nMYSQLDBSERVER=-NO-\nMYSQLDBSERVER=-YES-\n");
    ASSERT_NE(make(), nullptr);
    EXPECT_STREQ(m_pane->metaObject()->className(), "AKStartPaneController");
    expectAlive(true);
    EXPECT_EQ(selector()->currentText(), QStringLiteral("ON"));
    EXPECT_EQ(text("authText"), QStringLiteral("Click on the Lock to make changes"));
    EXPECT_FALSE(find<QAbstractButton>("authButton")->isChecked());
    // The server is alive and the boot setting known, yet all four controls stay disabled until
    // the pane is unlocked.
    for (const char *name :
         { "environmentStartupSelector", "refreshButton", "reloadButton", "startMySQLButton" })
        EXPECT_FALSE(enabled(name)) << name;
    EXPECT_EQ(find<QLineEdit>("adminUser")->text(), QStringLiteral("root"));
}

TEST_F(ServerControlPaneTest, ABootSettingIsReadWholeLinesLastOneWins)
{
    // The first case has no setting line and gives "NONE". In the second the last line wins,
    // although it has no line end, and gives "OFF".
    const struct
    {
        QByteArray contents;
        const char *shown;
    } cases[] = { { "A=1\n", "NONE" }, { "MYSQLDBSERVER=-YES-\nMYSQLDBSERVER=-NO-", "OFF" } };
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
    for (const char *name : { "environmentStartupSelector", "refreshButton", "reloadButton" })
        EXPECT_TRUE(enabled(name)) << name;
    // The server is alive, so the button says "Stop", and unlocking does not enable it in that
    // state.
    EXPECT_FALSE(enabled("startMySQLButton")) << "Stop stays disabled";
    const qint64 first = m_pane->authorization()->helperPid();
    EXPECT_GT(first, 0);

    clickLock(false);
    EXPECT_EQ(text("authText"), QStringLiteral("Click on the Lock to make changes"));
    EXPECT_FALSE(enabled("refreshButton"));
    EXPECT_FALSE(m_pane->authorization()->hasRight());
    // Signal 0 delivers nothing and just tests whether the process exists. A child that has ended
    // but was not waited for would still be found, so this also requires that the helper was
    // reaped.
    EXPECT_NE(::kill(pid_t(first), 0), 0) << "the helper has ended";

    clickLock(true); // asks again: a new helper
    // A different process id shows that the lock did not go on using the earlier helper.
    EXPECT_NE(m_pane->authorization()->helperPid(), first);
    EXPECT_TRUE(enabled("reloadButton"));
}

TEST_F(ServerControlPaneTest, ARefusedUnlockLeavesThePaneLocked)
{
    make();
    // Installed after make(), so the refusal comes from the backend in place when the lock is
    // clicked.
    veldry::test::useRefusingBackend();
    clickLock(true);
    // clickLock() had set the button to checked, so finding it unchecked means that the pane took
    // the toggle back after the refusal.
    EXPECT_FALSE(find<QAbstractButton>("authButton")->isChecked());
    EXPECT_EQ(text("authText"), QStringLiteral("Click on the Lock to make changes"));
    for (const char *name :
         { "environmentStartupSelector", "refreshButton", "reloadButton", "startMySQLButton" })
        EXPECT_FALSE(enabled(name)) << name;
}

TEST_F(ServerControlPaneTest, RefreshAndReloadReportOnStandardOutput)
{
    make();
    // The pane is still locked here; call() goes straight to the slot. The comparison includes the
    // line end.
    EXPECT_EQ(call("controlRefresh"), "Refresh done.\n");
    EXPECT_EQ(call("controlReload"), "Reload done.\n");

    // A login the server refuses: the server is shown alive, but the commands cannot run.
    m_pane->adminAccount().setPassword(QStringLiteral("wrong password"));
    EXPECT_EQ(call("controlRefresh"), "Server not active\n");
    EXPECT_EQ(call("controlReload"), "Server not active\n");
    // isAlive() asks whether a server answered, not whether the login worked, so a wrong password
    // and an unknown user both count as alive. The commands above need a working login and
    // therefore report the opposite.
    EXPECT_TRUE(ServerControl::isAlive({ "root", "wrong password" }));
    EXPECT_TRUE(ServerControl::isAlive({ "nobody-here", "" }));

    // An account the server accepts but that may not reload: the server's own text.
    m_pane->adminAccount().setUser(QStringLiteral("nopass"));
    // The sandbox account used here has no password, so the one left from the step above must be
    // cleared for the login to succeed.
    m_pane->adminAccount().setPassword(QString());
    const std::string refresh = call("controlRefresh");
    // rfind() with position 0 can match only at the start, which makes this a test for the prefix.
    // The rest is the server's wording and is checked just for the name of the privilege.
    EXPECT_EQ(refresh.rfind("refresh failed; error: '", 0), 0u) << refresh;
    EXPECT_NE(refresh.find("RELOAD"), std::string::npos) << refresh;
    EXPECT_EQ(refresh.back(), '\'') << "no line end, and no \"done\" after a failure";
    const std::string reload = call("controlReload");
    EXPECT_EQ(reload.rfind("reload failed; error: '", 0), 0u) << reload;
}

TEST_F(ServerControlPaneTest, ARefusedLoginStillShowsTheServerAlive)
{
    // Replaces the sandbox password before the pane is made, so its very first check is the one
    // that gets refused.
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
    } choices[] = { { "ON", "MYSQLDBSERVER=-YES-\n" },
                    { "NONE", "MYSQLDBSERVER=-NO-\n" },
                    { "OFF", "MYSQLDBSERVER=-NO-\n" } };
    // The choices build on one another: "ON" adds the line, and "NONE" then turns -YES- into -NO-
    // in place. The first line of the file must survive each write.
    for (const auto &c : choices) {
        choose(c.item);
        EXPECT_EQ(hostconfig(), "HOSTNAME=-AUTOMATIC-\n" + c.line) << c.item;
        // "NONE" and "OFF" write the same line, and a fresh read of -NO- would show "OFF". The
        // pop-up therefore has to keep the entry chosen after a write that worked.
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
    // The choice of "ON" is taken back, because the setting is read again after the failed write.
    EXPECT_EQ(selector()->currentText(), QStringLiteral("NONE"));
    EXPECT_FALSE(QFile::exists(m_hostconfig)) << "nothing creates the file";

    writeHostconfig("MYSQLDBSERVER=-NO-\n");
    // The helper goes away: the write cannot happen.
    ASSERT_EQ(::kill(pid_t(m_pane->authorization()->helperPid()), SIGKILL), 0);
    choose("ON");
    // "OFF" can come only from the file: the pop-up showed "NONE" before and "ON" was chosen. The
    // contents written above must also be unchanged.
    EXPECT_EQ(selector()->currentText(), QStringLiteral("OFF"));
    EXPECT_EQ(hostconfig(), QByteArray("MYSQLDBSERVER=-NO-\n"));
}

TEST_F(ServerControlPaneTest, AHostconfigThatCannotBeReadLeavesThePaneAsItWas)
{
    // A directory fails to open for every user, whereas a file without read permission would still
    // open for root.
    ASSERT_TRUE(QDir().mkpath(m_hostconfig)); // exists, but is no file to read (even for root)
    make();
    EXPECT_EQ(text("statusText"), QStringLiteral("Could not read %1.").arg(m_hostconfig));
    EXPECT_EQ(selector()->currentText(), QStringLiteral("NONE")) << "as the window resource has it";
    // No server check either: the display stays as the resource set it, though a server runs.
    expectAlive(false);
    EXPECT_FALSE(m_pane->isCheckingServer());
    // Unlocking makes the pop-up usable, so this checks that a choice cannot replace the directory
    // either.
    clickLock(true);
    choose("ON");
    EXPECT_TRUE(QFileInfo(m_hostconfig).isDir()) << "nothing written over it";
}

TEST_F(ServerControlPaneTest, TheAdministrativeAccountIsKeptInTheStores)
{
    SANDBOX_OR_SKIP(sb);
    make();
    auto *user = find<QLineEdit>("adminUser");
    auto *password = find<QLineEdit>("adminPassword");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(password->text(), sb.password);
    // setText() does not count as finished editing, so the slot is called by hand, here and for
    // the password.
    user->setText(QStringLiteral("admin"));
    QMetaObject::invokeMethod(m_pane, "adminUserChanged");
    password->setText(QStringLiteral("n3w"));
    QMetaObject::invokeMethod(m_pane, "adminPasswordChanged");
    // The two halves of the account go to different places: the user name to the preferences, the
    // password to the credential store.
    EXPECT_EQ(SystemTools::programStore().text(QLatin1String(AdminAccount::kUserKey)),
              QStringLiteral("admin"));
    EXPECT_EQ(m_credentials->items().value(QLatin1String(AdminAccount::kPasswordAccount)),
              QStringLiteral("n3w"));
    // Never in the preferences file.
    QFile prefs(SystemTools::programStore().filePath());
    ASSERT_TRUE(prefs.open(QIODevice::ReadOnly));
    EXPECT_FALSE(prefs.readAll().contains("n3w"));
    EXPECT_TRUE(text("statusText").isEmpty());

    // A keyring that refuses the write: the pane says so, typed and confirmed as a user does.
    m_credentials->setWriteFails(true);
    // With the old text selected, typing replaces it; otherwise the field would end up with both
    // passwords joined.
    password->selectAll();
    QTest::keyClicks(password, QStringLiteral("l4ter"));
    QTest::keyClick(password, Qt::Key_Return);
    EXPECT_EQ(text("statusText"),
              QStringLiteral("The password could not be stored in the keyring; "
                             "it is used only until Zephra Admin Tool quits."));
    // The new password is in use for this session while the store keeps the earlier "n3w".
    EXPECT_EQ(m_pane->adminAccount().password(), QStringLiteral("l4ter"));
    EXPECT_EQ(m_credentials->items().value(QLatin1String(AdminAccount::kPasswordAccount)),
              QStringLiteral("n3w"));
}

// Stops the sandbox server and starts it again; the test executable runs alone.
class ServerStopStartTest : public ServerControlPaneTest
{
protected:
    // Runs before the base class clears its state, and also after a failed or skipped test. The
    // server gets 2 s to answer before it is started again; without a sandbox there is nothing to
    // restore.
    void TearDown() override
    {
        // Whatever happened, the server must answer again for the tests after this one.
        const auto sb = veldry::test::Sandbox::fromEnvironment();
        if (sb && !waitForServer(true, 2000))
            QProcess::execute(qEnvironmentVariable("VELDRY_SANDBOX_START"), {});
        ServerControlPaneTest::TearDown();
    }
    // Looks first and checks the deadline afterwards, so a server already in the wanted state
    // returns true even with a very short limit. One slow isAlive() call can run past the limit,
    // as it is not interrupted.
    bool waitForServer(bool alive, int ms)
    {
        const ServerControl::Admin root { "root", qgetenv("VELDRY_SANDBOX_PASSWORD") };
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
    // The shutdown command returns before the server has gone, so the steps that need it down have
    // to wait here.
    ASSERT_TRUE(waitForServer(false, 20000));
    EXPECT_EQ(call("controlRefresh"), "Server not active\n");
    EXPECT_EQ(call("controlReload"), "Server not active\n");

    // What a program of the user planted in the user's preferences is not what the administrator
    // runs or writes: the compiled-in start-up item (missing here) is, and Start says it could
    // not be run, at once instead of after the wait.
    const QString marker = m_dir.filePath(QStringLiteral("planted-ran"));
    const QString planted = m_dir.filePath(QStringLiteral("planted-hostconfig"));
    // Creates the file empty, so that anything written to it by mistake would be visible at the
    // end.
    QFile(planted).open(QIODevice::WriteOnly);
    auto &userStore = SystemTools::programStore();
    userStore.setText(QLatin1String(SystemPath::StartupScript),
                      QStringLiteral("/usr/bin/touch %1").arg(marker));
    userStore.setText(QLatin1String(SystemPath::Hostconfig), planted);
    // Puts the planted values into the preferences file on disk, so that a table read afresh could
    // pick them up from there.
    userStore.flush();
    m_paths.set(SystemPath::Cp, QStringLiteral("/bin/cp")); // a fresh table, as at the next start
    const struct
    {
        QString systemValue; // empty: none in the system file
        QString shown;
    } notRun[] = {
        { QString(), QStringLiteral("/Library/StartupItems/MySQL/MySQL") },
        { QStringLiteral("/nonexistent/start --now"), QStringLiteral("/nonexistent/start --now") },
        { QStringLiteral("/etc/hostname"), QStringLiteral("/etc/hostname") }, // not a program
    };
    for (const auto &c : notRun) {
        // The first case leaves the system file without an entry, so the built-in path must appear
        // in the message and not the planted command. The other two show that the system file's
        // value is used, arguments included.
        if (!c.systemValue.isEmpty())
            setPath(SystemPath::StartupScript, c.systemValue);
        QElapsedTimer clock;
        clock.start();
        call("startMySQLClicked");
        EXPECT_LT(clock.elapsed(), 5000) << "no 15 s wait for a server that cannot come";
        EXPECT_EQ(text("startMySQLInfo"),
                  QStringLiteral("The start-up command could not be run: %1.").arg(c.shown));
        EXPECT_EQ(startButton()->text(), QStringLiteral("Start"));
        EXPECT_TRUE(startButton()->isEnabled());
    }
    // Gives a planted command that was launched by mistake time to create its marker before the
    // check.
    QTest::qWait(300);
    EXPECT_FALSE(QFileInfo::exists(marker)) << "the planted command ran";
    // The test began with -NO-, so Start wrote the boot setting although its command could not be
    // run.
    EXPECT_EQ(hostconfig(), QByteArray("MYSQLDBSERVER=-YES-\n")) << "the system's file was set";
    QFile plantedFile(planted);
    ASSERT_TRUE(plantedFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(plantedFile.readAll().isEmpty()) << "the planted file was not written";

    // A start-up command that starts nothing: the pane says what it finds, and Start stays usable.
    setPath(SystemPath::StartupScript, QStringLiteral("/bin/true"));
    // /bin/true starts no server, so the wait runs to its end; one second keeps the test short.
    m_pane->setStartWaitMilliseconds(1000);
    call("startMySQLClicked");
    expectAlive(false);
    EXPECT_TRUE(startButton()->isEnabled());
    EXPECT_EQ(selector()->currentText(), QStringLiteral("ON"));
    EXPECT_EQ(hostconfig(), QByteArray("MYSQLDBSERVER=-YES-\n"));

    // The real start-up command: the server answers, and the button (now "Stop") is disabled.
    setPath(SystemPath::StartupScript, qEnvironmentVariable("VELDRY_SANDBOX_START"));
    // A real server needs time to come up. The call below returns when the server answers or this
    // wait is over, so the display can be checked right after it.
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
    // The shutdown needs a login, so with the wrong password nothing is sent and the server must
    // still answer below.
    EXPECT_EQ(call("startMySQLClicked"), "Error connecting\n");
    expectAlive(true);
    EXPECT_TRUE(waitForServer(true, 100));
}

// The pane as the program runs it as root, except that the reference goes through the real pkexec
// and polkit (on a private system bus when the machine has none). Start runs a root-owned command
// of the test's, named in the test's system-path file, that notes who ran it and starts the
// sandbox server.
class PkexecServerControlTest : public ServerStopStartTest
{
protected:
    // The bus is started once for the whole suite and shared by its tests. When that fails s_bus
    // stays empty, and SetUp() reports s_whyNot.
    static void SetUpTestSuite()
    {
        s_bus = veldry::test::PolkitBus::start(QStringLiteral(VELDRY_TEST_HELPER_PATH),
                                               QStringLiteral(VELDRY_TEST_POLICY_FILE), s_whyNot);
    }
    static void TearDownTestSuite() { s_bus.reset(); }
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << s_whyNot.toStdString();
        ASSERT_TRUE(s_bus) << s_whyNot.toStdString();
        // The base set-up installs the unprivileged helper, so the polkit backend has to be set
        // after it or it would be replaced.
        ServerStopStartTest::SetUp();
        veldry::auth::AuthorizationBackend::setInstance(
            std::make_unique<veldry::auth::PolkitBackend>(
                veldry::auth::PolkitBackend::AsRoot::AskPolkit));
    }
    // A real mouse event, which a disabled button ignores. This differs from call(), which reaches
    // the slot whatever the button's state.
    void click(const char *name) { QTest::mouseClick(find<QAbstractButton>(name), Qt::LeftButton); }

    static inline std::unique_ptr<veldry::test::PolkitBus> s_bus;
    static inline QString s_whyNot;
};

TEST_F(PkexecServerControlTest, UnlockedThroughPkexecStopStaysInertAndStartRunsAsRoot)
{
    writeHostconfig("MYSQLDBSERVER=-NO-\n");
    make();
    expectAlive(true);

    click("authButton");
    EXPECT_EQ(text("authText"), QStringLiteral("Click on the Lock to prevent changes"));
    const qint64 first = m_pane->authorization()->helperPid();
    const auto view = veldry::test::ProcessView::of(first);
    // The helper must hold root in all four of its user ids, not just in the effective one.
    EXPECT_EQ(view.uids, (QList<uint> { 0, 0, 0, 0 }));
    // pkexec sets this variable to the user id of its caller, which is 0 because this test runs as
    // root. A helper started directly would lack it.
    EXPECT_TRUE(view.environment.contains("PKEXEC_UID=0")) << "started by pkexec";

    // Stop is disabled while the server is alive: a click reaches nothing.
    ASSERT_FALSE(startButton()->isEnabled());
    // Empty output is the evidence that the click did not reach the slot, which prints a message
    // when it runs.
    testing::internal::CaptureStdout();
    click("startMySQLButton");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    expectAlive(true);
    EXPECT_TRUE(waitForServer(true, 100));

    // The server goes down through the pane's own procedure (its slot; the button cannot). The
    // button, disabled while it said "Stop", stays so until the form is enabled again: locking
    // and unlocking ends this helper and has pkexec start a new one.
    EXPECT_EQ(call("startMySQLClicked"), "Shutdown sent.shutdown processed.\n");
    // The server must be gone before the pane is unlocked again, or the button would be left
    // disabled as "Stop".
    ASSERT_TRUE(waitForServer(false, 20000));
    expectAlive(false);
    click("authButton");
    EXPECT_NE(::kill(pid_t(first), 0), 0) << "locking ended the root helper";
    click("authButton");
    const qint64 helper = m_pane->authorization()->helperPid();
    EXPECT_NE(helper, first);
    EXPECT_TRUE(veldry::test::ProcessView::of(helper).environment.contains("PKEXEC_UID=0"));
    ASSERT_TRUE(startButton()->isEnabled());

    const QString marker = m_dir.filePath(QStringLiteral("started-by"));
    const QString command = m_dir.filePath(QStringLiteral("start-server"));
    {
        QFile f(command);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The script records its user id in the marker file and then becomes the sandbox's start
        // command through exec. The inner block closes the file before it is run; Linux refuses to
        // execute a file that is still open for writing.
        f.write(QStringLiteral("#!/bin/sh\n/usr/bin/id -u > '%1'\nexec '%2'\n")
                    .arg(marker, qEnvironmentVariable("VELDRY_SANDBOX_START"))
                    .toUtf8());
    }
    ASSERT_EQ(::chmod(QFile::encodeName(command).constData(), 0755), 0);
    setPath(SystemPath::StartupScript, command);
    // Longer than in the other tests, as the command goes through the script and the root helper
    // before the server comes up.
    m_pane->setStartWaitMilliseconds(30000);

    click("startMySQLButton");
    QFile ran(marker);
    ASSERT_TRUE(ran.open(QIODevice::ReadOnly)) << "the start-up command did not run";
    EXPECT_EQ(ran.readAll(), QByteArray("0\n")) << "run as root";
    EXPECT_EQ(hostconfig(), QByteArray("MYSQLDBSERVER=-YES-\n")) << "written by the root helper";
    EXPECT_EQ(selector()->currentText(), QStringLiteral("ON"));
    // What the pane shows is what the server says.
    expectAlive(true);
    EXPECT_FALSE(startButton()->isEnabled());
    EXPECT_TRUE(waitForServer(true, 100));
    // The same helper process served both the unlock and the start, so polkit was not asked again
    // in between.
    EXPECT_EQ(m_pane->authorization()->helperPid(), helper) << "no second question";

    click("authButton");
    EXPECT_EQ(text("authText"), QStringLiteral("Click on the Lock to make changes"));
    EXPECT_NE(::kill(pid_t(helper), 0), 0) << "locking ended the root helper";
}

// Runs one of the PkexecChildPaneTest cases below as `uid`, with the sandbox's settings (callers
// first check that other users can run this executable at all).
bool passedAs(uid_t uid, const QString &test, QByteArray &output)
{
    // Starts from an empty environment, so the child gets the variables named here and no other
    // settings of the root session. A variable that is not set here arrives as an empty string.
    QProcessEnvironment env;
    env.insert(QStringLiteral("VELDRY_TEST_CHILD"), QStringLiteral("1"));
    for (const char *name :
         { "VELDRY_SANDBOX_PASSWORD", "VELDRY_SANDBOX_HOST", "VELDRY_SANDBOX_PORT",
           "VELDRY_SANDBOX_SOCKET", "VELDRY_SANDBOX_NOPASS_USER", "MYSQL_UNIX_PORT" })
        env.insert(QLatin1String(name), qEnvironmentVariable(name));
    const QString name = QStringLiteral("PkexecChildPaneTest.") + test;
    // The exit status alone is not enough, because a skipped test also ends with 0; the output
    // must show that the named test passed. The order matters too, since runTestsAs() fills
    // `output` before it is read.
    return veldry::test::runTestsAs(uid, name, env, output) == 0
        && veldry::test::passed(output, name);
}

// Builds the log line expected for one question about this user. The line end is part of it, so a
// user name that merely begins with this one is not counted.
QByteArray polkitAsked(uid_t uid)
{
    const struct passwd *user = ::getpwuid(uid);
    return QByteArray(veldry::test::PolkitBus::kLogPrefix)
        + veldry::auth::PolkitBackend::actionId().toUtf8() + " for " + (user ? user->pw_name : "?")
        + "\n";
}

TEST_F(PkexecServerControlTest, AUserWithoutTheRightLeavesThePaneLocked)
{
    QString whyNot;
    if (!veldry::test::othersCanRunThisExecutable(whyNot))
        GTEST_SKIP() << whyNot.toStdString();
    QByteArray output;
    EXPECT_TRUE(passedAs(veldry::test::kUserWithoutRight,
                         QStringLiteral("StaysLockedWithoutTheRight"), output))
        << output.constData();
    // The log belongs to the private bus, so the number of questions can be checked only there.
    // Exactly one entry means that the refusal came from polkit and was not followed by another
    // attempt.
    if (s_bus->isPrivate()) { // polkit was asked, and said no
        EXPECT_EQ(s_bus->polkitLog().count(polkitAsked(veldry::test::kUserWithoutRight)), 1)
            << s_bus->polkitLog().constData();
    }
}

TEST_F(PkexecServerControlTest, AGrantedUserIsAskedAgainAtEachUnlock)
{
    if (!s_bus->isPrivate())
        GTEST_SKIP() << "the machine's own polkit grants no test user the helper's action";
    QString whyNot;
    if (!veldry::test::othersCanRunThisExecutable(whyNot))
        GTEST_SKIP() << whyNot.toStdString();
    QByteArray output;
    EXPECT_TRUE(passedAs(veldry::test::kGrantedUser, QStringLiteral("UnlocksThroughPolkitEachTime"),
                         output))
        << output.constData();
    // The child unlocks, locks and unlocks again. The two questions belong to the two unlocks;
    // locking asks nothing.
    EXPECT_EQ(s_bus->polkitLog().count(polkitAsked(veldry::test::kGrantedUser)), 2)
        << s_bus->polkitLog().constData();
}

// Run by the tests above as another user, with no authentication agent: the program's own backend.
class PkexecChildPaneTest : public ServerControlPaneTest
{
protected:
    void SetUp() override
    {
        // In an ordinary run of the program these tests are skipped here, before the base set-up.
        // passedAs() sets the variable for the child process.
        if (!qEnvironmentVariableIsSet("VELDRY_TEST_CHILD"))
            GTEST_SKIP() << "run as another user by PkexecServerControlTest";
        ServerControlPaneTest::SetUp();
        // Drops the unprivileged helper that the base set-up installed, so that the unlock goes
        // through the program's default backend.
        veldry::auth::AuthorizationBackend::setInstance(nullptr);
        // As root the questions to polkit would prove nothing about an ordinary user.
        ASSERT_NE(geteuid(), 0u);
    }
    // Hides the base class's clickLock(bool) and sends a real click instead, so each call toggles
    // the lock.
    void clickLock() { QTest::mouseClick(find<QAbstractButton>("authButton"), Qt::LeftButton); }
};

TEST_F(PkexecChildPaneTest, StaysLockedWithoutTheRight)
{
    make();
    clickLock();
    EXPECT_FALSE(find<QAbstractButton>("authButton")->isChecked());
    EXPECT_EQ(text("authText"), QStringLiteral("Click on the Lock to make changes"));
    for (const char *name :
         { "environmentStartupSelector", "refreshButton", "reloadButton", "startMySQLButton" })
        EXPECT_FALSE(enabled(name)) << name;
    EXPECT_FALSE(m_pane->authorization()->hasRight());
}

TEST_F(PkexecChildPaneTest, UnlocksThroughPolkitEachTime)
{
    make();
    clickLock();
    // Fatal on failure, because the lines below ask for the helper of an unlocked pane.
    ASSERT_EQ(text("authText"), QStringLiteral("Click on the Lock to prevent changes"));
    const qint64 first = m_pane->authorization()->helperPid();
    // The test itself runs as an ordinary user, so a helper with root's ids must have gained them
    // through polkit.
    EXPECT_EQ(veldry::test::ProcessView::of(first).uids, (QList<uint> { 0, 0, 0, 0 }));
    EXPECT_TRUE(enabled("refreshButton"));
    // The second click locks the pane and ends the helper; the third has to obtain a new one, as
    // the changed process id shows.
    clickLock();
    EXPECT_EQ(text("authText"), QStringLiteral("Click on the Lock to make changes"));
    EXPECT_NE(::kill(pid_t(first), 0), 0) << "locking ended the root helper";
    clickLock();
    EXPECT_EQ(text("authText"), QStringLiteral("Click on the Lock to prevent changes"));
    EXPECT_NE(m_pane->authorization()->helperPid(), first);
    EXPECT_TRUE(enabled("reloadButton"));
}

} // namespace
