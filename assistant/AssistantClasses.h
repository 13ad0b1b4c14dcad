#pragma once

// Puts the classes of the assistants into the registry their descriptions name them from.
namespace veldry::assistant {

// HollinProcessEngine, SASecondPaneController, SAThirdPaneController, SAFourthPaneController,
// AKStopPaneController.
void registerSetupClasses();
// AKStartPaneController as the server control pane (Zephra Admin Tool).
void registerServerControlClasses();

} // namespace veldry::assistant
