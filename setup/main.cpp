// Veldry Setup Assistant: the first-time setup of a MySQL installation on this machine.
#include "AKMainController.h"
#include "SetupClasses.h"
#include "assistant/AssistantProgram.h"

#include <QApplication>

int main(int argc, char **argv)
{
    // The window icon is one of these resources.
    veldry::setup::initResources();
    return veldry::assistant::runProgram(
        argc, argv,
        { "veldry-setup-assistant", QStringLiteral("Veldry Setup Assistant"),
          QStringLiteral(":/images/veldry-setup-logo.png"),
          QStringLiteral("the first-time setup of a MySQL installation on this machine.") },
        [](QApplication &app) -> ::AKMainController * {
            veldry::setup::registerClasses();
            auto *controller = new veldry::setup::AKMainController(&app);
            controller->awakeFromNib();
            return controller;
        });
}
