#pragma once

#include <QObject>

class QSocketNotifier;

namespace veldry::ui {

// Ends the program the way closing its windows does when the session asks it to (SIGTERM at
// logout, SIGINT from a terminal, SIGHUP): the windows get their close events, so they save what
// they keep (frames, settings), then the event loop ends with status 0. The handler itself only
// writes a byte to a pipe; the work happens on the UI thread. Install once, after QApplication.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    static TerminationSignals *install(QObject *parent);

signals:
    void terminationRequested();

private:
    explicit TerminationSignals(QObject *parent);
    void handle();
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace veldry::ui
