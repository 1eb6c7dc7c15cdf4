/*
 * Keeps a slider's value and range in plain fields that a test can read and change; setValue
 * stores what it is given, without clamping it to the range.
 */
#pragma once

#include "platform/ui/Slider.h"

namespace tilebeat {

struct FakeSlider : Slider {
    FakeSlider(float initial, float lowest, float highest)
        : current(initial)
        , minimum(lowest)
        , maximum(highest)
    {
    }

    float value() const override { return current; }
    float minimumValue() const override { return minimum; }
    float maximumValue() const override { return maximum; }
    void setValue(float value) override { current = value; }

    float current;
    float minimum;
    float maximum;
};

} // namespace tilebeat
