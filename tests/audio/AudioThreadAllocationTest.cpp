// The audio thread never allocates nor locks: the C allocator's entry points and pthread_mutex_lock
// are replaced in this test program, and every call to them is counted while the graph renders, as
// loops are played, stopped and re-rated between periods. operator new and the libraries' own
// allocations all end in these functions.

#include "tests/audio/OfflineGraph.h"
#include "tests/support/TestAudio.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

namespace {

enum Counted { Malloc, Calloc, Realloc, Free, PosixMemalign, AlignedAlloc, MutexLock, countedFunctions };
constexpr const char* countedNames[]
    = { "malloc", "calloc", "realloc", "free", "posix_memalign", "aligned_alloc", "pthread_mutex_lock" };

thread_local bool rendering = false;
std::array<std::size_t, countedFunctions> callsWhileRendering {};

void count(Counted function)
{
    if (rendering)
        ++callsWhileRendering[function];
}

} // namespace

// The sanitizers replace these functions themselves.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define TILEBEAT_COUNTS_CALLS 1

extern "C" {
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

void* calloc(std::size_t count_, std::size_t size)
{
    count(Calloc);
    return __libc_calloc(count_, size);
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
    static auto* next = reinterpret_cast<Lock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    return next(mutex);
}
}
#endif

using namespace tilebeat;

namespace {

std::string callsMade()
{
    std::string calls;
    for (std::size_t function = 0; function < countedFunctions; ++function) {
        if (callsWhileRendering[function])
            calls += std::string(countedNames[function]) + " " + std::to_string(callsWhileRendering[function])
                + " ";
    }
    return calls;
}

TEST(AudioThread, RendersWithoutAllocatingOrLocking)
{
#ifndef TILEBEAT_COUNTS_CALLS
    GTEST_SKIP() << "the sanitizer's own allocator stands in the way of counting";
#endif
    // The counting itself works: calls made on purpose are seen.
    rendering = true;
    void* volatile memory = std::malloc(16);
    std::free(memory);
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_mutex_lock(&mutex);
    rendering = false;
    pthread_mutex_unlock(&mutex);
    ASSERT_EQ(callsMade(), "malloc 1 free 1 pthread_mutex_lock 1 ");
    callsWhileRendering = {};

    TemporaryDirectory directory;
    writeMp3(directory.path() / "s1.mp3", sine(440, 2 * 44100));
    OfflineGraph graph(directory.path() / "s1.mp3", 256);
    std::vector<float> left(256);
    std::vector<float> right(256);
    auto pull = [&](int periods) {
        for (int period = 0; period < periods; ++period) {
            rendering = true;
            graph.output->pull(left.data(), right.data(), left.size());
            rendering = false;
        }
    };

    graph.player->play(0, 0);
    pull(20);
    graph.timePitch->setRate(1.5);
    pull(20);
    graph.player->stop();
    pull(5);
    graph.player->play(0, 0);
    pull(20);
    graph.timePitch->setRate(0.5);
    pull(20);
    graph.player->setVolume(0.25);
    graph.player->play(0, 0);
    pull(20);
    graph.timePitch->setRate(1.0);
    pull(2 * 44100 / 256);
    EXPECT_FALSE(graph.player->isPlaying());
    EXPECT_EQ(callsMade(), "");
}

} // namespace
