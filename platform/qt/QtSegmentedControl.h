#pragma once

#include "platform/qt/QtView.h"

#include <QComboBox>

namespace tilebeat {

// A combo box of the layout's items; its action follows `activated`, which only the user sends.
class QtSegmentedControl final : public QtView<QComboBox, SegmentedControl> {
public:
    using QtView::QtView;

    std::size_t selectedSegmentIndex() const override { return static_cast<std::size_t>(currentIndex()); }
    void setSelectedSegmentIndex(std::size_t index) override
    {
        if (index < static_cast<std::size_t>(count()))
            setCurrentIndex(static_cast<int>(index));
    }
};

} // namespace tilebeat
