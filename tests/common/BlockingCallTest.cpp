/*
 * Checks that a long operation can block its caller while the window goes on painting, the spinner
 * turns and user input is dropped. The tests build small windows, start a wait, and use
 * single-shot timers to act in the middle of it, which works only because the wait keeps handling
 * events on the GUI thread. A stop control lets a click on Stop or the Escape key through; its
 * callback sets an atomic flag that the work polls, so the work ends by itself. Other tests cover
 * a window that takes its own close, a job given up before it answers, and the guard against
 * nested operations.
 */
#include "ui/BlockingCall.h"
#include "ui/Spinner.h"
#include "ui/StatusLine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>
#include <thread>

namespace {

// A label that remembers the text it showed each time it was painted.
class RecordingLabel : public QLabel
{
public:
    using QLabel::QLabel;
    // One entry for each paint, oldest first, so last() is the text most recently drawn.
    QStringList painted;

protected:
    void paintEvent(QPaintEvent *e) override
    {
        painted.append(text());
        QLabel::paintEvent(e);
    }
};

} // namespace

TEST(BlockingCall, PaintsAndTicksWhileUserInputWaits)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *label = new RecordingLabel(QStringLiteral("Status: Idle."));
    // StatusLine::forWindow() is given the window alone, so the object names are what marks the
    // label and the spinner inside it.
    label->setObjectName("statusText");
    auto *spinner = new veldry::ui::Spinner;
    spinner->setObjectName("statusProgress");
    auto *button = new QPushButton(QStringLiteral("Go"));
    layout->addWidget(label);
    layout->addWidget(spinner);
    layout->addWidget(button);
    window.show();
    QApplication::processEvents();

    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });

    auto status = veldry::ui::StatusLine::forWindow(&window);
    status.startSpinner();
    status.showText(QStringLiteral("Accessing Server"));
    // The new text was painted before the work even started.
    ASSERT_FALSE(label->painted.isEmpty());
    // No events are processed between showText() and this check, so showText() itself has to get
    // the label painted.
    EXPECT_EQ(label->painted.last(), "Accessing Server");

    // The work lasts 600 ms and at least 5 steps are expected, so the spinner must step about
    // every 120 ms or faster.
    const int stepBefore = spinner->step();
    bool clickedDuringWork = false;
    // Fires 50 ms into the wait, while the work is still asleep.
    QTimer::singleShot(50, button, [&] {
        // A click arriving from the window system while the operation runs reaches nothing: not
        // during the wait, and not later either, when it would land on whatever is there then.
        QWindow *w = window.windowHandle();
        // The event needs the position both within the window and on the screen, so the button's
        // centre is mapped twice.
        const QPointF local = button->mapTo(&window, QPointF(button->rect().center()));
        const QPointF global = window.mapToGlobal(local);
        using WSI = QWindowSystemInterface;
        // Asynchronous delivery puts the event in the window system's queue and returns at once,
        // as with a real click. Sent directly, it would not show what happens to input still
        // queued when the wait ends.
        WSI::handleMouseEvent<WSI::AsynchronousDelivery>(w, local, global, Qt::LeftButton,
                                                         Qt::LeftButton, QEvent::MouseButtonPress);
        WSI::handleMouseEvent<WSI::AsynchronousDelivery>(
            w, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
    });
    const int answer = veldry::ui::runBlocking([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        // Read at the end of the sleep, long after the click was queued at 50 ms.
        clickedDuringWork = clicks > 0;
        return 42;
    });
    status.stopSpinner();
    EXPECT_EQ(answer, 42);
    EXPECT_GE(spinner->step() - stepBefore, 5) << "the spinner did not turn during the operation";
    EXPECT_FALSE(clickedDuringWork);
    EXPECT_FALSE(spinner->isRunning());
    // Two rounds, so that an event posted while the first one runs also gets its chance to arrive
    // before the count is checked.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(clicks, 0) << "a click made during the wait was delivered after it";

    // Input works again once the wait is over.
    QTest::mouseClick(button, Qt::LeftButton);
    // A count of exactly 1 also proves that the button is connected, without which the 0 above
    // would mean nothing.
    EXPECT_EQ(clicks, 1);
}

namespace {

// A window with a status line, its Stop button, and one other control.
struct StopWindow
{
    // The widgets are created without a parent; adding them to the layout makes them children of
    // window, which deletes them. The pointers stop and other are therefore good only as long as
    // window lives.
    StopWindow()
    {
        auto *layout = new QVBoxLayout(&window);
        auto *label = new QLabel(QStringLiteral("Status: Idle."));
        label->setObjectName("statusText");
        auto *spinner = new veldry::ui::Spinner;
        spinner->setObjectName("statusProgress");
        stop = new QPushButton(QStringLiteral("Stop"));
        stop->setObjectName("stopButton");
        // Hidden from the start, so that a test finding it visible knows the wait has shown it.
        stop->hide();
        other = new QPushButton(QStringLiteral("Delete Row"));
        layout->addWidget(label);
        layout->addWidget(spinner);
        layout->addWidget(stop);
        layout->addWidget(other);
        window.show();
        QApplication::processEvents();
        // The lambda holds this, so a StopWindow must stay where it was built and not be copied or
        // moved.
        QObject::connect(other, &QPushButton::clicked, [this] { ++otherClicks; });
    }
    QWidget window;
    QPushButton *stop = nullptr;
    QPushButton *other = nullptr;
    int otherClicks = 0;
};

// Work that runs until `flag` is set or `limit` passes; returns whether it was told to end.
bool workUntil(const std::atomic<bool> &flag, std::chrono::milliseconds limit)
{
    // The steady clock does not jump when the system time is changed, so the limit holds.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!flag.load() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Reads the flag once more, so a stop that arrives just as the time runs out still counts.
    return flag.load();
}

} // namespace

