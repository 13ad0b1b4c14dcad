#include "AKStopPaneController.h"

#include "HollinProcessEngine.h"
#include "TaggedButtons.h"
#include "assistant/framework/AKMainController.h"
#include "ui/Spinner.h"

#include <QProgressBar>
#include <QPushButton>

void AKStopPaneController::awakeFromNib()
{
    IBprogress_ = control<QProgressBar>("IBprogress_");
    IBsettings_ = control<QWidget>("IBsettings_");
    IBbutton_ = control<QPushButton>("IBbutton_");
    m_spinner = control<veldry::ui::Spinner>("progressSpinner");
    if (IBbutton_)
        connect(IBbutton_, &QPushButton::clicked, this, &AKStopPaneController::configure);
    // The check boxes only show the choices made on the earlier panes.
    if (IBsettings_) {
        for (QAbstractButton *box : IBsettings_->findChildren<QAbstractButton *>())
            box->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

void AKStopPaneController::initPaneWithEngine(AKProcessEngine *engine)
{
    auto *hollin = qobject_cast<HollinProcessEngine *>(engine);
    if (!hollin)
        return;
    TaggedButtons::setOn(IBsettings_, 0, hollin->startOnReboot());
    TaggedButtons::setOn(IBsettings_, 1, hollin->createDBAUser());
    TaggedButtons::setOn(IBsettings_, 2, hollin->createSystemDB());
    TaggedButtons::setOn(IBsettings_, 3, hollin->createApplicationLinks());
    TaggedButtons::setOn(IBsettings_, 4, hollin->installManPages());
    TaggedButtons::setOn(IBsettings_, 5, hollin->startMySQL());
}

void AKStopPaneController::configure()
{
    if (!mainController_)
        return;
    if (IBbutton_ && IBbutton_->text() == QLatin1String("Configure"))
        mainController_->finishSetUp();
    else
        mainController_->endAssistant();
}

void AKStopPaneController::setProgress(int value)
{
    if (!IBprogress_)
        return;
    IBprogress_->setValue(value);
    IBprogress_->repaint();
}

void AKStopPaneController::processWithEngine(AKProcessEngine *engine)
{
    auto *hollin = qobject_cast<HollinProcessEngine *>(engine);
    if (!hollin || !hollin->authUserExec())
        return; // refused: the button keeps "Configure", so the user may try again

    if (m_spinner)
        m_spinner->start();
    setProgress(10);
    if (hollin->startOnReboot()) {
        hollin->setAutostartOption(true);
        hollin->createStartupItem();
        hollin->createStartupEnvironment();
    }
    setProgress(20);
    if (hollin->createSystemDB())
        hollin->createMySQLStartupDB();
    setProgress(30);
    if (hollin->createApplicationLinks())
        hollin->createAppleCLI();
    setProgress(50);
    if (hollin->installManPages())
        hollin->copyAppleManPages();
    setProgress(70);
    if (hollin->startMySQL())
        hollin->startMySQLNow();
    setProgress(100);
    if (m_spinner)
        m_spinner->stop();
    if (IBbutton_)
        IBbutton_->setText(QStringLiteral("Close"));
}
