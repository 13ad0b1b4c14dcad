// The server control pane's waits on a local socket that is not a server: nothing listening, a
// listener that accepts and never answers, one that speaks another protocol. The client library
// reads its default socket (MYSQL_UNIX_PORT) once, when it starts, so this program points it at
// its own socket before anything connects.
#include "AssistantTestSupport.h"

#include "assistant/AssistantClasses.h"
#include "assistant/control/AKStartPaneController.h"
#include "assistant/control/AdminAccount.h"
#include "assistant/control/ServerControl.h"
#include "assistant/engine/SystemTools.h"
#include "assistant/framework/AKMainController.h"
#include "keyring/CredentialStore.h"
#include "mysql/MysqlTypes.h"
#include "prefs/PreferencesStore.h"
#include "prefs/SystemPaths.h"
#include "support/Sandbox.h"
#include "ui/Spinner.h"

#include <QAbstractButton>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace SystemPath = veldry::prefs::SystemPath;

namespace {

// The process id keeps the path apart from that of another copy of this program running at the
// same time.
const QByteArray kSocket = "/tmp/veldry-server-check-" + QByteArray::number(::getpid()) + ".sock";
// The comma operator runs qputenv while the globals are initialized and then yields true, so the
// variable is set before main(). It has to stand below kSocket, because globals of one source file
// are initialized from top to bottom.
const bool kSocketSet = (qputenv("MYSQL_UNIX_PORT", kSocket), true);

constexpr auto kNotAliveInfo
    = "Click Start to turn on MySQL and allow users to Access the database "
      "system.";

// Listens on the library's default socket in a thread of its own.
class Listener
{
public:
    enum Mode {
        Silent, // accepts and never says a word
        OtherProtocol, // greets with a packet no server sends (protocol version 1) and hangs up
    };
    // Removes a leftover socket file first, since bind() fails on a path that exists. The thread
    // starts last, once m_fd is listening, because serve() reads it straight away.
    explicit Listener(Mode mode)
        : m_mode(mode)
    {
        ::unlink(kSocket.constData());
        // Close-on-exec keeps programs launched during a test from inheriting the socket and
        // holding it open after the Listener has gone.
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // The address was zeroed above, so the copied path stays null-terminated. With a
        // seven-digit process id it has 37 characters, well within sun_path.
        std::memcpy(address.sun_path, kSocket.constData(), size_t(kSocket.size()));
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(m_fd, 16) != 0)
            ADD_FAILURE() << "cannot listen on " << kSocket.constData();
        m_thread = std::thread([this] { serve(); });
    }
    // The order matters: shutdown() wakes the blocked accept4(), join() waits for serve() to
    // return, and the descriptor is closed after that, so that the thread cannot use a number that
    // has been given to something else.
    ~Listener()
    {
        ::shutdown(m_fd, SHUT_RDWR); // ends the accept
        m_thread.join();
        ::close(m_fd);
        std::lock_guard lock(m_mutex);
        // Silent connections stay open until here, so a client sees neither data nor an end of
        // stream while the Listener lives.
        for (int fd : m_accepted)
            ::close(fd);
        ::unlink(kSocket.constData());
    }
    int accepted() const { return m_count.load(); }

private:
    void serve()
    {
        for (;;) {
            const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            ++m_count;
            if (m_mode == OtherProtocol) {
                // Sent by array size, nine bytes, because the zeros among them would end a C
                // string early.
                static const char greeting[] = { 5, 0, 0, 0, 1, 'a', 'b', 'c', 'd' };
                [[maybe_unused]] const auto n = ::write(fd, greeting, sizeof greeting);
                ::close(fd);
                // This descriptor is already closed, so it must not reach m_accepted, or the
                // destructor would close its number a second time.
                continue;
            }
            std::lock_guard lock(m_mutex);
            m_accepted.push_back(fd);
        }
    }

    Mode m_mode;
    int m_fd = -1;
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<int> m_accepted;
    // Atomic, because the test reads it through accepted() while serve() may be counting in the
    // other thread.
    std::atomic<int> m_count { 0 };
};

