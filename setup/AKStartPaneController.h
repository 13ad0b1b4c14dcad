#pragma once

#include "assistant/framework/AKPaneController.h"

namespace veldry::setup {

// The introduction: a pane that only shows its window resource; every pane operation is the
// base pane's.
class AKStartPaneController : public AKPaneController
{
    Q_OBJECT

public:
    using AKPaneController::AKPaneController;
};

} // namespace veldry::setup
