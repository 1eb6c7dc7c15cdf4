/*
 * Puts counting wrappers in front of the C allocator and of mutex locking. A wrapper adds to its
 * counter if the calling thread's flag is set, then passes the call on: to glibc's own __libc_
 * functions for memory, to the next definition in the program for the mutex. The flag belongs to
 * one thread and the counters to all, so one thread can be watched and its totals read from
 * another.
 */
#include "tests/support/CountedCalls.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <pthread.h>

namespace tilebeat {

namespace {

// The values index both the names below and the counters, so the two lists must keep the same
// order; the last one is their length.
enum Counted { Malloc, Calloc, Realloc, Free, PosixMemalign, AlignedAlloc, MutexLock, countedFunctions };
constexpr const char* countedNames[]
    = { "malloc", "calloc", "realloc", "free", "posix_memalign", "aligned_alloc", "pthread_mutex_lock" };

thread_local bool counting = false;
// Atomic: the counted thread is not the one that reads them.
std::array<std::atomic<std::size_t>, countedFunctions> calls {};

void count(Counted function) noexcept
{
    if (counting)
        calls[function].fetch_add(1, std::memory_order_relaxed);
}

} // namespace

void enterCountedSection() noexcept
{
    counting = true;
}

void leaveCountedSection() noexcept
{
    counting = false;
}

// Building the text may itself allocate, so calling this inside a counted section would change the
// counts.
std::string countedCalls()
{
    std::string made;
    for (std::size_t function = 0; function < countedFunctions; ++function) {
        if (auto number = calls[function].load())
            made += std::string(countedNames[function]) + " " + std::to_string(number) + " ";
    }
    return made;
}

void resetCountedCalls()
{
    for (auto& number : calls)
        number = 0;
}

} // namespace tilebeat

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
using namespace tilebeat;

extern "C" {
// These names still reach glibc's allocator when the usual ones are replaced; calling malloc from
// the wrapper below would recurse without end.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);
void* __libc_memalign(std::size_t, std::size_t);

void* malloc(std::size_t size)
{
    count(Malloc);
    return __libc_malloc(size);
}

void* calloc(std::size_t items, std::size_t size)
{
    count(Calloc);
    return __libc_calloc(items, size);
}

void* realloc(void* memory, std::size_t size)
{
    count(Realloc);
    return __libc_realloc(memory, size);
}

void free(void* memory)
{
    count(Free);
    __libc_free(memory);
}

int posix_memalign(void** memory, std::size_t alignment, std::size_t size)
{
    count(PosixMemalign);
    // A power of two shares no bit with the number below it: 16 & 15 is 0, while 24 & 23 is 16 and
    // is refused.
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    *memory = __libc_memalign(alignment, size);
    return *memory ? 0 : ENOMEM;
}

void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    count(AlignedAlloc);
    return __libc_memalign(alignment, size);
}

int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    count(MutexLock);
    using Lock = int (*)(pthread_mutex_t*);
    // RTLD_NEXT skips the definition in this program and finds the library's; the result is kept
    // after the first call.
    static auto* next = reinterpret_cast<Lock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    return next(mutex);
}
}
#endif
