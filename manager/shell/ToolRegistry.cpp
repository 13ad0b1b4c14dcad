#include "ToolRegistry.h"

#include "ui/WindowPlacement.h"

#include <QHash>
#include <QWidget>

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
    // Beside the program's first windows, or cascading from the last one (a tool that shows
    // itself while it loads has placed its window already; this keeps it there).
    if (auto *widget = qobject_cast<QWidget *>(controller))
        ui::WindowPlacement::placeNew(widget->window());
    QMetaObject::invokeMethod(controller, "activateDoc");
    return controller;
}

void ToolRegistry::setOpenedHook(std::function<void(QObject *)> hook)
{
    registry().openedHook = std::move(hook);
}

} // namespace veldry::manager
