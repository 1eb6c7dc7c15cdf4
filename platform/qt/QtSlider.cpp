/*
 * Maps a float range onto integer positions 0 to 1000 and back, so values read back are rounded to
 * the nearest step.
 */
#include "platform/qt/QtSlider.h"

#include <QVariant>
#include <cmath>

namespace tilebeat {

QtSlider::QtSlider(QWidget* parent)
    : QtView(parent)
{
    setOrientation(Qt::Horizontal);
    setRange(0, steps);
    // Arrow keys move a hundredth of the range, Page Up and Down a tenth.
    setSingleStep(steps / 100);
    setPageStep(steps / 10);
}

void QtSlider::applyLayoutProperties()
{
    auto number = [this](const char* name, float fallback) {
        auto property = this->property(name);
        return property.isValid() ? property.toFloat() : fallback;
    };
    m_minimum = number("minimumValue", 0);
    m_maximum = number("maximumValue", 1);
    // Comes after the range, which setValue uses for the conversion.
    setValue(number("initialValue", m_minimum));
}

float QtSlider::value() const
{
    double fraction = static_cast<double>(QSlider::value()) / steps;
    return static_cast<float>(m_minimum + (static_cast<double>(m_maximum) - m_minimum) * fraction);
}

void QtSlider::setValue(float value)
{
    double span = static_cast<double>(m_maximum) - m_minimum;
    // An empty or reversed range would spoil the division; position 0 reads back as the minimum.
    if (!(span > 0)) {
        QSlider::setValue(0);
        return;
    }
    double fraction = (value - m_minimum) / span;
    // In a range of 0.5 to 2, the value 1.25 is fraction 0.5 and position 500.
    QSlider::setValue(static_cast<int>(std::lround(fraction * steps)));
}

} // namespace tilebeat
