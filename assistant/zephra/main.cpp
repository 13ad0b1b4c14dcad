// Zephra Admin Tool: the server control assistant for the local MySQL server.
#include "assistant/AssistantClasses.h"
#include "assistant/AssistantProgram.h"
#include "assistant/engine/SystemTools.h"
#include "assistant/framework/AKMainController.h"
#include "ui/TerminationSignals.h"

#include <QApplication>

int main(int argc, char **argv)
{
    using namespace veldry::assistant;
    // The callback takes a QApplication, so the controller and whatever it creates come into being
    // only once the application exists.
    return runProgram(argc, argv,
                      { "zephra-admin-tool", QStringLiteral("Zephra Admin Tool"),
                        QStringLiteral(":/images/zephra-logo.png"),
                        QStringLiteral("checks, starts and stops the local MySQL server and "
                                       "sets it up, with administrator rights.") },
                      [](QApplication &app) {
                          veldry::ui::TerminationSignals::install(&app);
                          // Applied first, so the store already has the timeout when the classes
                          // are registered and the controller is created.
                          applyConnectTimeout(SystemTools::programStore());
                          // Both registrations come before awakeFromNib(), because the registry
                          // returns nullptr for a pane or engine name it does not hold yet.
                          registerSetupClasses();
                          registerServerControlClasses();
                          auto *controller = new AKMainController(&app);
                          controller->setLaunchActionsShown(true);
                          // Comes last, after the launch actions are switched on, so the
                          // controller wakes with its settings complete.
                          controller->awakeFromNib();
                          return controller;
                      });
}
