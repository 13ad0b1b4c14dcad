/*
 * Keeps a list of the fake tool windows that exist and registers a factory for each fake with
 * ToolRegistry. A window joins the list when constructed and leaves it when destroyed.
 */
#include "ShellTestTools.h"

#include "shell/ToolRegistry.h"

namespace veldry::shelltest {

FakeTool::FakeTool()
{
    setAttribute(Qt::WA_DeleteOnClose);
    resize(320, 200);
    live().append(this);
}

FakeTool::~FakeTool()
{
    live().removeAll(QPointer<FakeTool>(this));
}

QList<QPointer<FakeTool>> &FakeTool::live()
{
    static QList<QPointer<FakeTool>> tools;
    return tools;
}

int FakeTool::liveCount(const char *className)
{
    int n = 0;
    for (const auto &tool : live()) {
        // className() includes the namespace, as in "veldry::shelltest::MySQLDBAPanel", so the end
        // is compared.
        if (tool
            && QLatin1StringView(tool->metaObject()->className())
                   .endsWith(QLatin1StringView(className)))
            ++n;
    }
    return n;
}

void FakeTool::deleteAll()
{
    // Works on a copy, because each destructor removes its entry from live().
    const auto tools = live();
    for (const auto &tool : tools)
        delete tool.data();
}

void FakeTool::activateDoc()
{
    received << "activateDoc";
    show();
    raise();
    activateWindow();
}

namespace {
template<typename T> void registerFake(const char *name)
{
    manager::ToolRegistry::add(QString::fromLatin1(name),
                               [](const QString &) -> QObject * { return new T; });
}
} // namespace

void registerFakeTools()
{
    registerFake<DataViewController>("DataViewController");
    registerFake<SQLConsoleController>("SQLConsoleController");
    registerFake<MySQLDBAPanel>("MySQLDBAPanel");
}

} // namespace veldry::shelltest
