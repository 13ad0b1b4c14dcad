#pragma once

namespace veldry::manager::replication {

// Registers the replication topology window ("ReplicationTopologyController") with the
// ToolRegistry. UI thread.
void registerTools();

} // namespace veldry::manager::replication
