#include "ui/BlockingCall.h"
#include "ui/Spinner.h"
#include "ui/StatusLine.h"

#include <QApplication>
#include <QLabel>
#include <QWindow>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>
#include <thread>

namespace {

// A label that remembers the text it showed each time it was painted.
class RecordingLabel : public QLabel
{
public:
    using QLabel::QLabel;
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
    EXPECT_EQ(label->painted.last(), "Accessing Server");

    const int stepBefore = spinner->step();
    bool clickedDuringWork = false;
    QTimer::singleShot(50, button, [&] {
        // A click arriving from the window system while the operation runs must wait until it is over.
        QWindow *w = window.windowHandle();
        const QPointF local = button->mapTo(&window, QPointF(button->rect().center()));
        const QPointF global = window.mapToGlobal(local);
        using WSI = QWindowSystemInterface;
        WSI::handleMouseEvent<WSI::AsynchronousDelivery>(w, local, global, Qt::LeftButton, Qt::LeftButton,
                                                         QEvent::MouseButtonPress);
        WSI::handleMouseEvent<WSI::AsynchronousDelivery>(w, local, global, Qt::NoButton, Qt::LeftButton,
                                                         QEvent::MouseButtonRelease);
    });
    const int answer = veldry::ui::runBlocking([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        clickedDuringWork = clicks > 0;
        return 42;
    });
    status.stopSpinner();
    EXPECT_EQ(answer, 42);
    EXPECT_GE(spinner->step() - stepBefore, 5) << "the spinner did not turn during the operation";
    EXPECT_FALSE(clickedDuringWork);
    EXPECT_FALSE(spinner->isRunning());
    QApplication::processEvents();
    EXPECT_EQ(clicks, 1) << "the waiting click is delivered after the operation";
}

TEST(BlockingCall, BusyGuardRefusesANestedOperation)
{
    bool busy = false;
    {
        veldry::ui::BusyGuard outer(busy);
        ASSERT_TRUE(outer);
        veldry::ui::BusyGuard inner(busy);
        EXPECT_FALSE(inner);
    }
    EXPECT_FALSE(busy);
}
