/*
 * Holds what a plug-in object is given at start-up, and its current menu.
 */
#include "Dockling.h"

#include "DocklingBundle.h"

namespace veldry::dockmenu {

TileWindow::TileWindow(QWidget *hostWidget)
    : m_widget(hostWidget)
{
    if (m_widget)
        m_widget->setGeometry(0, 0, Size, Size);
}

Dockling::~Dockling() = default;

void Dockling::initWithBundle(std::shared_ptr<DocklingBundle> bundle,
                              std::shared_ptr<TileWindow> window)
{
    docklingBundle = std::move(bundle);
    docklingWindow = std::move(window);
    m_menuChanged = true;
}

std::shared_ptr<DockMenu> Dockling::menu()
{
    return m_menu;
}

// Leaves the changed flag alone: while isMenuChanged() answers false, DocklingGetMenu goes on
// copying the description it already has.
void Dockling::setMenu(std::shared_ptr<DockMenu> menu)
{
    if (menu != m_menu)
        m_menu = std::move(menu);
}

} // namespace veldry::dockmenu
