#pragma once

#include "tests/fakes/FakeAudioEngine.h"
#include "tests/fakes/FakeBundle.h"
#include "tests/fakes/FakeUserDefaults.h"

namespace tilebeat {

// Every fake platform service, installed as the process-wide one for the lifetime of this object.
struct FakePlatform {
    FakePlatform()
    {
        Bundle::install(&bundle);
        UserDefaults::install(&defaults);
        AudioEngine::install(&engine);
    }
    ~FakePlatform()
    {
        Bundle::install(nullptr);
        UserDefaults::install(nullptr);
        AudioEngine::install(nullptr);
    }
    FakePlatform(const FakePlatform&) = delete;
    FakePlatform& operator=(const FakePlatform&) = delete;

    FakeBundle bundle;
    FakeUserDefaults defaults;
    FakeAudioEngine engine;
};

} // namespace tilebeat
