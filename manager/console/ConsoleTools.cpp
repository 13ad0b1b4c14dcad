#include "ConsoleTools.h"

#include "SQLConsoleController.h"

#include "shell/ToolRegistry.h"

namespace veldry::manager::console {

void registerTools()
{
    ToolRegistry::add(QStringLiteral("SQLConsoleController"),
                      [](const QString &server) -> QObject * {
                          auto *console = new SQLConsoleController;
                          console->setAttribute(Qt::WA_DeleteOnClose);
                          if (!console->initWithServer(server)) {
                              delete console;
                              return nullptr;
                          }
                          return console;
                      });
}

} // namespace veldry::manager::console
