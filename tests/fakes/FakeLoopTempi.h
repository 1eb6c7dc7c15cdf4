#pragma once

#include "platform/sound/LoopTempi.h"

namespace tilebeat {

// Keeps the loops last asked for until the test finds their tempi, as the real tempi arrive later on
// the main thread. A new request drops the last, as the real one does.
struct FakeLoopTempi final : LoopTempi {
    void findTempi(std::vector<Url> asked, Found found) override
    {
        files = std::move(asked);
        tell = std::move(found);
    }

    // Every loop asked for is `bpm` beats per minute, one bar of four beats.
    void findAll(double bpm)
    {
        for (std::size_t loop = 0; loop < files.size(); ++loop)
            tell(loop, { bpm, 4, TempoSource::Length });
    }

    std::vector<Url> files;
    Found tell;
};

} // namespace tilebeat
