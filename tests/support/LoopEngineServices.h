#pragma once

// What the loop engine needs besides the audio engine, as launch leaves it, for running the loop
// engine over the real audio graph library: the bundle on a resources directory, in-memory user
// defaults, a never-connected inter-app controller, the in-process notification centre, and a polled
// main queue unless the program has one of its own (an event loop's).
// Installed as the process-wide services for the lifetime of this object.

#include "audiobus/InterAppAudioSlots.h"
#include "platform/core/InProcessNotificationCenter.h"
#include "platform/linux/PolledMainQueue.h"
#include "platform/linux/ResourceDirectory.h"
#include "tests/fakes/FakeInterAppAudio.h"
#include "tests/fakes/FakeUserDefaults.h"

#include <filesystem>

namespace tilebeat {

struct LoopEngineServices {
    explicit LoopEngineServices(const std::filesystem::path& resources)
        : bundle(resources)
    {
        Bundle::install(&bundle);
        UserDefaults::install(&defaults);
        InterAppAudio::install(&interAppAudio);
        NotificationCenter::install(&notificationCenter);
        if (!MainQueue::isInstalled()) {
            MainQueue::install(&mainQueue);
            installedMainQueue = true;
        }
        audiobusController = std::make_shared<FakeInterAppAudioController>();
    }
    ~LoopEngineServices()
    {
        audiobusController.reset();
        if (installedMainQueue)
            MainQueue::install(nullptr);
        NotificationCenter::install(nullptr);
        InterAppAudio::install(nullptr);
        UserDefaults::install(nullptr);
        Bundle::install(nullptr);
    }
    LoopEngineServices(const LoopEngineServices&) = delete;
    LoopEngineServices& operator=(const LoopEngineServices&) = delete;

    ResourceDirectory bundle;
    FakeUserDefaults defaults;
    FakeInterAppAudio interAppAudio;
    InProcessNotificationCenter notificationCenter;
    PolledMainQueue mainQueue;
    bool installedMainQueue = false;
};

} // namespace tilebeat
