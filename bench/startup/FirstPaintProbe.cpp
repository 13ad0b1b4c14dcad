// Preloaded into a Qt Widgets program by the start-up benchmarks (LD_PRELOAD): at the first paint
// of the widget named in VELDRY_PROBE_WIDGET (its own or its viewport's; any widget when unset) it
// lets that paint finish, prints when the libraries were loaded, when the application object was
// made and when the paint was done (CLOCK_MONOTONIC, nanoseconds), then the processor time the
// process used up to then, and ends the process at once, so
// the parent's clock reads the time from the program's start to its first screen.
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

long long nowNs()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

// When the libraries were loaded (this runs before main) and when the application object came.
long long loadedNs = 0;
long long applicationNs = 0;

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
            // The processor time of all its threads so far: what the start cost, without the
            // time it waited for a processor on a busy machine.
            timespec cpu {};
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
            std::printf("loaded %lld application %lld painted %lld cpu %lld\n", loadedNs,
                        applicationNs, nowNs(), (long long)cpu.tv_sec * 1000000000LL + cpu.tv_nsec);
            std::fflush(stdout);
            _exit(0);
        });
        return false;
    }
};

void install()
{
    applicationNs = nowNs();
    QCoreApplication::instance()->installEventFilter(new Probe);
}

struct Registration
{
    Registration()
    {
        loadedNs = nowNs();
        qAddPreRoutine(install);
    }
} registration;

} // namespace
