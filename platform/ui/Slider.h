#pragma once

namespace tilebeat {

// A slider control: a single-precision value within its range. Main thread only.
class Slider {
public:
    virtual ~Slider() = default;

    virtual float value() const = 0;
    virtual float minimumValue() const = 0;
    virtual float maximumValue() const = 0;
    // Moves the handle to show `value`, within the range: for a slider that shows a value kept elsewhere.
    virtual void setValue(float value) = 0;
};

} // namespace tilebeat
