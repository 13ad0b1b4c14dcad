// Zephra Admin Tool: the server control assistant for the local MySQL server.
#include "assistant/AssistantClasses.h"
#include "assistant/engine/SystemTools.h"
#include "assistant/framework/AKMainController.h"
#include "assistant/framework/AssistantLog.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zephra-admin-tool"));
    QApplication::setApplicationDisplayName(QStringLiteral("Zephra Admin Tool"));
    QGuiApplication::setDesktopFileName(QStringLiteral("zephra-admin-tool"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/zephra-logo.png")));
    veldry::assistant::installSystemLog("zephra-admin-tool");
    veldry::assistant::applyConnectTimeout(SystemTools::programStore());

    veldry::assistant::registerSetupClasses();
    veldry::assistant::registerServerControlClasses();

    auto *controller = new AKMainController(&app);
    controller->setLaunchActionsShown(true);
    controller->awakeFromNib();
    controller->window()->show();
    return app.exec();
}
