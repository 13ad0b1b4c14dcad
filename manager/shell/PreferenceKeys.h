#pragma once

#include "db/ServerKeys.h"

// Preference keys of Veldry Manager. Values are text; flags are "0"/"1" read by integer conversion.
namespace veldry::manager::keys {

inline constexpr auto ResultRows = "ResultRows";
inline constexpr auto MaxWidthNum = "MaxWidthNum";
inline constexpr auto MaxWidthAlpha = "MaxWidthAlpha";
inline constexpr auto StartupDBAPanel = "StartupDBAPanel";
inline constexpr auto StartupNavPanel = "StartupNavPanel";
inline constexpr auto StartupDBNav = "StartupDBNav";
inline constexpr auto StartupSQLConsole = "StartupSQLConsole";
inline constexpr auto StartupNavPanelOrientation = "StartupNavPanelOrientation";
inline constexpr auto SQLQuery = "SQLQuery";
inline constexpr auto SQLCode = "SQLCode";
inline constexpr auto ExpertMode = "ExpertMode";
// Tables the server estimates at more rows than this are paged by their key in the navigator.
inline constexpr auto NavKeyPagingRows = "NavKeyPagingRows";
// The replication topology window marks a replica further behind than this (seconds).
inline constexpr auto ReplicationLagLimit = "ReplicationLagLimit";
inline constexpr auto ConnectTimeout = "ConnectTimeout"; // seconds a connection attempt may take
// The most runs the console's history keeps (the oldest go first).
inline constexpr auto ConsoleHistoryLimit = "ConsoleHistoryLimit";

} // namespace veldry::manager::keys
