#pragma once

#include "platform/ProcessWide.h"

namespace tilebeat {

enum class ApplicationState {
    Active = 0,
    Inactive = 1,
    // Every window is minimised or hidden.
    Background = 2,
};

// The running application as its platform loop sees it. Main thread only.
class Application : public ProcessWide<Application> {
public:
    virtual ~Application() = default;

    virtual ApplicationState applicationState() const = 0;
};

} // namespace tilebeat
