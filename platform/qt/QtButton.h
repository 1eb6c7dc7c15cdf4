/*
 * Joins QPushButton to the Button interface through QtView, adding only the inherited
 * constructors.
 */
#pragma once

#include "platform/qt/QtView.h"

#include <QPushButton>

namespace tilebeat {

class QtButton final : public QtView<QPushButton, Button> {
public:
    using QtView::QtView;
};

} // namespace tilebeat
