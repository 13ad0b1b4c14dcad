#pragma once

// Preference keys of Veldry Manager. Values are text; flags are "0"/"1" read by integer conversion.
namespace veldry::manager::keys {

inline constexpr auto LoginServerList = "LoginServerList";
inline constexpr auto LoginUserList = "LoginUserList";
inline constexpr auto LoginPassList
    = "LoginPassList"; // legacy plain passwords: read, never written
inline constexpr auto LoginDisplayNameList = "LoginDisplayNameList";
inline constexpr auto LoginPortList = "LoginPortList";
// Keys whose credential item is known not to hold that entry's password (a save the keyring broke
// off half-way); such an item is never read as the entry's password.
inline constexpr auto LoginPassUnpaired = "LoginPassUnpaired";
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
