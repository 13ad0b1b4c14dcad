#pragma once

#include <QIcon>

namespace veldry::manager {

// The icons of the navigation panel, drawn in code so they need no image plug-in or icon theme and
// stay sharp at any scale. Each size is drawn once, when it is first painted, and cached.
enum class NavIcon {
    Navigator,
    Console,
    Designer,
    Dba,
    Privileges,
    TablePrivileges,
    CreateTable,
    Backup,
    Jobs,
    Logs,
    Preferences
};

QIcon navIcon(NavIcon kind);

} // namespace veldry::manager
