#pragma once

#include "platform/core/FatalError.h"

#include <atomic>

namespace tilebeat {

// The one instance of a platform service for the whole process (the main bundle, the standard user
// defaults, the audio engine ...). The application installs the real service at start-up; a test
// installs a fake. The service is not owned here: whoever installs it keeps it alive, until no thread
// can use it any more. Audio and JACK threads look services up too, so the pointer is atomic: a
// service installed on the main thread is seen whole by them.
template<typename Service> class ProcessWide {
public:
    static Service& shared()
    {
        auto* instance = s_instance.load(std::memory_order_acquire);
        if (!instance)
            fatalError("no process-wide service installed");
        return *instance;
    }
    static bool isInstalled() { return s_instance.load(std::memory_order_acquire) != nullptr; }
    static void install(Service* service) { s_instance.store(service, std::memory_order_release); }

private:
    static inline std::atomic<Service*> s_instance = nullptr;
};

} // namespace tilebeat
