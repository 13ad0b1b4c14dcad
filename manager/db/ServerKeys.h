#pragma once

// Preference keys of the server list (the rest of Veldry Manager's keys: shell/PreferenceKeys.h).
namespace veldry::manager::keys {

inline constexpr auto LoginServerList = "LoginServerList";
inline constexpr auto LoginUserList = "LoginUserList";
inline constexpr auto LoginPassList
    = "LoginPassList"; // legacy plain passwords: read, never written
inline constexpr auto LoginDisplayNameList = "LoginDisplayNameList";
inline constexpr auto LoginPortList = "LoginPortList";
// Sparse maps: a key missing from one of them means that entry has none of it, so lists stored
// before they existed load unchanged.
inline constexpr auto LoginSocketList = "LoginSocketList";
inline constexpr auto LoginTLSList = "LoginTLSList";
inline constexpr auto LoginTLSCAList = "LoginTLSCAList";
inline constexpr auto LoginTLSCertList = "LoginTLSCertList";
inline constexpr auto LoginTLSKeyList = "LoginTLSKeyList";
inline constexpr auto LoginSSHList = "LoginSSHList";
// Keys whose credential item is known not to hold that entry's password (a save the keyring broke
// off half-way); such an item is never read as the entry's password.
inline constexpr auto LoginPassUnpaired = "LoginPassUnpaired";

} // namespace veldry::manager::keys
