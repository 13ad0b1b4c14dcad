/*
 * Sets up the generated form and lets the main controller accept or refuse a close.
 */
#include "AssistantWindow.h"

#include "AKMainController.h"
#include "ui_AssistantWindow.h"

#include <QCloseEvent>

AssistantWindow::AssistantWindow(AKMainController *controller)
    : m_ui(std::make_unique<Ui::AssistantWindow>())
    , m_controller(controller)
{
    m_ui->setupUi(this);
}

// Defined here, where Ui::AssistantWindow is a complete type, as the unique_ptr needs to delete
// it.
AssistantWindow::~AssistantWindow() = default;

void AssistantWindow::closeEvent(QCloseEvent *event)
{
    // The QPointer turns null once the controller is destroyed; the window then closes without
    // asking.
    if (!m_controller || m_controller->windowShouldClose())
        event->accept();
    else
        event->ignore();
}
