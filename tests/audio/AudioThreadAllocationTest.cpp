// The audio thread never allocates nor locks: every call to the allocator and to pthread_mutex_lock
// is counted while the graph renders, as loops are played, stopped and re-rated between periods. The
// periods are pulled at the pace of a sound card, with the stretching done ahead on the worker thread as
// for a real output, as a play moves over to its loop stretched whole and off it again, as a play
// repeats, and as a stop waits for the beat grid.

#include "tests/audio/OfflineGraph.h"
#include "tests/support/CountedCalls.h"
#include "tests/support/Eventually.h"
#include "tests/support/TestAudio.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <pthread.h>
#include <thread>

using namespace tilebeat;

namespace {

TEST(AudioThread, RendersWithoutAllocatingOrLocking)
{
    if (!callsAreCounted)
        GTEST_SKIP() << "the sanitizer's own allocator stands in the way of counting";
    // The counting itself works: calls made on purpose are seen.
    enterCountedSection();
    void* volatile memory = std::malloc(16);
    std::free(memory);
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_mutex_lock(&mutex);
    leaveCountedSection();
    pthread_mutex_unlock(&mutex);
    ASSERT_EQ(countedCalls(), "malloc 1 free 1 pthread_mutex_lock 1 ");
    resetCountedCalls();

    TemporaryDirectory directory;
    writeMp3(directory.path() / "s1.mp3", sine(440, 2 * 44100));
    OfflineGraph graph(directory.path() / "s1.mp3", 256, StretchTiming::Ahead);
    std::vector<float> left(256);
    std::vector<float> right(256);
    auto pull = [&](int periods) {
        auto deadline = std::chrono::steady_clock::now();
        for (int period = 0; period < periods; ++period) {
            enterCountedSection();
            graph.output->pull(left.data(), right.data(), left.size());
            leaveCountedSection();
            deadline += std::chrono::microseconds(256 * 1'000'000 / 44100);
            std::this_thread::sleep_until(deadline);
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
    pull(3 * 44100 / 256);
    EXPECT_FALSE(graph.player->isPlaying()) << static_cast<FilePlayer&>(*graph.player).renderedFrames();

    // A play that moves over to its loop stretched whole once that is made, and off it at a tempo move.
    auto& voice = static_cast<FilePlayer&>(*graph.player).voice();
    auto readsCopy = [&] { return voice.copy() && voice.reads(voice.copy()); };
    graph.timePitch->setRate(1.25);
    // A play right after the move would start with the head made before it and, as a play that sounds
    // through a move, stay on its stream: this one starts with the head at the new rate.
    ASSERT_TRUE(eventually([&] { return hasHeadAt(graph.player, 1.25); }));
    graph.player->play(0, 0);
    for (int period = 0; period < 250 && !readsCopy(); ++period)
        pull(1);
    EXPECT_TRUE(readsCopy());
    graph.timePitch->setRate(1.1);
    pull(20);
    EXPECT_FALSE(readsCopy());

    // A play that repeats, round its join at 1.0, and at 1.5 from its stream round the next.
    graph.player->setRepetition(Repetition::On);
    graph.timePitch->setRate(1.0);
    graph.player->play(0, 0);
    pull(2 * 44100 / 256 + 20);
    graph.timePitch->setRate(1.5);
    pull(44100 / 256 + 20);
    EXPECT_TRUE(graph.player->isPlaying());

    // A stop of every loop asked for on the audio thread, between its cycles.
    enterCountedSection();
    bool stopped = graph.engine.audioThreadStarts().stopAll(100);
    leaveCountedSection();
    EXPECT_TRUE(stopped);
    pull(5);
    EXPECT_FALSE(graph.player->isPlaying());

    // A stop that waits for the loop's own bar line and fades the loop out there.
    graph.player->setBeats(4);
    graph.engine.setLaunchGrid({ 4, false });
    graph.player->play(0, 0);
    for (int period = 0; period < 20 && !graph.player->isPlaying(); ++period)
        pull(1);
    graph.player->stopOnGrid();
    pull(5);
    EXPECT_TRUE(graph.player->isStopWaiting());
    pull(2 * 44100 / 256);
    EXPECT_FALSE(graph.player->isPlaying());
    EXPECT_EQ(countedCalls(), "");
}

} // namespace
