#pragma once

// Quantised starts through the engine against a Link session: a private dummy JACK server at the
// caller's period and real-time priority, the engine on its JACK output with a `LinkSync` (a bar of 4 beats) as its beat source
// and its launch grid on every bar, and loops A and B (steady tones) started one after another, each
// waiting for the next bar line. A recording client hears the output; from the frames it recorded, the
// server's cycle times and the playback latency JACK gives the output, it tells when each start's first
// frame leaves the speaker, on Link's clock. For the tests and the benchmark alike.

#include "platform/audio/engine/FilePlayer.h"
#include "platform/audio/engine/GraphEngine.h"
#include "platform/link/LinkSync.h"
#include "platform/linux/LinuxAudioSession.h"
#include "platform/linux/PolledMainQueue.h"
#include "tests/support/JackServer.h"
#include "tests/support/TemporaryDirectory.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tilebeat {

class LinkLaunch {
public:
    static constexpr unsigned beatsPerBar = 4;

    // Starts the server, the engine and Link, which looks for peers from now on: the calling thread must
    // be in the network the peers are in.
    LinkLaunch(unsigned periodFrames, double beatsPerMinute);
    ~LinkLaunch();

    LinkLaunch(const LinkLaunch&) = delete;
    LinkLaunch& operator=(const LinkLaunch&) = delete;

    LinkSync& sync() { return *m_sync; }

    struct Starts {
        // When each start's first frame left the speaker, in microseconds on Link's clock.
        std::vector<std::int64_t> heardAt;
        // The playback latency JACK gave the output's port while they were recorded.
        std::uint32_t latencyFrames = 0;
    };
    // Plays A, B, A, ... `count` times, each asked for at a point of the bar after the one before began
    // (spread over most of that bar), so that each begins one bar after the one before. After an xrun what
    // was heard no longer lines up with what was played: the starts are played again then, a few times at
    // most; none when every attempt had one, or the recording cannot keep up at all. Throws when a start
    // never comes.
    std::optional<Starts> starts(int count);

private:
    // Waits until the main queue has told that `player` began, and reads the clocks then.
    std::int64_t begun(FilePlayer& player);

    JackServer m_server;
    unsigned m_periodFrames;
    TemporaryDirectory m_directory;
    PolledMainQueue m_mainQueue;
    LinuxAudioSession m_session;
    std::unique_ptr<LinkSync> m_sync;
    std::unique_ptr<GraphEngine> m_engine;
    std::vector<std::shared_ptr<FilePlayer>> m_players;
};

} // namespace tilebeat
