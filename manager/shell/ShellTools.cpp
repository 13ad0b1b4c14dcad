/*
 * Registers the server control window with ToolRegistry, so it can be opened by controller name.
 */
#include "ShellTools.h"

#include "DBServerController.h"
#include "ToolRegistry.h"

namespace veldry::manager::shell {

void registerTools()
{
    ToolRegistry::add(QStringLiteral("DBServerController"), [](const QString &server) -> QObject * {
        auto *controller = new DBServerController;
        // A controller that fails to initialize is deleted here, since the caller only gets null.
        if (!controller->initWithServer(server)) {
            delete controller;
            return nullptr;
        }
        return controller;
    });
}

} // namespace veldry::manager::shell
