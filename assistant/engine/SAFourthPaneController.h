#pragma once

#include "assistant/framework/AKPaneController.h"

class QLineEdit;

// Database administrator: copies the name and password into the engine. Always passes.
class SAFourthPaneController : public AKPaneController
{
    Q_OBJECT

public:
    void awakeFromNib() override;
    bool checkPaneValuesWithEngine(AKProcessEngine *engine) override;

private:
    QLineEdit *IBusername_ = nullptr;
    QLineEdit *IBpassword_ = nullptr;
};
