#pragma once

#include "platform/qt/QtView.h"

#include <QSignalBlocker>
#include <QSpinBox>

namespace tilebeat {

// A spin box; its action follows `valueChanged`, which a value set to show is kept from sending.
class QtStepper final : public QtView<QSpinBox, Stepper> {
public:
    using QtView::QtView;

    int value() const override { return QSpinBox::value(); }
    void setValue(int value) override
    {
        QSignalBlocker shown(this);
        QSpinBox::setValue(value);
    }
};

} // namespace tilebeat
