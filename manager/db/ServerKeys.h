#pragma once

// Preference keys of the server list (the rest of Veldry Manager's keys: shell/PreferenceKeys.h).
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

} // namespace veldry::manager::keys
