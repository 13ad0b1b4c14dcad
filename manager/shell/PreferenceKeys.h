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
inline constexpr auto ConnectTimeout = "ConnectTimeout"; // seconds a connection attempt may take

} // namespace veldry::manager::keys
