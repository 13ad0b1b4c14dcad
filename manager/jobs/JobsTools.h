#pragma once

namespace veldry::manager::jobs {

// Registers the backup window ("DBBackupController") and the crontab editor ("crontabController")
// with the ToolRegistry. UI thread.
void registerTools();

} // namespace veldry::manager::jobs
