#pragma once

#include "DockMenu.h"

#include <QLoggingCategory>
#include <QString>
#include <functional>
#include <memory>
#include <plist/plist.h>

namespace veldry::dockmenu {

Q_DECLARE_LOGGING_CATEGORY(lcDockmenu)

class Dockling;

// Plug-in classes by the name a bundle's "DocklingClass" gives.
using DocklingFactory = std::function<std::shared_ptr<Dockling>()>;
void registerDocklingClass(const QString &name, DocklingFactory factory);
std::shared_ptr<Dockling> createDockling(const QString &name);

// The description of `menu` (an array, one dictionary per item), numbering every item visited,
// separators included, depth first from the current length of `numbered` + 1 and appending it.
plist_t buildMenuDescription(const DockMenu &menu,
                             std::vector<std::shared_ptr<DockMenuItem>> &numbered);

inline const char *warningObjectName = "docklingWarning";

namespace seams {
std::shared_ptr<Dockling> currentDockling();
std::size_t currentMenuItemCount();
} // namespace seams

} // namespace veldry::dockmenu
