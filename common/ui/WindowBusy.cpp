/*
 * Tracks one running operation per window through a move-only scope, whose destructor calls end()
 * to clear the flag and carry out a postponed close.
 */
#include "WindowBusy.h"

#include <QCloseEvent>
#include <QTimer>
#include <QWidget>

namespace veldry::ui {

WindowBusy::WindowBusy(QWidget *window, DeferredClose close)
    : m_window(window)
    , m_close(close)
{ }

WindowBusy::Scope::Scope(Scope &&other) noexcept
    : m_owner(other.m_owner)
{
    // Ownership moves, so end() runs once.
    other.m_owner = nullptr;
}

WindowBusy::Scope::~Scope()
{
    if (m_owner)
        m_owner->end();
}

WindowBusy::Scope WindowBusy::begin()
{
    if (m_busy)
        return Scope(nullptr);
    m_busy = true;
    return Scope(this);
}

bool WindowBusy::deferClose(QCloseEvent *event)
{
    if (!m_busy)
        return false;
    m_closePending = true;
    event->ignore();
    return true;
}

void WindowBusy::end()
{
    // Cleared before closing, otherwise deferClose() would refuse this close too.
    m_busy = false;
    if (!m_closePending || !m_window)
        return;
    m_closePending = false;
    if (m_close == DeferredClose::AtOnce)
        m_window->close();
    else
        QTimer::singleShot(0, m_window.data(), &QWidget::close);
}

} // namespace veldry::ui
