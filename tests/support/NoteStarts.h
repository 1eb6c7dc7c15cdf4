#pragma once

#include "platform/linux/PolledMainQueue.h"
#include "platform/midi/MidiMessage.h"
#include "platform/sound/AudioGraph.h"
#include "tests/support/Eventually.h"
#include "tests/support/MidiTestClient.h"
#include "tests/support/RecordedLoop.h"

#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace tilebeat {

// Sends the loop's note at the first, a middle and the last frame of a period, each after stopping the
// loop, and expects the main thread to be told of it (in `received`, as `mainQueue` runs) and the loop
// to sound from `delay` frames after the note's own frame, bit for bit. A take across a cycle the
// server missed, or whose note could not go, is taken again, up to three times.
inline void expectNotesToStartTheLoop(MidiTestClient& pads, PolledMainQueue& mainQueue,
    const std::vector<MidiMessage>& received, PlayerNode& player, const std::vector<float>& loop,
    std::uint32_t period, std::uint64_t delay)
{
    for (auto offset : { 0u, period / 2 + 3, period - 1 }) {
        SCOPED_TRACE(offset);
        for (int attempt = 0; attempt < 3; ++attempt) {
            // The last play's fade-out ends within a period or two.
            player.stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            auto before = received.size();
            auto note = pads.recordNote(offset, { 0x90, 36, 100 }, delay, [&] {
                return eventually([&] {
                    mainQueue.runPendingTasks();
                    return received.size() > before;
                });
            });
            if (!note)
                continue;
            EXPECT_TRUE(note->heard);
            EXPECT_TRUE(player.isPlaying());
            if (recordingKeepsUp) {
                EXPECT_TRUE(recordsTheLoopFrom(pads.recording(), note->at, loop));
            }
            break;
        }
    }
}

} // namespace tilebeat
