#pragma once

namespace tilebeat {

// A slider control: a single-precision value within its range. Read on the main thread.
class Slider {
public:
    virtual ~Slider() = default;

    virtual float value() const = 0;
    virtual float minimumValue() const = 0;
    virtual float maximumValue() const = 0;
};

} // namespace tilebeat
