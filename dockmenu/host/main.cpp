// zephra-dock: shows the suite's dockling as a system-tray icon with its menu.
#include "DockHost.h"
#include "keyring/SecretServiceCredentialStore.h"
#include "ui/ProgramInfo.h"
#include "ui/SingleInstance.h"
#include "ui/TerminationSignals.h"

#include <QApplication>
#include <QIcon>
#include <QWidget>
#include <cstdio>

int main(int argc, char *argv[])
{
    const veldry::ui::ProgramInfo program {
        QStringLiteral("zephra-dock"), QStringLiteral("Zephra Server Manager Dockling"),
        QStringLiteral("a tray icon whose menu starts the suite's programs.")
    };
    // Answered before QApplication exists, so asking for help or the version needs no display.
    if (const auto status = veldry::ui::answerHelpOrVersion(argc, argv, program))
        return *status;
    // Has to come before the QApplication constructor, since Qt's platform plugin may look for the
    // session bus while starting.
    veldry::keyring::SecretServiceCredentialStore::preventBusAutolaunch();
    QApplication app(argc, argv);
    // The constructor above has already taken Qt's own options, such as -platform, out of the
    // argument list.
    if (const auto status = veldry::ui::refuseOtherArguments(program))
        return *status;
    QApplication::setApplicationName(QStringLiteral("Zephra Server Manager"));
    QApplication::setDesktopFileName(QStringLiteral("zephra-dock"));
    // The tray icon is the only window-like thing; closing the notice must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);

    auto *instance = new veldry::ui::SingleInstance(QStringLiteral("zephra-dock"), &app);
    // Another instance already shows the icon, so a second start counts as success and ends
    // quietly.
    if (!instance->claim())
        return 0;
    veldry::ui::TerminationSignals::install(&app);

    auto *host = new veldry::dockmenu::DockHost(&app);
    const QString bundle = veldry::dockmenu::DockHost::findBundle();
    if (bundle.isEmpty() || !host->load(bundle)) {
        std::fprintf(stderr, "zephra-dock: %s\n",
                     qPrintable(bundle.isEmpty()
                                    ? QStringLiteral("the dockling bundle is not installed.")
                                    : host->errorString()));
        return 1;
    }
    QApplication::setWindowIcon(QIcon(host->tile()->grab()));
    host->showIcon();
    // Connecting after load() misses nothing: "Quit" can only be picked once the event loop runs.
    QObject::connect(host, &veldry::dockmenu::DockHost::quitRequested, &app,
                     &QCoreApplication::quit);
    // Ends the plug-in while the application object is still whole. The host is a child of `app`
    // and is destroyed with it, and its destructor then finds the plug-in already ended.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, host,
                     &veldry::dockmenu::DockHost::terminate);
    return app.exec();
}
