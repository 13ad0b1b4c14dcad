#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace veldry::ui {

// One instance per program and user. The first instance listens on a local socket named after the
// program id in $XDG_RUNTIME_DIR (only the user may connect); a later start finds it there, asks it
// to bring its main window to the front and is told to end. A socket left behind by an instance
// that crashed answers nobody and is taken over. UI thread only; create it after the application
// object and before any window.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstance(QString programId, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the program's instance (it now listens). False when another
    // instance runs: it has been asked to come to the front, and this process should end.
    bool claim();

    QString socketPath() const;

signals:
    // Another start of the program asked this instance to bring its main window to the front.
    void activationRequested();

private:
    void answer();

    QString m_programId;
    QLocalServer *m_server = nullptr;
};

} // namespace veldry::ui
