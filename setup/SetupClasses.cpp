#include "SetupClasses.h"

#include "AKStartPaneController.h"
#include "SAThirdPaneController.h"
#include "assistant/AssistantClasses.h"
#include "assistant/framework/AssistantRegistry.h"

static void initSetupResources()
{
    Q_INIT_RESOURCE(setup);
}

namespace veldry::setup {

void initResources()
{
    static const bool done = (initSetupResources(), true);
    Q_UNUSED(done);
}

void registerClasses()
{
    assistant::registerSetupClasses();
    // Registered after the framework's, so these names make the setup assistant's panes.
    AssistantRegistry::registerPane<AKStartPaneController>(QStringLiteral("AKStartPaneController"));
    AssistantRegistry::registerPane<SAThirdPaneController>(QStringLiteral("SAThirdPaneController"));
}

} // namespace veldry::setup
