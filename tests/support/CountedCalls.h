#pragma once

// Counts the calls that the audio thread must never make: the C allocator's entry points (where
// operator new and the libraries' own allocations end) and pthread_mutex_lock. This object file
// replaces those functions in the program it is linked into; only calls made on a thread inside a
// counted section are counted. Under the sanitizers, which replace them themselves, nothing is counted.

#include <string>

namespace tilebeat {

constexpr bool callsAreCounted =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    false;
#else
    true;
#endif

// Marks the calling thread as inside or outside a counted section. Allocates nothing.
void enterCountedSection() noexcept;
void leaveCountedSection() noexcept;

// The calls counted so far, as "malloc 2 free 1 " (empty when there were none); and a fresh start.
std::string countedCalls();
void resetCountedCalls();

} // namespace tilebeat
