#pragma once

#include "platform/linux/PolledMainQueue.h"
#include "platform/midi/MidiMessage.h"
#include "platform/sound/AudioGraph.h"
#include "tests/support/Eventually.h"
#include "tests/support/MidiTestClient.h"
#include "tests/support/RecordedLoop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace tilebeat {

// Sends `note` at the first, a middle and the last frame of a period, each a tenth of a second after
// `prepare`, and hands each take to `check` once the main thread was told of the note (in `received`,
// as `mainQueue` runs), with the frame of the recording `delay` frames after the note's own frame. A take
// across a cycle the server missed, or whose note could not go, is taken again, up to three times.
inline void sendAcrossAPeriod(MidiTestClient& pads, PolledMainQueue& mainQueue,
    const std::vector<MidiMessage>& received, const MidiTestClient::Bytes& note, std::uint32_t period,
    std::uint64_t delay, const std::function<void()>& prepare,
    const std::function<void(const MidiTestClient::RecordedNote&)>& check)
{
    for (auto offset : { 0u, period / 2 + 3, period - 1 }) {
        SCOPED_TRACE(offset);
        for (int attempt = 0; attempt < 3; ++attempt) {
            prepare();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            auto before = received.size();
            auto recorded = pads.recordNote(offset, note, delay, [&] {
                return eventually([&] {
                    mainQueue.runPendingTasks();
                    return received.size() > before;
                });
            });
            if (!recorded)
                continue;
            EXPECT_TRUE(recorded->heard);
            check(*recorded);
            break;
        }
    }
}

// Sends the loop's note across a period, each after stopping the loop (its fade-out ends within a period
// or two), and expects the loop to sound from `delay` frames after the note's own frame, bit for bit.
inline void expectNotesToStartTheLoop(MidiTestClient& pads, PolledMainQueue& mainQueue,
    const std::vector<MidiMessage>& received, PlayerNode& player, const std::vector<float>& loop,
    std::uint32_t period, std::uint64_t delay)
{
    sendAcrossAPeriod(
        pads, mainQueue, received, { 0x90, 36, 100 }, period, delay, [&] { player.stop(); },
        [&](const MidiTestClient::RecordedNote& note) {
            EXPECT_TRUE(player.isPlaying());
            if (recordingKeepsUp) {
                EXPECT_TRUE(recordsTheLoopFrom(pads.recording(), note.at, loop));
            }
        });
}

// Sends Stop's note across a period, each while the loop plays, and expects the loop to sound up to
// `delay` frames after the note's own frame, to fade out within `fadeFrames` frames from there and to be
// silent after.
inline void expectStopToSilenceFromItsFrame(MidiTestClient& pads, PolledMainQueue& mainQueue,
    const std::vector<MidiMessage>& received, PlayerNode& player, std::uint32_t period, std::uint64_t delay,
    std::size_t fadeFrames)
{
    sendAcrossAPeriod(
        pads, mainQueue, received, { 0x90, 35, 100 }, period, delay, [&] { player.play(0, 0); },
        [&](const MidiTestClient::RecordedNote& note) {
            EXPECT_FALSE(player.isPlaying());
            if (!recordingKeepsUp)
                return;
            auto recording = pads.recording();
            auto at = static_cast<std::size_t>(note.at);
            auto loudest = [&](std::size_t from, std::size_t end) {
                float level = 0;
                for (auto frame = from; frame < end; ++frame)
                    level = std::max(level, std::fabs(recording[frame]));
                return level;
            };
            ASSERT_GE(at, 32u);
            EXPECT_GT(loudest(at - 32, at), 0.3f);
            EXPECT_GT(loudest(at, at + 4), 0.0f);
            EXPECT_EQ(loudest(at + fadeFrames, recording.size()), 0.0f);
        });
}

} // namespace tilebeat
