#include "shell/WindowOperation.h"
#include "ui/Spinner.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace veldry;
using namespace veldry::manager;
using DeferredClose = ui::WindowBusy::DeferredClose;

namespace {

// A tool window in miniature: the status controls and the closeEvent() every window has.
class Window : public QWidget
{
public:
    explicit Window(DeferredClose close)
        : op(this, close)
    {
        auto *layout = new QVBoxLayout(this);
        text = new QLabel(this);
        text->setObjectName("statusText");
        auto *spinner = new ui::Spinner(this);
        spinner->setObjectName("statusProgress");
        auto *stop = new QPushButton(QStringLiteral("Stop"), this);
        stop->setObjectName("stopButton");
        stop->hide();
        layout->addWidget(text);
        layout->addWidget(spinner);
        layout->addWidget(stop);
        show();
    }

    // One command: waits `ms` on a worker thread as a server exchange does, while the window
    // takes closes (as the console's run does) and timers run.
    bool command(int ms)
    {
        auto scope = op.begin();
        if (!scope)
            return false;
        ++commandsRun;
        const ui::StopControl stop = op.status().stopControl([] {});
        stop.setWindowHandlesClose(true);
        ui::runBlocking(stop, [ms] { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
        visibleWhenTheWaitEnded = isVisible();
        closeEventsWhenTheWaitEnded = closeEvents;
        return true;
    }

    WindowOperation op;
    QLabel *text = nullptr;
    int commandsRun = 0;
    int closeEvents = 0;
    bool visibleWhenTheWaitEnded = false;
    int closeEventsWhenTheWaitEnded = 0;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        ++closeEvents;
        if (op.deferClose(event))
            return;
        QWidget::closeEvent(event);
    }
};

} // namespace

TEST(WindowOperation, OnlyTheOutermostScopeOwnsTheBusyFlag)
{
    Window w(DeferredClose::Posted);
    EXPECT_FALSE(w.op.busy());
    {
        auto outer = w.op.begin();
        ASSERT_TRUE(outer);
        {
            auto inner = w.op.begin();
            EXPECT_FALSE(inner);
            EXPECT_TRUE(w.op.busy());
        }
        // The inner scope's end leaves the outer operation running.
        EXPECT_TRUE(w.op.busy());
        // A moved scope still ends the operation once.
        auto moved = std::move(outer);
        EXPECT_TRUE(moved);
        EXPECT_FALSE(outer);
        EXPECT_TRUE(w.op.busy());
    }
    EXPECT_FALSE(w.op.busy());
    EXPECT_TRUE(w.op.begin());
}

// A close asked for while busy leaves the window open until the operation ends; then it closes,
// from the event loop (Posted) or before the scope's end returns (AtOnce); a command arriving
// from a timer during the wait starts nothing.
class DeferredCloses : public testing::TestWithParam<DeferredClose>
{
};

TEST_P(DeferredCloses, ACloseDuringTheWaitIsCarriedOutWhenTheOperationEnds)
{
    Window w(GetParam());
    bool secondStarted = true;
    QTimer::singleShot(50, &w, [&] { secondStarted = w.command(0); });
    QTimer::singleShot(100, &w, [&] { w.close(); });
    ASSERT_TRUE(w.command(400));
    EXPECT_FALSE(secondStarted);
    EXPECT_EQ(w.commandsRun, 1);
    EXPECT_TRUE(w.visibleWhenTheWaitEnded);
    EXPECT_EQ(w.closeEventsWhenTheWaitEnded, 1);
    EXPECT_FALSE(w.op.busy());
    if (GetParam() == DeferredClose::Posted) {
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(w.closeEvents, 1);
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 2000);
    }
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.closeEvents, 2);
    EXPECT_FALSE(w.op.closePending());
    // Shown again, the window's next operation does not close it a second time.
    w.show();
    ASSERT_TRUE(w.command(0));
    QTest::qWait(50);
    EXPECT_TRUE(w.isVisible());
}

INSTANTIATE_TEST_SUITE_P(Timing,
                         DeferredCloses,
                         testing::Values(DeferredClose::Posted, DeferredClose::AtOnce));

TEST(WindowOperation, AnIdleWindowClosesAtOnce)
{
    Window w(DeferredClose::Posted);
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.op.closePending());
}

TEST(WindowOperation, ServerExchangesReportInTheWindowsStatusLineOrTheOneGiven)
{
    Window w(DeferredClose::Posted);
    // A port that names none ends the exchange before any connection: no server needed.
    ServerEntry entry;
    entry.port = QStringLiteral("99999");
    EXPECT_FALSE(w.op.db().runStatement(entry, QStringLiteral("select 1")));
    EXPECT_EQ(w.text->text(), "Invalid port: 99999.");

    QLabel other;
    w.op.useStatusLine(ui::StatusLine(&other, nullptr));
    EXPECT_FALSE(w.op.db().runStatement(entry, QStringLiteral("select 1")));
    EXPECT_EQ(other.text(), "Invalid port: 99999.");
    w.op.status().showText(QStringLiteral("given"));
    EXPECT_EQ(other.text(), "given");
    EXPECT_EQ(w.text->text(), "Invalid port: 99999.");
}
