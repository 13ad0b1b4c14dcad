#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace veldry::dockmenu {

class Dockling;
struct DockMenu;

// One item of a tile menu: a separator, or a titled item that runs its action on its target when
// picked. The represented value is what the action works on (here: the application's name).
struct DockMenuItem
{
    enum class State { Off, On, Mixed };

    bool separator = false;
    QString title;
    bool enabled = true;
    State state = State::Off;
    QString representedValue;
    std::shared_ptr<DockMenu> submenu;
    // The target is held weakly: an item that outlives its plug-in object does nothing.
    std::weak_ptr<Dockling> target;
    std::function<void(Dockling &, const DockMenuItem &)> action;

    static std::shared_ptr<DockMenuItem> makeSeparator();
    // Runs the action when the item has both a live target and an action.
    void perform() const;
};

struct DockMenu
{
    QString title;
    std::vector<std::shared_ptr<DockMenuItem>> items;
};

} // namespace veldry::dockmenu
