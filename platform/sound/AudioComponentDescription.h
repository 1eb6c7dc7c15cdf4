#pragma once

#include <cstdint>

namespace tilebeat {

// What kind of audio component a port stands for, as four-character codes (see fourCharCode).
struct AudioComponentDescription {
    std::uint32_t componentType = 0;
    std::uint32_t componentSubType = 0;
    std::uint32_t componentManufacturer = 0;
    std::uint32_t componentFlags = 0;
    std::uint32_t componentFlagsMask = 0;

    bool operator==(const AudioComponentDescription&) const = default;
};

} // namespace tilebeat
