#pragma once

#include "platform/core/ProcessWide.h"
#include "platform/ui/Geometry.h"

namespace tilebeat {

// The device screen, which on the desktop is the main window's content area. Main thread only.
class Screen : public ProcessWide<Screen> {
public:
    virtual ~Screen() = default;

    // The size of the screen's bounds; their origin is always 0, 0.
    virtual Size bounds() const = 0;
};

} // namespace tilebeat
