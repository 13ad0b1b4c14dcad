#pragma once

#include "DockMenu.h"

#include <QPointer>
#include <QWidget>
#include <memory>

namespace veldry::dockmenu {

class DocklingBundle;

// The tile window the host hands over: its own widget, 128 × 128 at (0, 0). The host owns the
// widget; a tile outliving it simply has nothing to draw into.
class TileWindow
{
public:
    static constexpr int Size = 128;
    explicit TileWindow(QWidget *hostWidget);
    QWidget *widget() const { return m_widget; }

private:
    QPointer<QWidget> m_widget;
};

// The generic plug-in object: its bundle, its tile window and its current menu, all shared.
// Created by the plug-in's start-up and dropped at its termination. UI thread only.
class Dockling : public std::enable_shared_from_this<Dockling>
{
public:
    virtual ~Dockling();

    // Keeps both and marks the menu changed. Subclasses extend it (and call it).
    virtual void initWithBundle(std::shared_ptr<DocklingBundle> bundle,
                                std::shared_ptr<TileWindow> window);

    virtual std::shared_ptr<DockMenu> menu();
    // Keeps `menu` when it is another menu than the current one.
    void setMenu(std::shared_ptr<DockMenu> menu);
    virtual bool isMenuChanged() const { return m_menuChanged; }
    void setMenuChanged(bool changed) { m_menuChanged = changed; }

    std::shared_ptr<DocklingBundle> bundle() const { return docklingBundle; }
    std::shared_ptr<TileWindow> window() const { return docklingWindow; }

    // Called just before the module drops its reference: ends whatever holds the object alive.
    virtual void willRelease() { }

protected:
    std::shared_ptr<DocklingBundle> docklingBundle;
    std::shared_ptr<TileWindow> docklingWindow;
    std::shared_ptr<DockMenu> m_menu;
    bool m_menuChanged = true;
};

} // namespace veldry::dockmenu
