#pragma once

#include <cstdint>

namespace tilebeat {

// Lengths are logical pixels (the platform's points), in 64-bit float.
struct Size {
    double width = 0;
    double height = 0;

    bool operator==(const Size&) const = default;
};

struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
};

// An item of a collection view: its section and its position within the section, both from 0.
struct IndexPath {
    std::int64_t section = 0;
    std::int64_t row = 0;

    bool operator==(const IndexPath&) const = default;
};

} // namespace tilebeat