TEST(BlockingCall, StopButtonAndEscapeEndTheWaitWhileEverythingElseIsDropped)
{
    using Press = std::function<void(StopWindow &)>;
    const std::vector<std::pair<const char *, Press>> presses = {
        { "click on Stop",
          [](StopWindow &w) {
              QTest::mouseClick(w.stop, Qt::LeftButton);
          } },
        { "Escape in the window",
          [](StopWindow &w) {
              QTest::keyClick(w.other, Qt::Key_Escape);
          } },
    };
    for (const auto &[name, press] : presses) {
        SCOPED_TRACE(name);
        StopWindow w;
        // Atomic because the GUI thread sets it while the work polls it from another thread.
        std::atomic<bool> told { false };
        auto status = veldry::ui::StatusLine::forWindow(&w.window);
        ASSERT_EQ(status.stopButton(), w.stop);
        const auto control = status.stopControl([&] { told = true; });
        bool stopShownDuringWait = false;
        QTimer::singleShot(50, &w.window, [&] {
            stopShownDuringWait = w.stop->isVisible();
            // The input that must be dropped comes before press(), while the wait is sure to be
            // running; once press() has ended it, the same click would count.
            QTest::mouseClick(w.other, Qt::LeftButton); // dropped
            QTest::keyClick(w.other, Qt::Key_Space); // dropped
            w.window.close(); // refused
            press(w);
        });
        QElapsedTimer clock;
        clock.start();
        // The 10 second limit only keeps a failed stop from hanging the test: workUntil() then
        // returns false. The time check below stays far under it.
        const bool endedByStop = veldry::ui::runBlocking(
            control, [&] { return workUntil(told, std::chrono::seconds(10)); });
        EXPECT_TRUE(endedByStop);
        EXPECT_LT(clock.elapsed(), 2000);
        EXPECT_TRUE(control.wasStopped());
        EXPECT_TRUE(stopShownDuringWait);
        EXPECT_FALSE(w.stop->isVisible()) << "Stop stays hidden while nothing waits";
        EXPECT_TRUE(w.window.isVisible()) << "a close during the wait was not refused";
        // Gives anything still queued the chance to arrive before the clicks are counted.
        QApplication::processEvents();
        EXPECT_EQ(w.otherClicks, 0);
    }
}

TEST(BlockingCall, TheWaitingWindowMayTakeACloseToHandleItself)
{
    StopWindow w;
    std::atomic<bool> told { false };
    const auto control
        = veldry::ui::StatusLine::forWindow(&w.window).stopControl([&] { told = true; });
    // Lets the close through to the window, where the test above expects it to be refused.
    control.setWindowHandlesClose(true);
    QTimer::singleShot(30, &w.window, [&] {
        w.window.close();
        // Set by hand to end the work, so the test does not depend on the close calling the stop
        // callback.
        told = true;
    });
    veldry::ui::runBlocking(control, [&] { return workUntil(told, std::chrono::seconds(10)); });
    EXPECT_FALSE(w.window.isVisible());
}

TEST(BlockingCall, StopEndsAWaitForAnAbandonableJobAtOnce)
{
    StopWindow w;
    // The callback is empty: nothing tells the job to end, so the wait has to return without it.
    const auto control = veldry::ui::StatusLine::forWindow(&w.window).stopControl([] {});
    std::function<void()> lateDone;
    QTimer::singleShot(30, w.stop, [&] { QTest::mouseClick(w.stop, Qt::LeftButton); });
    QElapsedTimer clock;
    clock.start();
    // The job only stores its done function and never calls it during the wait, so Stop is the one
    // way out. The last argument, true, allows the job to be left behind.
    veldry::ui::waitUntilDone([&](std::function<void()> done) { lateDone = std::move(done); },
                              control, true);
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_TRUE(control.wasStopped());
    lateDone(); // the job answering after the wait was given up is harmless
}

TEST(BlockingCall, BusyGuardRefusesANestedOperation)
{
    bool busy = false;
    {
        veldry::ui::BusyGuard outer(busy);
        ASSERT_TRUE(outer);
        // The outer guard has taken the flag, so this one finds it set and converts to false.
        veldry::ui::BusyGuard inner(busy);
        EXPECT_FALSE(inner);
    }
    // Both guards are gone by now, the inner one first, and the flag is free for the next
    // operation.
    EXPECT_FALSE(busy);
}
