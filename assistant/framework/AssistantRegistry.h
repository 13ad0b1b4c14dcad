#pragma once

#include <QString>
#include <functional>

class AKPaneController;
class AKProcessEngine;

// The classes an assistant description may name ("ProcessEngine Name", "Class Name"): a factory
// per name, filled by each program (and test) before its assistant starts. UI thread.
namespace AssistantRegistry {

using PaneFactory = std::function<AKPaneController *()>;
using EngineFactory = std::function<AKProcessEngine *()>;

void registerPane(const QString &className, PaneFactory factory);
void registerEngine(const QString &className, EngineFactory factory);

template<typename T>
void registerPane(const QString &className)
{
    registerPane(className, [] { return new T; });
}
template<typename T>
void registerEngine(const QString &className)
{
    registerEngine(className, [] { return new T; });
}

// A new instance (the caller owns it), or nullptr when the name names no class.
AKPaneController *createPane(const QString &className);
AKProcessEngine *createEngine(const QString &className);

} // namespace AssistantRegistry
