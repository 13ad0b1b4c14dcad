#pragma once

#include "Dockling.h"

#include <QTimer>
#include <memory>

namespace veldry::dockmenu {

// The suite's tile: its icon, and a menu that starts the suite's programs and the server
// managers by application name. A new menu is built at every request.
class ServerManagerDockling : public Dockling
{
public:
    static constexpr int TimerIntervalMs = 10000;

    ~ServerManagerDockling() override;

    void initWithBundle(std::shared_ptr<DocklingBundle> bundle,
                        std::shared_ptr<TileWindow> window) override;
    std::shared_ptr<DockMenu> menu() override;
    bool isMenuChanged() const override { return true; }
    void willRelease() override;

    // Starts the application the item names.
    void itemSelected(const DockMenuItem &item);
    void timerFired() { }
    double _transparency() const { return 0.9; }

    const QTimer *timer() const { return m_timer.get(); }
    bool timersReleased() const { return m_timersReleased; }

private:
    std::unique_ptr<QTimer> m_timer;
    bool m_timersReleased = true;
};

} // namespace veldry::dockmenu
