#pragma once

#include "assistant/framework/AKPaneController.h"

#include <QMessageBox>
#include <QPointer>

// Installation source: tag 0 this suite's distribution, 1 Apple's, 2 any other (refused with an
// alert sheet, which keeps the assistant on this pane).
class SASecondPaneController : public AKPaneController
{
    Q_OBJECT

public:
    void awakeFromNib() override;
    bool checkPaneValuesWithEngine(AKProcessEngine *engine) override;

    // The open "Not supported" alert, if any (tests close it).
    QMessageBox *alert() const { return m_alert; }

private:
    QWidget *IBmatrix_ = nullptr;
    QPointer<QMessageBox> m_alert;
};
