// The hand-over of stretched frames between the worker, which may take frames back to make them again,
// and the audio thread, which copies them, each on a thread of its own.

#include "platform/audio/stretch/StretchRing.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <thread>
#include <vector>

using namespace tilebeat;

namespace {

// Every frame holds its output index on the left and the number of the run that wrote it on the right.
// The writer keeps a lead ahead of the reader, and again and again takes back the frames from some point
// between the reader and the end, even right at the reader, and writes them again as a new run, slowly:
// first a frame that must never be heard (NaN), then the frame. A read that copied a frame while it was
// being written would see the NaN, a frame of another index, or a run older than the one before it.
TEST(StretchRing, AReadNeverCopiesAFrameThatIsBeingWrittenAgain)
{
    constexpr std::size_t total = 1000000;
    constexpr std::size_t lead = 2048;
    constexpr std::size_t block = 64;
    StretchRing ring;
    ring.startAt(0);
    std::atomic<std::size_t> readIndex = 0;
    std::atomic<bool> done = false;
    std::size_t takenBack = 0;

    std::thread writer([&] {
        std::vector<float> poison(block, std::numeric_limits<float>::quiet_NaN());
        std::vector<float> index(block);
        std::vector<float> run(block, 0.0f);
        std::size_t end = 0;
        auto writeRun = [&](std::size_t from, std::size_t frames) {
            ring.write(from, poison.data(), poison.data(), frames);
            std::this_thread::yield();
            for (std::size_t frame = 0; frame < frames; ++frame)
                index[frame] = static_cast<float>(from + frame);
            ring.write(from, index.data(), run.data(), frames);
        };
        for (std::size_t written = 0; !done.load(); ++written) {
            auto reached = readIndex.load(std::memory_order_acquire);
            if (end >= reached + lead) {
                std::this_thread::yield();
                continue;
            }
            if (written % 4 == 3 && end > reached) {
                auto from = reached + (takenBack * 97) % (end - reached);
                ring.takeBackFrom(from);
                ++takenBack;
                std::fill(run.begin(), run.end(), static_cast<float>(takenBack));
                end = from;
            }
            writeRun(end, block);
            end += block;
            ring.readyUntil(end);
        }
    });

    std::vector<float> left(256);
    std::vector<float> right(256);
    std::size_t faults = 0;
    std::size_t reads = 0;
    for (std::size_t index = 0; index < total && faults == 0; ++reads) {
        auto got = ring.read(index, left.data(), right.data(), 1 + reads % left.size());
        for (std::size_t frame = 0; frame < got; ++frame) {
            bool rightIndex = left[frame] == static_cast<float>(index + frame);
            bool noOlderRun = frame == 0 || right[frame] >= right[frame - 1];
            if (!rightIndex || std::isnan(right[frame]) || !noOlderRun) {
                ADD_FAILURE() << "frame " << index + frame << " read as " << left[frame] << ", run "
                              << right[frame];
                ++faults;
                break;
            }
        }
        index += got;
        readIndex.store(index, std::memory_order_release);
        if (got == 0)
            std::this_thread::yield();
    }
    done = true;
    writer.join();
    // Enough to have met the writer in the middle of its work.
    EXPECT_GT(takenBack, 1000u);
}

TEST(StretchRing, FramesAreReadyFromTheFirstToTheEnd)
{
    StretchRing ring;
    std::vector<float> frames(100, 0.25f);
    EXPECT_EQ(ring.readyFrom(0), 0u);
    ring.startAt(1000);
    ring.write(1000, frames.data(), frames.data(), frames.size());
    ring.readyUntil(1100);
    EXPECT_EQ(ring.readyFrom(999), 0u);
    EXPECT_EQ(ring.readyFrom(1000), 100u);
    EXPECT_EQ(ring.readyFrom(1099), 1u);
    EXPECT_EQ(ring.readyFrom(1100), 0u);
    ring.takeBackFrom(1050);
    EXPECT_EQ(ring.readyFrom(1000), 50u);
    EXPECT_EQ(ring.readyFrom(1050), 0u);
    // Starting again ahead of the frames ready drops them.
    ring.startAt(2000);
    EXPECT_EQ(ring.readyFrom(1000), 0u);
    ring.clear();
    EXPECT_EQ(ring.readyFrom(2000), 0u);
}

} // namespace
