#include "AssistantClasses.h"

#include "control/AKStartPaneController.h"
#include "engine/AKStopPaneController.h"
#include "engine/HollinProcessEngine.h"
#include "engine/SAFourthPaneController.h"
#include "engine/SASecondPaneController.h"
#include "engine/SAThirdPaneController.h"
#include "framework/AssistantRegistry.h"

namespace veldry::assistant {

void registerSetupClasses()
{
    AssistantRegistry::registerEngine<HollinProcessEngine>(QStringLiteral("HollinProcessEngine"));
    AssistantRegistry::registerPane<SASecondPaneController>(QStringLiteral("SASecondPaneController"));
    AssistantRegistry::registerPane<SAThirdPaneController>(QStringLiteral("SAThirdPaneController"));
    AssistantRegistry::registerPane<SAFourthPaneController>(QStringLiteral("SAFourthPaneController"));
    AssistantRegistry::registerPane<AKStopPaneController>(QStringLiteral("AKStopPaneController"));
}

void registerServerControlClasses()
{
    AssistantRegistry::registerPane<AKStartPaneController>(QStringLiteral("AKStartPaneController"));
}

} // namespace veldry::assistant
