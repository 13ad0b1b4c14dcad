#pragma once

#include "assistant/framework/AKPaneController.h"

// Installation steps: IBapplicationSettings_ (tags 0 start at boot, 1 create a DBA user, 2 create
// the system databases, 3 start MySQL) and IBdocumentSettings_ (0 application links, 1 manual
// pages). The check always passes.
class SAThirdPaneController : public AKPaneController
{
    Q_OBJECT

public:
    void awakeFromNib() override;
    bool checkPaneValuesWithEngine(AKProcessEngine *engine) override;

protected:
    QWidget *IBapplicationSettings_ = nullptr;
    QWidget *IBdocumentSettings_ = nullptr;
};
