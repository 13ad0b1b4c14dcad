#include "AssistantProgram.h"

#include "AssistantClasses.h"
#include "engine/SystemTools.h"
#include "framework/AKMainController.h"
#include "framework/AssistantLog.h"
#include "keyring/SecretServiceCredentialStore.h"
#include "ui/ProgramInfo.h"
#include "ui/SingleInstance.h"
#include "ui/WindowPlacement.h"

#include <QApplication>
#include <QIcon>

namespace veldry::assistant {

int runProgram(int argc,
               char **argv,
               const ProgramIdentity &program,
               const std::function<AKMainController *(QApplication &app)> &makeController)
{
    const QString name = QString::fromLatin1(program.name);
    const ui::ProgramInfo info { name, program.displayName, program.summary };
    if (const auto status = ui::answerHelpOrVersion(argc, argv, info))
        return *status;
    // Before any library looks for the session bus (Qt's platform plugin may, at start).
    keyring::SecretServiceCredentialStore::preventBusAutolaunch();
    QApplication app(argc, argv);
    if (const auto status = ui::refuseOtherArguments(info))
        return *status;
    QApplication::setApplicationName(name);
    QApplication::setApplicationDisplayName(program.displayName);
    QGuiApplication::setDesktopFileName(name);
    QApplication::setWindowIcon(QIcon(program.iconPath));
    installSystemLog(program.name);
    // A second start only brings the running window to the front.
    auto *instance = new ui::SingleInstance(name, &app);
    if (!instance->claim())
        return 0;

    AKMainController *controller = makeController(app);
    QWidget *window = controller->window();
    ui::addHelpMenu(window);
    // On screen and no larger than it, its content scrolling where it needs more room.
    ui::WindowPlacement::placeNew(window);
    ui::WindowPlacement::finishStartup();
    window->show();
    reportPreferencesReadProblem(SystemTools::programStore(), window);
    QObject::connect(instance, &ui::SingleInstance::activationRequested, window, [window] {
        window->show();
        window->raise();
        window->activateWindow();
    });
    return app.exec();
}

} // namespace veldry::assistant
