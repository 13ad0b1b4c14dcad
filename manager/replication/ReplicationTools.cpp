/*
 * Ties the topology window's class to the fixed name under which the ToolRegistry knows it.
 */
#include "ReplicationTools.h"

#include "ReplicationTopologyController.h"

#include "shell/ToolRegistry.h"

namespace veldry::manager::replication {

void registerTools()
{
    ToolRegistry::addWindow<ReplicationTopologyController>(
        QStringLiteral("ReplicationTopologyController"));
}

} // namespace veldry::manager::replication
