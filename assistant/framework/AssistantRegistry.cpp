/*
 * Maps class names to factories in two hashes, one for panes and one for engines. Registering
 * fills a hash, and creating looks the name up and calls the factory found.
 */
#include "AssistantRegistry.h"

#include "AKPaneController.h"
#include "AKProcessEngine.h"

#include <QHash>

namespace AssistantRegistry {

namespace {
QHash<QString, PaneFactory> &panes()
{
    // Built on the first call, so a registration made during static initialisation still finds a
    // constructed hash.
    static QHash<QString, PaneFactory> factories;
    return factories;
}
QHash<QString, EngineFactory> &engines()
{
    static QHash<QString, EngineFactory> factories;
    return factories;
}
} // namespace

void registerPane(const QString &className, PaneFactory factory)
{
    // insert() replaces an existing entry, so the last factory registered under a name wins.
    panes().insert(className, std::move(factory));
}

void registerEngine(const QString &className, EngineFactory factory)
{
    engines().insert(className, std::move(factory));
}

AKPaneController *createPane(const QString &className)
{
    const auto it = panes().constFind(className);
    return it == panes().constEnd() ? nullptr : (*it)();
}

AKProcessEngine *createEngine(const QString &className)
{
    const auto it = engines().constFind(className);
    return it == engines().constEnd() ? nullptr : (*it)();
}

} // namespace AssistantRegistry
