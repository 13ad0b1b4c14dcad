#pragma once

#include <QObject>

// Base of the assistants' process engines: the object every pane of one assistant shares. Panes
// store their checked values in it on Next, and the final pane's run reads them. UI thread.
class AKProcessEngine : public QObject
{
    Q_OBJECT

public:
    explicit AKProcessEngine(QObject *parent = nullptr);

    // Called around the process chain by AKMainController::finishSetUp; nothing by default.
    virtual void startProcess();
    virtual void endProcess();
};
