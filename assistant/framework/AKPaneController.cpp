/*
 * Supplies the defaults of the pane protocol and loads a pane's view. The defaults accept any
 * values, do no work and go on in list order, so a pane overrides only the steps it needs.
 */
#include "AKPaneController.h"

#include "AssistantLog.h"
#include "AssistantResources.h"

#include <QApplication>

AKPaneController::AKPaneController(QObject *parent)
    : QObject(parent)
{
}

AKPaneController::~AKPaneController()
{
    // A root view never shown has no parent widget to delete it.
    if (relativeRootView_ && !relativeRootView_->parentWidget())
        delete relativeRootView_;
}

void AKPaneController::loadPaneNib(const QString &nibName, AKMainController *mainController)
{
    // A second call keeps the loaded view. After a failure the pointer is still null, so another
    // call tries again.
    if (relativeRootView_)
        return;
    mainController_ = mainController;
    previousPaneIndex_ = -1;
    relativeRootView_ = AssistantResources::loadWindowResource(nibName);
    if (!relativeRootView_) {
        qCWarning(lcAssistant, "A problem occured while loading the nib %s", qPrintable(nibName));
        QApplication::beep();
        return;
    }
    // Runs after the view and mainController_ are set, since overrides look up their controls in
    // that view.
    awakeFromNib();
}

void AKPaneController::awakeFromNib() {}

void AKPaneController::initPaneWithEngine(AKProcessEngine *) {}

QString AKPaneController::nextPaneName()
{
    return {};
}

bool AKPaneController::checkPaneValuesWithEngine(AKProcessEngine *)
{
    return true;
}

void AKPaneController::processWithEngine(AKProcessEngine *) {}
