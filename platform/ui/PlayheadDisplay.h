#pragma once

#include <cstdint>

namespace tilebeat {

// A grid that shows where a loop is while it sounds: a line over one tile's waveform. Main thread only.
class PlayheadDisplay {
public:
    virtual ~PlayheadDisplay() = default;

    // Over item `item`, `fraction` (0 to 1) of the way through its loop.
    virtual void showPlayhead(std::int64_t item, double fraction) = 0;
    virtual void hidePlayhead() = 0;
};

} // namespace tilebeat
