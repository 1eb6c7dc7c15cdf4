#pragma once

#include <chrono>
#include <functional>

namespace tilebeat {

// Asks `condition` every few milliseconds until it holds or `timeout` has passed; returns its last answer.
bool eventually(
    const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(5));

} // namespace tilebeat
