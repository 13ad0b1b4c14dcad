/*
 * Copies the state of two check-box groups into the engine when Next leaves the pane.
 */
#include "SAThirdPaneController.h"

#include "HollinProcessEngine.h"
#include "TaggedButtons.h"

using TaggedButtons::isOn;

void SAThirdPaneController::awakeFromNib()
{
    IBapplicationSettings_ = control<QWidget>("IBapplicationSettings_");
    IBdocumentSettings_ = control<QWidget>("IBdocumentSettings_");
}

bool SAThirdPaneController::checkPaneValuesWithEngine(AKProcessEngine *engine)
{
    // The numbers are the buttons' "tag" properties, not their positions, so they must match the
    // window resource. A missing group or button reads as off.
    if (auto *hollin = qobject_cast<HollinProcessEngine *>(engine)) {
        hollin->setStartOnReboot(isOn(IBapplicationSettings_, 0));
        hollin->setCreateDBAUser(isOn(IBapplicationSettings_, 1));
        hollin->setCreateSystemDB(isOn(IBapplicationSettings_, 2));
        hollin->setStartMySQL(isOn(IBapplicationSettings_, 3));
        hollin->setCreateApplicationLinks(isOn(IBdocumentSettings_, 0));
        hollin->setInstallManPages(isOn(IBdocumentSettings_, 1));
    }
    return true;
}
