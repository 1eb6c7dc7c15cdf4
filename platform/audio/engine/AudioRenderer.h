#pragma once

#include <cstddef>

namespace tilebeat {

// What an output driver pulls: the engine's graph. `render` is called on the driver's audio thread and
// never allocates, locks, logs or does I/O; it fills both channels with any number of frames.
class AudioRenderer {
public:
    virtual ~AudioRenderer() = default;
    virtual void render(float* left, float* right, std::size_t frames) noexcept = 0;
};

} // namespace tilebeat
