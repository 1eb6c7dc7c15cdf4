#pragma once

#include "platform/core/ProcessWide.h"

namespace tilebeat {

enum class ApplicationState {
    Active = 0,
    Inactive = 1,
    // No window of the application can be seen.
    Background = 2,
};

// The running application as a whole. `applicationState` may be read on any thread.
class Application : public ProcessWide<Application> {
public:
    virtual ~Application() = default;

    virtual ApplicationState applicationState() const = 0;
};

} // namespace tilebeat
