#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

namespace Ui {
class AssistantWindow;
}
class AKMainController;

// The assistant's window (window resource "AssistantWindow.ui"): the logo and pane list down the
// side, the pane title, the box and the buttons. Closing it asks the main controller.
class AssistantWindow : public QWidget
{
    Q_OBJECT

public:
    explicit AssistantWindow(AKMainController *controller);
    ~AssistantWindow() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    std::unique_ptr<Ui::AssistantWindow> m_ui;
    QPointer<AKMainController> m_controller;
};