// A keyring that is slow to answer a read: it shows the wait through the pane's feedback, as the
// real store does, and notes what the pane showed meanwhile.
class SlowKeyring : public veldry::keyring::MemoryCredentialStore
{
public:
    // Shows the wait first, then takes the stop control and waits 300 ms. The stored value is
    // returned even if the stop control ended the wait early. Either feedback function may be
    // unset, in which case that step is left out.
    ReadResult read(const QString &account) override
    {
        ++reads;
        if (feedback().showWaiting)
            feedback().showWaiting(true);
        const veldry::core::StopControl stop
            = feedback().stopControl ? feedback().stopControl() : veldry::core::StopControl();
        veldry::core::waitUntilDone(
            [&](std::function<void()> done) {
                // Runs after showWaiting(true), so the hook sees the pane in its waiting state.
                if (duringWait)
                    duringWait();
                // The timer needs a running event loop to call done(), so the pane can repaint and
                // take clicks during these 300 ms.
                QTimer::singleShot(300, std::move(done));
            },
            stop);
        if (feedback().showWaiting)
            feedback().showWaiting(false);
        return MemoryCredentialStore::read(account);
    }
    int reads = 0;
    std::function<void()> duringWait;
};

class ServerCheckTest : public ::testing::Test
{
protected:
    // Replaces the process-wide pieces, such as preferences, credential store and authorization
    // helper, before a test creates its controller. Removing the socket file at the end means that
    // a test starts with nothing listening.
    void SetUp() override
    {
        ASSERT_TRUE(kSocketSet);
        veldry::prefs::PreferencesStore::resetShared();
        veldry::test::useUnprivilegedHelper();
        veldry::assistant::registerSetupClasses();
        veldry::assistant::registerServerControlClasses();
        m_credentials = std::make_shared<veldry::keyring::MemoryCredentialStore>();
        AdminAccount::setDefaultCredentialStore(m_credentials);
        ::unlink(kSocket.constData());
    }
    void TearDown() override
    {
        // The controller goes first, while the credential store and backend it worked with are
        // still installed.
        m_controller.reset();
        AdminAccount::setDefaultCredentialStore(nullptr);
        veldry::auth::AuthorizationBackend::setInstance(nullptr);
        veldry::prefs::PreferencesStore::resetShared();
        // start() applies a test's own timeout to the whole process; this keeps it from carrying
        // over to the next test.
        veldry::mysql::setDefaultConnectTimeout(10);
    }

    // The program's start-up with `timeout` as the stored ConnectTimeout; the pane is set up and
    // its window shown, the check not yet run.
    void start(const char *timeout)
    {
        // The timeout is stored and applied before the controller exists, so the pane's check
        // already runs with it. A second call within one test replaces the controller and
        // refreshes m_pane.
        SystemTools::programStore().setText(QStringLiteral("ConnectTimeout"),
                                            QLatin1String(timeout));
        veldry::assistant::applyConnectTimeout(SystemTools::programStore());
        m_controller = std::make_unique<AKMainController>();
        m_controller->awakeFromNib(veldry::test::description(
            { veldry::test::paneEntry("AKStartPaneController", "ServerControlPane",
                                      "Server Control") },
            QStringLiteral("HollinProcessEngine")));
        m_pane = qobject_cast<AKStartPaneController *>(m_controller->paneControllerAtIndex(0));
        ASSERT_NE(m_pane, nullptr);
        m_controller->window()->show();
    }
    // Milliseconds until the check has answered.
    qint64 waitForCheck()
    {
        // The clock starts at this call, not at start(), so set-up time is not part of the result.
        // qWait() runs the event loop, which the check and the tests' timers depend on; the 30 s
        // deadline turns a hang into a failure.
        QElapsedTimer clock;
        clock.start();
        QDeadlineTimer deadline(30000);
        while (m_pane->isCheckingServer() && !deadline.hasExpired())
            QTest::qWait(5);
        EXPECT_FALSE(m_pane->isCheckingServer());
        return clock.elapsed();
    }
    // Returns null when no child has both this object name and this type. The callers use the
    // result unchecked, so a widget renamed in the pane must be renamed here too.
    template<typename T> T *find(const char *name) const
    {
        return m_controller->window()->findChild<T *>(QLatin1String(name));
    }
    void expectNotAlive()
    {
        EXPECT_EQ(find<QPushButton>("startMySQLButton")->text(), QStringLiteral("Start"));
        EXPECT_EQ(find<QLabel>("startMySQLText")->text(),
                  QStringLiteral("MySQL DB Server is not alive"));
        EXPECT_EQ(find<QLabel>("startMySQLInfo")->text(), QLatin1String(kNotAliveInfo));
    }
    QPushButton *stopButton() const { return find<QPushButton>("stopButton"); }
    bool spinning() const { return find<veldry::ui::Spinner>("statusProgress")->isRunning(); }

