#pragma once

#include "db/ServerEntry.h"
#include "db/ServerList.h"

#include <optional>

class QComboBox;

namespace veldry::manager::create {

// The server pop-up of the creation windows: a placeholder item, then one item per server entry.
// UI thread.

// "Choose Database Server..." followed by the display names of the entries. With no entry the
// pop-up keeps what it shows (its placeholder).
void loadServerPopUp(QComboBox *popUp, const ServerList &servers);

// The entry the chosen item stands for (item i is entry i - 1); nullopt for the placeholder.
std::optional<ServerEntry> chosenEntry(const QComboBox *popUp, const ServerList &servers);

} // namespace veldry::manager::create
