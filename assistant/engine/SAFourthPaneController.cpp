/*
 * Finds the two fields once the pane's window resource has loaded, and on Next copies their text
 * into the engine; a missing field is stored as a null string.
 */
#include "SAFourthPaneController.h"

#include "HollinProcessEngine.h"

#include <QLineEdit>

void SAFourthPaneController::awakeFromNib()
{
    IBusername_ = control<QLineEdit>("IBusername_");
    IBpassword_ = control<QLineEdit>("IBpassword_");
}

bool SAFourthPaneController::checkPaneValuesWithEngine(AKProcessEngine *engine)
{
    if (auto *hollin = qobject_cast<HollinProcessEngine *>(engine)) {
        hollin->setUsername(IBusername_ ? IBusername_->text() : QString());
        hollin->setPassword(IBpassword_ ? IBpassword_->text() : QString());
    }
    return true;
}
