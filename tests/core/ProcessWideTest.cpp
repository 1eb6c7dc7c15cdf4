#include "platform/core/ProcessWide.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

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

} // namespace
