#pragma once

#include "assistant/framework/AKPaneController.h"

class HollinProcessEngine;
class QLabel;
class QMessageBox;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
namespace veldry::ui {
class Spinner;
}

// The conclusion: shows the chosen steps (IBsettings_, tags 0 start at boot, 1 DBA user, 2 system
// databases, 3 application links, 4 manual pages, 5 start MySQL) and runs them when the user
// presses IBbutton_ ("Configure", then "Close"), moving IBprogress_ from 10 to 100. A step that
// fails ends the run there: the bar stays where that step began, conclusionInfo names the step, its
// tool and what the step changed, conclusionOutput shows what the tool said, and the button reads
// "Close". When start at boot is chosen and the data folder is there already, Configure first asks
// whether its owners may change (dataFolderAlert, opened with open(); "Keep Owners" is the
// default, "Change Owners" the explicit yes); closing the alert without a choice runs nothing.
class AKStopPaneController : public AKPaneController
{
    Q_OBJECT

public:
    void awakeFromNib() override;
    void initPaneWithEngine(AKProcessEngine *engine) override;
    void processWithEngine(AKProcessEngine *engine) override;

public slots:
    void configure();

public:
    // The open data-folder question, or nullptr.
    QMessageBox *dataFolderAlert() const { return m_dataFolderAlert; }

private:
    void setProgress(int value);
    // The steps of the run in order; false when one failed (it is shown).
    bool runSteps(HollinProcessEngine *engine);
    // False (and the failure shown) when the step did not succeed.
    bool step(HollinProcessEngine *engine, const QString &name, bool succeeded);
    void showFailure(const QString &name, HollinProcessEngine *engine);
    // Asks whether the existing data folder may be re-owned, then runs (or not).
    void askAboutDataFolder(HollinProcessEngine *engine);

    QProgressBar *IBprogress_ = nullptr;
    QWidget *IBsettings_ = nullptr;
    QPushButton *IBbutton_ = nullptr;
    QLabel *m_info = nullptr;
    QPlainTextEdit *m_output = nullptr;
    veldry::ui::Spinner *m_spinner = nullptr;
    QMessageBox *m_dataFolderAlert = nullptr;
};
