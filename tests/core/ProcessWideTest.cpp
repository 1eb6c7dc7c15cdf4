#include "platform/core/ProcessWide.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace tilebeat;

namespace {

struct Service : ProcessWide<Service> {
    int value = 0;
};

// A JACK or audio thread can look a service up while the main thread installs it; under the thread
// sanitizer this test shows whether that is a data race.
TEST(ProcessWide, AServiceInstalledOnOneThreadIsSeenWholeOnAnother)
{
    Service service;
    service.value = 7;
    std::atomic<bool> stop = false;
    std::atomic<int> seen = 0;
    std::thread reader([&] {
        while (!stop) {
            if (Service::isInstalled())
                seen = Service::shared().value;
        }
    });
    Service::install(&service);
    while (seen != 7) {
        std::this_thread::yield();
    }
    stop = true;
    reader.join();
    Service::install(nullptr);
    EXPECT_EQ(seen, 7);
}

struct MadeService : ProcessWide<MadeService, Instance::MadeOnFirstUse> {
    int value = 7;
};

// The JACK client, the MIDI ports and the worker pool are made by whichever thread asks first.
TEST(ProcessWide, AServiceMadeOnFirstUseIsTheSameOneForEveryThread)
{
    EXPECT_FALSE(MadeService::isInstalled());
    std::vector<MadeService*> seen(8);
    std::vector<std::thread> threads;
    for (auto& service : seen)
        threads.emplace_back([&service] { service = &MadeService::shared(); });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), seen.front()), 8);
    EXPECT_EQ(seen.front()->value, 7);
    EXPECT_TRUE(MadeService::isInstalled());
}

} // namespace