    veldry::test::ScratchHome m_home;
    veldry::test::SystemPathsFile m_paths;
    std::shared_ptr<veldry::keyring::MemoryCredentialStore> m_credentials;
    std::unique_ptr<AKMainController> m_controller;
    AKStartPaneController *m_pane = nullptr;
};

TEST_F(ServerCheckTest, TheWindowShowsAtOnceAndTheCheckGivesUpAfterTheTimeOut)
{
    Listener listener(Listener::Silent);
    QElapsedTimer clock;
    clock.start();
    start("1");
    // Half the 1 s timeout: set-up that waited for the silent listener would take longer than
    // this.
    EXPECT_LT(clock.elapsed(), 500) << "set-up does not wait for the server";
    EXPECT_TRUE(m_controller->window()->isVisible());
    EXPECT_TRUE(m_pane->isCheckingServer());
    expectNotAlive();
    EXPECT_FALSE(stopButton()->isVisible());

    bool stopShownDuringWait = false;
    bool spinningDuringWait = false;
    // Fires inside waitForCheck(), 400 ms into a wait of about 1 s, and so samples the pane in the
    // middle of the check.
    QTimer::singleShot(400, [&] {
        stopShownDuringWait = stopButton()->isVisible();
        spinningDuringWait = spinning();
    });
    const qint64 waited = waitForCheck();
    // The lower bound leaves some slack below 1 s. The upper one lies under the 10 that TearDown()
    // restores, so a check that ignored the stored value would fail here.
    EXPECT_GE(waited, 700) << "the ConnectTimeout of the store: 1 s";
    EXPECT_LT(waited, 5000);
    // One connection means that the check gave up after its first attempt instead of trying again.
    EXPECT_EQ(listener.accepted(), 1);
    EXPECT_TRUE(stopShownDuringWait);
    EXPECT_TRUE(spinningDuringWait);
    EXPECT_FALSE(stopButton()->isVisible()) << "hidden again once the server answered";
    EXPECT_FALSE(spinning());
    expectNotAlive();
}

TEST_F(ServerCheckTest, StopOrEscapeEndsTheCheckAtOnce)
{
    Listener listener(Listener::Silent);
    const struct
    {
        const char *how;
        std::function<void()> press;
    } ways[] = {
        { "Stop",
          [this] {
              QTest::mouseClick(stopButton(), Qt::LeftButton);
          } },
        { "Escape",
          [this] {
              // The key goes to the user name field, so Escape has to work while the focus is in
              // an ordinary input of the window.
              QTest::keyClick(find<QWidget>("adminUser"), Qt::Key_Escape);
          } },
    };
    // Each way gets a fresh pane and a 10 s timeout. An end within 2 s can then come only from the
    // press at 300 ms.
    for (const auto &way : ways) {
        start("10");
        QTimer::singleShot(300, [&] { way.press(); });
        const qint64 waited = waitForCheck();
        EXPECT_LT(waited, 2000) << way.how;
        expectNotAlive();
        EXPECT_EQ(find<QLabel>("statusText")->text(), QStringLiteral("Stopped.")) << way.how;
        EXPECT_FALSE(stopButton()->isVisible()) << way.how;
    }
}

