/*
 * An application whose state a test sets directly; it starts out active.
 */
#pragma once

#include "platform/ui/Application.h"

namespace tilebeat {

struct FakeApplication final : Application {
    ApplicationState applicationState() const override { return state; }

    ApplicationState state = ApplicationState::Active;
};

} // namespace tilebeat
