/*
 * Tells a waiting thread when nothing has moved for m_restTime. Both methods must be given the
 * same lock, which guards m_lastMove.
 */
#include "platform/audio/RestClock.h"

namespace tilebeat {

void RestClock::moved(std::mutex& lock, std::condition_variable& wake)
{
    {
        std::lock_guard guard(lock);
        m_lastMove = std::chrono::steady_clock::now();
    }
    wake.notify_all();
}

bool RestClock::rests(std::unique_lock<std::mutex>& guard, std::condition_variable& wake) const
{
    auto restsAt = m_lastMove + m_restTime;
    if (std::chrono::steady_clock::now() >= restsAt)
        return true;
    // A move can end this wait early, so the caller has to ask again.
    wake.wait_until(guard, restsAt);
    return false;
}

} // namespace tilebeat
