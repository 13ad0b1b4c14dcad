#include "shell/ManagerContext.h"
#include "shell/ServerList.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Veldry Manager"));
    QApplication::setDesktopFileName(QStringLiteral("veldry-manager"));

    auto &store = veldry::manager::ManagerContext::preferences();
    veldry::manager::ServerList::registerDefaults(store);
    store.flush();

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Veldry Manager"));
    window.resize(640, 400);
    window.show();
    return app.exec();
}
