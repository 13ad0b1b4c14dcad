// Veldry Manager: hands control to the main controller and the application's event loop.
#include "RegisterTools.h"

#include "keyring/SecretServiceCredentialStore.h"
#include "shell/AdminController.h"
#include "shell/AppMenu.h"
#include "ui/ProgramInfo.h"
#include "ui/SingleInstance.h"
#include "ui/TerminationSignals.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    const veldry::ui::ProgramInfo program {
        QStringLiteral("veldry-manager"), QStringLiteral("Veldry Manager"),
        QStringLiteral("server list, database navigator, SQL console and administration tools "
                       "for MySQL and MariaDB servers.")
    };
    if (const auto status = veldry::ui::answerHelpOrVersion(argc, argv, program))
        return *status;
    // Before any library looks for the session bus (Qt's platform plugin may, at start).
    veldry::keyring::SecretServiceCredentialStore::preventBusAutolaunch();
    QApplication app(argc, argv);
    if (const auto status = veldry::ui::refuseOtherArguments(program))
        return *status;
    QApplication::setApplicationName(QStringLiteral("Veldry Manager"));
    QApplication::setDesktopFileName(QStringLiteral("veldry-manager"));
    // The program runs while any of its windows is open.
    QApplication::setQuitOnLastWindowClosed(true);

    // A second start only brings the running instance's panel to the front: two instances would
    // write the same preferences and keyring items over each other.
    auto *instance = new veldry::ui::SingleInstance(QStringLiteral("veldry-manager"), &app);
    if (!instance->claim())
        return 0;
    // A logout (SIGTERM) closes the windows as the user would, so they keep what they save.
    veldry::ui::TerminationSignals::install(&app);

    veldry::manager::registerAllTools();

    auto *admin = new veldry::manager::AdminController(&app);
    QObject::connect(instance, &veldry::ui::SingleInstance::activationRequested, admin,
                     &veldry::manager::AdminController::menuShowNavPanel);
    // The installed theme icon when there is one, else the copy built into the program. Looking
    // through the icon theme takes longer than showing the first window, so the windows get their
    // icon once the start-up is over (the desktop shows the desktop entry's meanwhile).
    // Which programs the menus start are installed is asked of the desktop then, too.
    QObject::connect(admin, &veldry::manager::AdminController::startupFinished, &app, [admin] {
        admin->appMenu()->updateEnabled();
        QApplication::setWindowIcon(
            QIcon::fromTheme(QStringLiteral("veldry-manager"),
                             QIcon(QStringLiteral(":/veldry-manager/veldry-manager.png"))));
    });
    admin->start();
    const int status = app.exec();
    delete admin; // its windows go while the application object still exists
    return status;
}
