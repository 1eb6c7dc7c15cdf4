#pragma once

#include "audiobus/InterAppAudioSlots.h"
#include "platform/core/InProcessNotificationCenter.h"
#include "tests/fakes/FakeApplication.h"
#include "tests/fakes/FakeAudioEngine.h"
#include "tests/fakes/FakeBundle.h"
#include "tests/fakes/FakeInterAppAudio.h"
#include "tests/fakes/FakeMainQueue.h"
#include "tests/fakes/FakeUserDefaults.h"

namespace tilebeat {

// Every fake platform service, installed as the process-wide one for the lifetime of this object,
// with an inter-app controller in `audiobusController` as launch leaves it. Notifications go through
// the real, in-process notification centre.
struct FakePlatform {
    FakePlatform()
    {
        Bundle::install(&bundle);
        UserDefaults::install(&defaults);
        AudioEngine::install(&engine);
        InterAppAudio::install(&interAppAudio);
        NotificationCenter::install(&notificationCenter);
        Application::install(&application);
        MainQueue::install(&mainQueue);
        audiobusController = controller;
    }
    ~FakePlatform()
    {
        audiobusController.reset();
        Bundle::install(nullptr);
        UserDefaults::install(nullptr);
        AudioEngine::install(nullptr);
        InterAppAudio::install(nullptr);
        NotificationCenter::install(nullptr);
        Application::install(nullptr);
        MainQueue::install(nullptr);
    }
    FakePlatform(const FakePlatform&) = delete;
    FakePlatform& operator=(const FakePlatform&) = delete;

    FakeBundle bundle;
    FakeUserDefaults defaults;
    FakeAudioEngine engine;
    FakeInterAppAudio interAppAudio;
    std::shared_ptr<FakeInterAppAudioController> controller = std::make_shared<FakeInterAppAudioController>();
    InProcessNotificationCenter notificationCenter;
    FakeApplication application;
    // Holds what the loop engine defers; a test that runs the queued tasks may install a queue of its own.
    FakeMainQueue mainQueue;
};

} // namespace tilebeat
