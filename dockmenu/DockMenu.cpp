/*
 * Makes separators and runs picked items; makeSeparator() sets no target or action, so performing
 * its item does nothing.
 */
#include "DockMenu.h"

#include "Dockling.h"

namespace veldry::dockmenu {

std::shared_ptr<DockMenuItem> DockMenuItem::makeSeparator()
{
    auto item = std::make_shared<DockMenuItem>();
    item->separator = true;
    item->enabled = false;
    return item;
}

void DockMenuItem::perform() const
{
    // The locked pointer keeps the target alive until its action returns.
    const std::shared_ptr<Dockling> object = target.lock();
    if (object && action)
        action(*object, *this);
}

} // namespace veldry::dockmenu
