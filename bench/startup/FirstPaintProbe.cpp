// Preloaded into a Qt Widgets program by the start-up benchmarks (LD_PRELOAD): at the first paint
// of the widget named in VELDRY_PROBE_WIDGET (its own or its viewport's; any widget when unset) it
// lets that paint finish, prints "painted" and ends the process at once, so the parent's clock
// reads the time from the program's start to its first screen.
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

namespace {

class Probe : public QObject
{
public:
    QByteArray target = qgetenv("VELDRY_PROBE_WIDGET");
    bool seen = false;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (seen || event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        const bool hit = target.isEmpty() || widget->objectName().toUtf8() == target
            || (widget->parentWidget() && widget->parentWidget()->objectName().toUtf8() == target);
        if (!hit)
            return false;
        seen = true;
        // After this paint and whatever it flushes to the window.
        QTimer::singleShot(0, [] {
            std::fputs("painted\n", stdout);
            std::fflush(stdout);
            _exit(0);
        });
        return false;
    }
};

void install()
{
    QCoreApplication::instance()->installEventFilter(new Probe);
}

struct Registration
{
    Registration() { qAddPreRoutine(install); }
} registration;

} // namespace
