#include "platform/audio/stretch/RestClock.h"

namespace tilebeat {

void RestClock::moved(std::mutex& lock, std::condition_variable& wake)
{
    bool rested = false;
    {
        std::lock_guard guard(lock);
        auto now = std::chrono::steady_clock::now();
        rested = now >= m_lastMove + m_restTime;
        m_lastMove = now;
    }
    // While the settings move, every worker already waits for the last move's rest and then looks again:
    // waking them for each move of a bank being loaded (hundreds) would only take cores from its decoding.
    if (rested)
        wake.notify_all();
}

bool RestClock::rests(std::unique_lock<std::mutex>& guard, std::condition_variable& wake) const
{
    auto restsAt = m_lastMove + m_restTime;
    if (std::chrono::steady_clock::now() >= restsAt)
        return true;
    wake.wait_until(guard, restsAt);
    return false;
}

} // namespace tilebeat
