// Veldry Setup Assistant: the first-time setup of a MySQL installation on this machine.
#include "AKMainController.h"
#include "SetupClasses.h"
#include "assistant/AssistantClasses.h"
#include "assistant/engine/SystemTools.h"
#include "assistant/framework/AssistantLog.h"
#include "keyring/SecretServiceCredentialStore.h"
#include "ui/SingleInstance.h"

#include <QApplication>

int main(int argc, char **argv)
{
    // Before any library looks for the session bus (Qt's platform plugin may, at start).
    veldry::keyring::SecretServiceCredentialStore::preventBusAutolaunch();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("veldry-setup-assistant"));
    QApplication::setApplicationDisplayName(QStringLiteral("Veldry Setup Assistant"));
    QGuiApplication::setDesktopFileName(QStringLiteral("veldry-setup-assistant"));
    veldry::setup::initResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/veldry-setup-logo.png")));
    veldry::assistant::installSystemLog("veldry-setup-assistant");
    // A second start only brings the running window to the front.
    auto *instance = new veldry::ui::SingleInstance(QStringLiteral("veldry-setup-assistant"), &app);
    if (!instance->claim())
        return 0;

    veldry::setup::registerClasses();
    auto *controller = new veldry::setup::AKMainController(&app);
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
