#pragma once

#include "assistant/engine/SAThirdPaneController.h"

namespace veldry::setup {

// The installation steps with the setup assistant's path: without the DBA-user box
// (IBapplicationSettings_ tag 1) Next skips the administrator pane and goes to "Conclusion".
class SAThirdPaneController : public ::SAThirdPaneController
{
    Q_OBJECT

public:
    QString nextPaneName() override;
};

} // namespace veldry::setup
