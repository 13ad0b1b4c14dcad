// The navigator waiting on a server that accepts the connection and never answers: the connect
// time-out, the Stop button, and input made during the wait.
#include "NavigatorFixture.h"

#include "mysql/MysqlTypes.h"
#include "shell/ManagerContext.h"
#include "shell/ServerList.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace veldry;
using namespace veldry::test;
using manager::ManagerContext;

namespace {

// Takes connections (the kernel completes them for a listening socket) and never sends the
// server greeting: the client waits in its handshake.
class SilentListener
{
public:
    SilentListener()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr *>(&address), length) != 0
            || ::listen(m_socket, 16) != 0
            || ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
    }
    ~SilentListener()
    {
        if (m_socket >= 0)
            ::close(m_socket);
    }
    SilentListener(const SilentListener &) = delete;
    SilentListener &operator=(const SilentListener &) = delete;
    quint16 port() const { return m_port; }
    bool isListening() const { return m_port != 0; }

private:
    int m_socket = -1;
    quint16 m_port = 0;
};

class ConnectTimeout
{
public:
    explicit ConnectTimeout(int seconds)
        : m_old(mysql::defaultConnectTimeout())
    {
        mysql::setDefaultConnectTimeout(seconds);
    }
    ~ConnectTimeout() { mysql::setDefaultConnectTimeout(m_old); }

private:
    int m_old;
};

} // namespace

class NavigatorWaitTest : public NavigatorTest
{
protected:
    void SetUp() override
    {
        NavigatorTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m_listener.isListening());
        manager::ServerList servers = manager::ServerList::loadShared();
        servers.add({ "127.0.0.1", "root", "pw", "Silent", QString::number(m_listener.port()) });
        ASSERT_TRUE(
            servers.save(ManagerContext::preferences(), ManagerContext::credentials()).ok());
        openNavigator();
        m_nav->show();
        ASSERT_EQ(listValues("serverList").value(2), "Silent");
    }

    SilentListener m_listener;
};

TEST_F(NavigatorWaitTest, SilentServerGivesUpAfterTheConnectTimeout)
{
    ConnectTimeout timeout(1);
    QElapsedTimer t;
    t.start();
    selectRow("serverList", 2);
    const qint64 waited = t.elapsed();
    EXPECT_EQ(text("statusText"), "Login failed. Check preferences.");
    EXPECT_GE(waited, 900);
    EXPECT_LT(waited, 4000);
    EXPECT_TRUE(listValues("databaseList").isEmpty());
    EXPECT_FALSE(button("stopButton")->isVisible());
}

TEST_F(NavigatorWaitTest, StopEndsTheWaitAtOnceAndClicksMadeMeanwhileReachNothing)
{
    ConnectTimeout timeout(20);
    QPushButton *stop = button("stopButton");
    QPushButton *viewFilter = button("viewFilterButton");
    ASSERT_FALSE(stop->isVisible());
    ASSERT_FALSE(viewFilter->isChecked());

    bool stopShown = false;
    QElapsedTimer sinceStop;
    // During the wait: a click on another control, then Stop.
    QTimer::singleShot(300, m_nav, [&] {
        stopShown = stop->isVisible();
        QTest::mouseClick(viewFilter, Qt::LeftButton);
        QTest::mouseClick(
            list("serverList")->viewport(), Qt::LeftButton, {},
            list("serverList")->visualRect(list("serverList")->model()->index(0, 0)).center());
    });
    QTimer::singleShot(600, m_nav, [&] {
        sinceStop.start();
        QTest::mouseClick(stop, Qt::LeftButton);
    });
    QElapsedTimer t;
    t.start();
    selectRow("serverList", 2);
    ASSERT_TRUE(sinceStop.isValid()) << "the wait ended before Stop was clicked";
    EXPECT_LT(sinceStop.elapsed(), 500);
    EXPECT_LT(t.elapsed(), 3000);
    EXPECT_TRUE(stopShown);
    EXPECT_EQ(text("statusText"), "Stopped.");
    EXPECT_FALSE(stop->isVisible());
    EXPECT_TRUE(listValues("databaseList").isEmpty());

    // The clicks made during the wait were dropped, not kept for later.
    QTest::qWait(200);
    EXPECT_FALSE(viewFilter->isChecked());
    EXPECT_EQ(list("serverList")->selectionModel()->selectedRows().value(0).row(), 2);
    EXPECT_EQ(text("statusText"), "Stopped.");

    // The window is usable again.
    QTest::mouseClick(viewFilter, Qt::LeftButton);
    EXPECT_TRUE(viewFilter->isChecked());
}
