/*
 * Remembers the last visibility it was given, starting hidden, so a test can read it back.
 */
#pragma once

#include "platform/ui/NetworkActivityIndicator.h"

namespace tilebeat {

struct FakeNetworkActivityIndicator final : NetworkActivityIndicator {
    void setVisible(bool visible) override { shown = visible; }
    bool isVisible() const override { return shown; }

    bool shown = false;
};

} // namespace tilebeat
