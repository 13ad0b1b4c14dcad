/*
 * Collects text from the adding threads into one batch under a mutex and hands it over whole. The
 * first add after a take sets m_woken and wakes the window, later ones only append, and take()
 * clears the flag in the lock that empties the batch, so no text waits without a wake.
 */
#include "LiveOutput.h"

namespace veldry::manager::console {

void LiveOutput::add(QByteArray text, std::optional<QString> database)
{
    if (text.isEmpty() && !database)
        return;
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_waiting.text.isEmpty())
            m_waiting.text = std::move(text);
        else
            m_waiting.text += text;
        if (database)
            m_waiting.database = std::move(database);
        wake = !std::exchange(m_woken, true);
    }
    // Outside the lock: the window may take at once.
    if (wake)
        m_wake(shared_from_this());
}

LiveOutput::Taken LiveOutput::take()
{
    std::lock_guard lock(m_mutex);
    m_woken = false;
    return std::exchange(m_waiting, Taken {});
}

} // namespace veldry::manager::console
