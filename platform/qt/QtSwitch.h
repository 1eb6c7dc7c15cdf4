#pragma once

#include "platform/qt/QtView.h"

#include <QCheckBox>

namespace tilebeat {

// A check box; its action follows `clicked`, which only the user sends.
class QtSwitch final : public QtView<QCheckBox, Switch> {
public:
    using QtView::QtView;

    bool isOn() const override { return isChecked(); }
    void setOn(bool on) override { setChecked(on); }
};

} // namespace tilebeat
