// A termination signal ends the program through its windows' close events and the event loop,
// as closing them by hand does.
#include "ui/TerminationSignals.h"

#include <QApplication>
#include <QCloseEvent>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <csignal>

namespace {

class RecordingWindow : public QWidget
{
public:
    int closes = 0;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        ++closes;
        event->accept();
    }
};

TEST(TerminationSignals, SigtermClosesTheWindowsAndEndsTheEventLoop)
{
    auto *handler = veldry::ui::TerminationSignals::install(qApp);
    ASSERT_NE(handler, nullptr);
    // Installed once per process.
    EXPECT_EQ(veldry::ui::TerminationSignals::install(qApp), nullptr);

    for (int signal : { SIGTERM, SIGINT, SIGHUP }) {
        SCOPED_TRACE(signal);
        RecordingWindow window;
        window.show();
        bool requested = false;
        const auto connection
            = QObject::connect(handler, &veldry::ui::TerminationSignals::terminationRequested,
                               [&requested] { requested = true; });
        QTimer::singleShot(0, [signal] { std::raise(signal); });
        // A watchdog: without the handler the test would hang here (or the process would die).
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        watchdog.start(5000);
        EXPECT_EQ(QApplication::exec(), 0);
        QObject::disconnect(connection);
        EXPECT_TRUE(requested);
        EXPECT_EQ(window.closes, 1);
        EXPECT_FALSE(window.isVisible());
    }
}

} // namespace
