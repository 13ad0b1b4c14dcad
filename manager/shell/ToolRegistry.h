#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace veldry::manager {

// How the launcher opens tool windows without knowing their classes. Each tool library registers a
// factory under its controller's class name ("DataViewController", "SQLConsoleController", ...);
// the factory creates a new controller (a top-level window that deletes itself on close) and runs
// its initWithServer(serverName), returning nullptr when the window resource could not be loaded.
// UI thread only.
class ToolRegistry
{
public:
    using Factory = std::function<QObject *(const QString &serverName)>;

    static void add(const QString &controllerName, Factory factory);
    static bool has(const QString &controllerName);
    // Creates the tool with initWithServer("localhost"), then calls its activateDoc slot. Returns
    // the new controller, or nullptr when no such tool is registered or it failed to load.
    static QObject *open(const QString &controllerName);
    // Called with every tool opened (the application uses it to give the window its menu bar).
    static void setOpenedHook(std::function<void(QObject *controller)> hook);

    // Registers the usual factory of a tool window: a new Controller that deletes itself on
    // close, set up by initWithServer, dropped again when that fails.
    template<typename Controller> static void addWindow(const QString &controllerName)
    {
        add(controllerName, [](const QString &serverName) -> QObject * {
            auto *controller = new Controller;
            controller->setAttribute(Qt::WA_DeleteOnClose);
            if (!controller->initWithServer(serverName)) {
                delete controller;
                return nullptr;
            }
            return controller;
        });
    }
};

} // namespace veldry::manager
