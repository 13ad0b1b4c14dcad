#include "CreateTools.h"

#include "CreateDBController.h"
#include "CreateTableController.h"
#include "CreateUserController.h"

#include "shell/ToolRegistry.h"

namespace veldry::manager::create {

namespace {

template<typename Controller> void add(const char *name)
{
    ToolRegistry::add(QString::fromLatin1(name), [](const QString &server) -> QObject * {
        auto *controller = new Controller;
        controller->setAttribute(Qt::WA_DeleteOnClose);
        if (!controller->initWithServer(server)) {
            delete controller;
            return nullptr;
        }
        return controller;
    });
}

} // namespace

void registerTools()
{
    add<CreateTableController>("CreateTableController");
    add<CreateDBController>("CreateDBController");
    add<CreateUserController>("CreateUserController");
}

} // namespace veldry::manager::create
