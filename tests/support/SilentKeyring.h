#pragma once

// A keyring that never answers a read, for the tests of the windows that wait on it: only the
// window's Stop (pressed with the mouse 100 ms into the wait) ends the wait; after five seconds
// without one the read gives up, so a window that shows no Stop fails its test instead of hanging.
// It records what the window showed while it waited.

#include "keyring/CredentialStore.h"
#include "ui/BlockingCall.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace veldry::test {

class SilentKeyring : public keyring::MemoryCredentialStore
{
public:
    ReadResult read(const QString &) override
    {
        ++reads;
        const WaitFeedback &fb = feedback();
        if (fb.showWaiting)
            fb.showWaiting(true);
        const ui::StopControl stop = fb.stopControl ? fb.stopControl() : ui::StopControl();
        auto *button = qobject_cast<QAbstractButton *>(stop.control());
        QTimer::singleShot(100, [this, button] {
            if (!button)
                return;
            stopShown = !button->isHidden();
            if (auto *label = button->window()->findChild<QLabel *>("statusText"))
                textDuringWait = label->text();
            QTest::mouseClick(button, Qt::LeftButton);
        });
        QElapsedTimer clock;
        clock.start();
        // Without a Stop to press the wait would last for ever: give up after five seconds.
        ui::waitUntilDone(
            [](std::function<void()> done) { QTimer::singleShot(5000, std::move(done)); }, stop,
            true);
        waitedMs = clock.elapsed();
        if (fb.showWaiting)
            fb.showWaiting(false);
        return { Status::Failed, {} };
    }
    int reads = 0;
    bool stopShown = false;
    QString textDuringWait;
    qint64 waitedMs = -1;
};

} // namespace veldry::test
