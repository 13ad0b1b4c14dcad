#include "PrivilegesTools.h"

#include "PrivConnectionsController.h"

#include "shell/ToolRegistry.h"

namespace veldry::manager::privileges {

void registerTools()
{
    ToolRegistry::add(QStringLiteral("PrivConnectionsController"),
                      [](const QString &server) -> QObject * {
                          auto *controller = new PrivConnectionsController;
                          if (!controller->initWithServer(server)) {
                              delete controller;
                              return nullptr;
                          }
                          return controller;
                      });
}

} // namespace veldry::manager::privileges
