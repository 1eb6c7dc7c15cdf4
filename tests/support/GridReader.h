#pragma once

// What the JACK output hears of a beat source: rendered by the output in place of the engine, it plays
// silence, and in each cycle asks the source for the beat at the cycle's first frame, as the engine asks
// its beat source, and keeps it with the cycle's start on the server's clock, which every client's same
// cycle shares.

#include "platform/audio/engine/AudioRenderer.h"
#include "platform/sound/BeatSource.h"
#include "tests/support/RecordingClient.h"

#include <atomic>
#include <cstdint>
#include <jack/jack.h>
#include <optional>
#include <utility>
#include <vector>

namespace tilebeat {

class GridReader final : public AudioRenderer {
public:
    struct Cycle {
        jack_nframes_t frameTime = 0;
        std::optional<BeatPosition> position;
    };

    GridReader(BeatSource& source, unsigned sampleRate);

    void render(float* left, float* right, std::size_t frames) noexcept override;
    // Those of the first few minutes.
    std::vector<Cycle> cycles() const;

private:
    BeatSource& m_source;
    unsigned m_sampleRate;
    std::uint64_t m_firstFrame = 0;
    std::vector<Cycle> m_cycles;
    std::atomic<std::size_t> m_count = 0;
};

// Each of a recording client's cycles with the reader's same cycle; those the reader has none for are
// left out.
std::vector<std::pair<RecordingClient::Cycle, GridReader::Cycle>> sameCycles(
    const std::vector<RecordingClient::Cycle>&, const std::vector<GridReader::Cycle>&);

} // namespace tilebeat
