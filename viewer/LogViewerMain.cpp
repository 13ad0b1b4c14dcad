#include "LogViewerMain.h"

#include "LogViewController.h"
#include "LogViewProgram.h"

#include "keyring/SecretServiceCredentialStore.h"
#include "ui/ProgramInfo.h"
#include "ui/SingleInstance.h"

#include <QApplication>
#include <QIcon>

namespace veldry::viewer {

int runLogViewProgram(int argc, char **argv, const LogViewProgram &program)
{
    const ui::ProgramInfo info {
        program.programId, program.mainTitle,
        program.editsFiles
            ? QStringLiteral("the server bundle's configuration files, saved as the administrator.")
            : QStringLiteral("the server bundle's log files, one at a time.")
    };
    if (const auto status = ui::answerHelpOrVersion(argc, argv, info))
        return *status;
    // Before any library looks for the session bus (Qt's platform plugin may, at start).
    keyring::SecretServiceCredentialStore::preventBusAutolaunch();
    QApplication app(argc, argv);
    if (const auto status = ui::refuseOtherArguments(info))
        return *status;
    QApplication::setApplicationName(program.programId);
    QApplication::setApplicationDisplayName(program.mainTitle);
    QGuiApplication::setDesktopFileName(program.programId);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/viewer/%1.png").arg(program.programId)));
    // A second start only brings the running window to the front.
    auto *instance = new ui::SingleInstance(program.programId, &app);
    if (!instance->claim())
        return 0;

    // A top-level window, so the application reaches it; it lives until the event loop ends.
    auto *controller = new LogViewController(program);
    controller->awakeFromNib();
    ui::addHelpMenu(controller);
    reportPreferencesReadProblem(controller->preferencesReadProblem(), controller);
    QObject::connect(instance, &ui::SingleInstance::activationRequested, controller, [controller] {
        controller->show();
        controller->raise();
        controller->activateWindow();
    });
    const int status = app.exec();
    delete controller;
    return status;
}

} // namespace veldry::viewer
