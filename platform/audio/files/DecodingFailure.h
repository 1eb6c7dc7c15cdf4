#pragma once

#include "platform/core/ErrorOr.h"

#include <exception>
#include <new>
#include <string>

namespace tilebeat {

// Runs decoding work, so that what it throws becomes the error of that one loop, which is then unreadable
// while the others play: a file may decode to more than the memory there is. `what` starts the message.
template<typename Work> auto withoutThrowing(const std::string& what, Work work) -> decltype(work())
{
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return Error { what + ": too long for the memory there is" };
    } catch (const std::exception& exception) {
        return Error { what + ": " + exception.what() };
    }
}

} // namespace tilebeat
