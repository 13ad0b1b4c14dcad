#include "JobsTools.h"

#include "DBBackupController.h"
#include "crontabController.h"

#include "shell/ToolRegistry.h"

namespace veldry::manager::jobs {

namespace {
template<typename Controller> QObject *openWindow(const QString &server)
{
    auto *controller = new Controller;
    controller->setAttribute(Qt::WA_DeleteOnClose);
    if (!controller->initWithServer(server)) {
        delete controller;
        return nullptr;
    }
    return controller;
}
} // namespace

void registerTools()
{
    ToolRegistry::add(QStringLiteral("DBBackupController"), &openWindow<DBBackupController>);
    ToolRegistry::add(QStringLiteral("crontabController"), &openWindow<crontabController>);
}

} // namespace veldry::manager::jobs
