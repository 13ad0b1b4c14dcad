/*
 * Turns termination signals into an orderly shutdown on the event loop. install() creates a socket
 * pair and routes the signals to onSignal(), which writes a byte to one end. A notifier on the
 * other end wakes handle(), which announces the request, closes the windows and quits.
 */
#include "TerminationSignals.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace veldry::ui {

namespace {

int signalPipe[2] = { -1, -1 };

void onSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe calls here; a full pipe means a request is already pending.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

TerminationSignals *TerminationSignals::install(QObject *parent)
{
    // A valid descriptor marks an earlier install, so a second call returns null and changes
    // nothing.
    if (signalPipe[0] >= 0)
        return nullptr;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0)
        return nullptr;
    auto *self = new TerminationSignals(parent);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : { SIGTERM, SIGINT, SIGHUP })
        ::sigaction(signal, &action, nullptr);
    return self;
}

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    m_notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::handle);
}

void TerminationSignals::handle()
{
    char buffer[16];
    // The non-blocking read empties the socket, so signals that arrived together cause one
    // shutdown.
    while (::read(signalPipe[0], buffer, sizeof buffer) > 0) { }
    emit terminationRequested();
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::closeAllWindows();
    QCoreApplication::quit();
}

} // namespace veldry::ui
