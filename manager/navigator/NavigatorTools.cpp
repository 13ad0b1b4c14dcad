#include "NavigatorTools.h"

#include "DataViewController.h"

#include "shell/ToolRegistry.h"

namespace veldry::manager::navigator {

void registerTools()
{
    ToolRegistry::add(QStringLiteral("DataViewController"), [](const QString &server) -> QObject * {
        auto *controller = new DataViewController;
        if (!controller->initWithServer(server)) {
            delete controller;
            return nullptr;
        }
        return controller;
    });
}

} // namespace veldry::manager::navigator
