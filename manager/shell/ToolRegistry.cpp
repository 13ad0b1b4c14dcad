#include "ToolRegistry.h"

#include <QHash>

namespace veldry::manager {

namespace {
struct Registry
{
    QHash<QString, ToolRegistry::Factory> factories;
    std::function<void(QObject *)> openedHook;
};
Registry &registry()
{
    static Registry r;
    return r;
}
} // namespace

void ToolRegistry::add(const QString &controllerName, Factory factory)
{
    registry().factories.insert(controllerName, std::move(factory));
}

bool ToolRegistry::has(const QString &controllerName)
{
    return registry().factories.contains(controllerName);
}

QObject *ToolRegistry::open(const QString &controllerName)
{
    const auto it = registry().factories.constFind(controllerName);
    if (it == registry().factories.constEnd())
        return nullptr;
    QObject *controller = (*it)(QStringLiteral("localhost"));
    if (!controller)
        return nullptr;
    if (registry().openedHook)
        registry().openedHook(controller);
    QMetaObject::invokeMethod(controller, "activateDoc");
    return controller;
}

void ToolRegistry::setOpenedHook(std::function<void(QObject *)> hook)
{
    registry().openedHook = std::move(hook);
}

} // namespace veldry::manager
