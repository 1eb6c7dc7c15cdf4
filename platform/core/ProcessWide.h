#pragma once

#include "platform/core/FatalError.h"

namespace tilebeat {

// The one instance of a platform service for the whole process (the main bundle, the standard user
// defaults, the audio engine ...). The application installs the real service at start-up; a test
// installs a fake. The service is not owned here: whoever installs it keeps it alive.
template<typename Service> class ProcessWide {
public:
    static Service& shared()
    {
        if (!s_instance)
            fatalError("no process-wide service installed");
        return *s_instance;
    }
    static bool isInstalled() { return s_instance != nullptr; }
    static void install(Service* service) { s_instance = service; }

private:
    static inline Service* s_instance = nullptr;
};

} // namespace tilebeat