TEST_F(ServerCheckTest, TheKeyringIsAskedOnceTheWindowShowsAndItsWaitIsShown)
{
    auto keyring = std::make_shared<SlowKeyring>();
    keyring->write(QLatin1String(AdminAccount::kPasswordAccount), QStringLiteral("s3cret"));
    // Takes the place of the store from SetUp() and must be installed before start() creates the
    // pane.
    AdminAccount::setDefaultCredentialStore(keyring);
    // The failed read leaves a message in the status line, which gives the keyring wait something
    // to cover and then restore.
    m_paths.set(SystemPath::Hostconfig, m_home.path()); // a folder: cannot be read
    QString shown;
    bool stopShown = false;
    bool spinningWhileWaiting = false;
    keyring->duringWait = [&] {
        shown = find<QLabel>("statusText")->text();
        stopShown = stopButton()->isVisible();
        spinningWhileWaiting = spinning();
    };
    start("1");
    // No event loop has run since the window was shown, so a read counted here would have been
    // made by set-up itself.
    EXPECT_EQ(keyring->reads, 0) << "set-up does not wait for the keyring";
    waitForCheck();
    EXPECT_EQ(keyring->reads, 1);
    EXPECT_EQ(shown, QStringLiteral("Waiting for the keyring..."));
    EXPECT_TRUE(stopShown);
    EXPECT_TRUE(spinningWhileWaiting);
    EXPECT_EQ(find<QLineEdit>("adminPassword")->text(), QStringLiteral("s3cret"));
    EXPECT_EQ(find<QLabel>("statusText")->text(),
              QStringLiteral("Could not read %1.").arg(m_home.path()))
        << "what the pane said before the wait comes back";
    EXPECT_FALSE(spinning());
}

TEST_F(ServerCheckTest, OnlyAServerThatAnsweredCountsAsAlive)
{
    const struct
    {
        unsigned int error;
        bool alive;
    } errors[] = {
        { 1045, true },  { 1698, true },  { 1049, true },  { 1130, true },  { 4151, true },
        { 2059, true },  { 2061, true },  { 0, false },    { 2000, false }, { 2001, false },
        { 2002, false }, { 2003, false }, { 2006, false }, { 2007, false }, { 2008, false },
        { 2013, false }, { 2019, false }, { 2027, false }, { 5013, false },
    };
    // The table rules out a simple split by range: 2059 and 2061 count as answers while 2027 and
    // 2013 do not. Error 0 does not count either.
    for (const auto &e : errors)
        EXPECT_EQ(ServerControl::serverAnswered(e.error), e.alive) << e.error;

    // Nothing listening, and a listener that is no server: the pane shows the server not alive.
    start("5");
    waitForCheck();
    expectNotAlive();
    {
        Listener listener(Listener::OtherProtocol);
        start("5");
        waitForCheck();
        // Shows that the check did reach the listener, and was not turned away for lack of one. It
        // is counted before the direct isAlive() call, which makes a connection of its own.
        EXPECT_EQ(listener.accepted(), 1);
        expectNotAlive();
        EXPECT_FALSE(ServerControl::isAlive({ "root", "" }));
    }
}

TEST_F(ServerCheckTest, StopEndsTheWaitForAStartedServer)
{
    // This command succeeds without starting a server, so the pane stays in its wait until Stop
    // ends it.
    m_paths.set(SystemPath::StartupScript, QStringLiteral("/bin/true"));
    m_paths.set(SystemPath::Hostconfig, m_home.path() + QStringLiteral("/hostconfig"));
    for (const bool listening : { false, true }) { // attempts that fail at once, or that hang
        std::unique_ptr<Listener> listener;
        start("10");
        waitForCheck();
        // Created after the first check has finished; otherwise that check would hang for its full
        // 10 s before the part under test begins.
        if (listening)
            listener = std::make_unique<Listener>(Listener::Silent);
        auto *lock = find<QAbstractButton>("authButton");
        QTest::mouseClick(lock, Qt::LeftButton);
        ASSERT_TRUE(lock->isChecked());
        m_pane->setStartWaitMilliseconds(15000);
        // The click on Start below returns once the wait is over, so Stop has to arrive from a
        // timer that fires inside it. Both the 15 s wait and the 10 s timeout lie far beyond the 3
        // s limit, and 700 ms shows that the wait had begun.
        QTimer::singleShot(800, [&] { QTest::mouseClick(stopButton(), Qt::LeftButton); });
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(find<QPushButton>("startMySQLButton"), Qt::LeftButton);
        EXPECT_LT(clock.elapsed(), 3000) << (listening ? "hanging" : "failing") << " attempts";
        EXPECT_GE(clock.elapsed(), 700);
        expectNotAlive();
        EXPECT_TRUE(find<QPushButton>("startMySQLButton")->isEnabled());
        EXPECT_FALSE(stopButton()->isVisible());
        EXPECT_EQ(find<QLabel>("statusText")->text(), QStringLiteral("Stopped."));
    }
}

} // namespace
