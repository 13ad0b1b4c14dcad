// Zephra Admin Tool: the server control assistant for the local MySQL server.
#include "assistant/AssistantClasses.h"
#include "assistant/engine/SystemTools.h"
#include "assistant/framework/AKMainController.h"
#include "assistant/framework/AssistantLog.h"
#include "keyring/SecretServiceCredentialStore.h"
#include "ui/SingleInstance.h"
#include "ui/TerminationSignals.h"

#include <QApplication>

int main(int argc, char **argv)
{
    // Before any library looks for the session bus (Qt's platform plugin may, at start).
    veldry::keyring::SecretServiceCredentialStore::preventBusAutolaunch();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zephra-admin-tool"));
    QApplication::setApplicationDisplayName(QStringLiteral("Zephra Admin Tool"));
    QGuiApplication::setDesktopFileName(QStringLiteral("zephra-admin-tool"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/zephra-logo.png")));
    veldry::assistant::installSystemLog("zephra-admin-tool");
    // A second start only brings the running window to the front.
    auto *instance = new veldry::ui::SingleInstance(QStringLiteral("zephra-admin-tool"), &app);
    if (!instance->claim())
        return 0;
    veldry::ui::TerminationSignals::install(&app);
    veldry::assistant::applyConnectTimeout(SystemTools::programStore());

    veldry::assistant::registerSetupClasses();
    veldry::assistant::registerServerControlClasses();

    auto *controller = new AKMainController(&app);
    controller->setLaunchActionsShown(true);
    controller->awakeFromNib();
    controller->window()->show();
    veldry::assistant::reportPreferencesReadProblem(SystemTools::programStore(),
                                                    controller->window());
    QObject::connect(instance, &veldry::ui::SingleInstance::activationRequested,
                     controller->window(), [window = controller->window()] {
                         window->show();
                         window->raise();
                         window->activateWindow();
                     });
    return app.exec();
}
