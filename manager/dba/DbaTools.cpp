#include "DbaTools.h"

#include "MySQLDBAPanel.h"

#include "shell/ToolRegistry.h"

namespace veldry::manager::dba {

void registerTools()
{
    ToolRegistry::add(QStringLiteral("MySQLDBAPanel"), [](const QString &server) -> QObject * {
        auto *panel = new MySQLDBAPanel;
        if (!panel->initWithServer(server)) {
            delete panel;
            return nullptr;
        }
        return panel;
    });
}

} // namespace veldry::manager::dba
