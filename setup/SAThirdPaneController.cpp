/*
 * Chooses what Next opens after the steps pane: list order or a named jump.
 */
#include "SAThirdPaneController.h"

#include "assistant/engine/TaggedButtons.h"

namespace veldry::setup {

QString SAThirdPaneController::nextPaneName()
{
    if (TaggedButtons::isOn(IBapplicationSettings_, 1))
        return {};
    return QStringLiteral("Conclusion");
}

} // namespace veldry::setup
