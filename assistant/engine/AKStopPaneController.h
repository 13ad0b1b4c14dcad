#pragma once

#include "assistant/framework/AKPaneController.h"

class HollinProcessEngine;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
namespace veldry::ui {
class Spinner;
}

// The conclusion: shows the chosen steps (IBsettings_, tags 0 start at boot, 1 DBA user, 2 system
// databases, 3 application links, 4 manual pages, 5 start MySQL) and runs them when the user
// presses IBbutton_ ("Configure", then "Close"), moving IBprogress_ from 10 to 100. A step that
// fails ends the run there: the bar stays where that step began, conclusionInfo names the step and
// its tool, conclusionOutput shows what the tool said, and the button reads "Close".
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
    // The steps of the run in order; false when one failed (it is shown).
    bool runSteps(HollinProcessEngine *engine);
    // False (and the failure shown) when the step did not succeed.
    bool step(HollinProcessEngine *engine, const QString &name, bool succeeded);
    void showFailure(const QString &name, HollinProcessEngine *engine);

    QProgressBar *IBprogress_ = nullptr;
    QWidget *IBsettings_ = nullptr;
    QPushButton *IBbutton_ = nullptr;
    QLabel *m_info = nullptr;
    QPlainTextEdit *m_output = nullptr;
    veldry::ui::Spinner *m_spinner = nullptr;
};
