#pragma once

#include "assistant/framework/AKPaneController.h"

class QProgressBar;
class QPushButton;
namespace veldry::ui {
class Spinner;
}

// The conclusion: shows the chosen steps (IBsettings_, tags 0 start at boot, 1 DBA user, 2 system
// databases, 3 application links, 4 manual pages, 5 start MySQL) and runs them when the user
// presses IBbutton_ ("Configure", then "Close"), moving IBprogress_ from 10 to 100.
class AKStopPaneController : public AKPaneController
{
    Q_OBJECT

public:
    void awakeFromNib() override;
    void initPaneWithEngine(AKProcessEngine *engine) override;
    void processWithEngine(AKProcessEngine *engine) override;

public slots:
    void configure();

private:
    void setProgress(int value);

    QProgressBar *IBprogress_ = nullptr;
    QWidget *IBsettings_ = nullptr;
    QPushButton *IBbutton_ = nullptr;
    veldry::ui::Spinner *m_spinner = nullptr;
};
