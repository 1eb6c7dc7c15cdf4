#pragma once

#include <chrono>
#include <functional>

namespace tilebeat {

// Asks `condition` every few milliseconds until it holds or `timeout` has passed; returns its last answer.
bool eventually(
    const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Sends, then waits a second for `heard`, up to five times: PipeWire may not carry a new client's
// links for a moment, and what is sent before they do is lost.
bool sentUntilHeard(const std::function<void()>& send, const std::function<bool()>& heard);

} // namespace tilebeat
