/*
 * Polls conditions by the steady clock, which changes to the system time do not move, and builds
 * repeated sending on that polling.
 */
#include "tests/support/Eventually.h"

#include <thread>

namespace tilebeat {

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // Asked before the clock is read, so even a zero timeout gets one answer.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool sentUntilHeard(const std::function<void()>& send, const std::function<bool()>& heard)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        send();
        if (eventually(heard, std::chrono::seconds(1)))
            return true;
    }
    return false;
}

} // namespace tilebeat
