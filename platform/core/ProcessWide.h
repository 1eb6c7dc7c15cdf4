#pragma once

#include "platform/core/FatalError.h"

#include <atomic>

namespace tilebeat {

// How the one instance of a service comes to be.
enum class Instance {
    // The application installs the real service at start-up; a test installs a fake.
    Installed,
    // A service with no stand-in, whose threads may use it until the process ends (the JACK client, the
    // MIDI ports, the worker pool): made on first use, and never destroyed.
    MadeOnFirstUse,
};

// The one instance of a platform service for the whole process (the main bundle, the standard user
// defaults, the audio engine ...). An installed service is not owned here: whoever installs it keeps it
// alive, until no thread can use it any more. Audio and JACK threads look services up too, so the pointer
// is atomic: a service installed on the main thread is seen whole by them.
template<typename Service, Instance made = Instance::Installed> class ProcessWide {
public:
    static Service& shared()
    {
        if constexpr (made == Instance::MadeOnFirstUse) {
            static Service* const first = [] {
                auto* service = new Service;
                s_instance.store(service, std::memory_order_release);
                return service;
            }();
            return *first;
        } else {
            auto* instance = s_instance.load(std::memory_order_acquire);
            if (!instance)
                fatalError("no process-wide service installed");
            return *instance;
        }
    }
    // Whether the service is there: installed, or made by a first use.
    static bool isInstalled() { return s_instance.load(std::memory_order_acquire) != nullptr; }
    static void install(Service* service) requires(made == Instance::Installed)
    {
        s_instance.store(service, std::memory_order_release);
    }

private:
    static inline std::atomic<Service*> s_instance = nullptr;
};

} // namespace tilebeat
