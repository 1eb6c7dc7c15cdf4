#pragma once

// A float slider on Qt's integer slider. The float range and initial value come from the layout's
// "minimumValue", "maximumValue" and "initialValue" properties; the handle moves in a thousand steps, so a
// drag looks smooth and every step is a round fraction of the range.

#include "platform/qt/QtView.h"
#include "platform/ui/Slider.h"

#include <QSlider>

namespace tilebeat {

class QtSlider final : public QtView<QSlider, View>, public Slider {
public:
    explicit QtSlider(QWidget* parent);

    // Reads the float range and value from the layout's properties.
    void applyLayoutProperties();

    float value() const override;
    float minimumValue() const override { return m_minimum; }
    float maximumValue() const override { return m_maximum; }
    void setValue(float value) override;

private:
    static constexpr int steps = 1000;

    float m_minimum = 0;
    float m_maximum = 1;
};

} // namespace tilebeat
