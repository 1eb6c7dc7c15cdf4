/*
 * Checks named observers held in one list per process: a post calls the observers registered under
 * its name, in the order they were added, and has done so before postNotification returns, so the
 * tests compare results without waiting. It also covers observers that call back into the center
 * and posts from several threads at once.
 */
#include "platform/core/InProcessNotificationCenter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

using namespace tilebeat;
using testing::ElementsAre;

namespace {

TEST(InProcessNotificationCenter, DeliversANotificationToTheObserversOfItsNameInOrder)
{
    InProcessNotificationCenter center;
    std::vector<std::string> seen;
    center.addObserverForName("first", [&](const Notification&) { seen.push_back("first a"); });
    center.addObserverForName("second", [&](const Notification&) { seen.push_back("second"); });
    center.addObserverForName("first", [&](const Notification& notification) {
        seen.push_back("first b " + *notification.userInfo->at("detail").as<std::string>());
    });
    center.postNotification({ "first", PropertyListDictionary { { "detail", { std::string("x") } } } });
    // No observer has this name, so the post must pass without effect, and its missing userInfo is
    // never dereferenced.
    center.postNotification({ "third", std::nullopt });
    EXPECT_THAT(seen, ElementsAre("first a", "first b x"));
}

TEST(InProcessNotificationCenter, AnObserverMayPostAndAddObserversWhileItIsTold)
{
    InProcessNotificationCenter center;
    std::vector<std::string> seen;
    center.addObserverForName("outer", [&](const Notification&) {
        center.addObserverForName("outer", [&](const Notification&) { seen.push_back("added"); });
        center.postNotification({ "inner", std::nullopt });
    });
    center.addObserverForName("inner", [&](const Notification&) { seen.push_back("inner"); });
    center.postNotification({ "outer", std::nullopt });
    EXPECT_THAT(seen, ElementsAre("inner"));
    seen.clear();
    // The outer observer adds another "added" observer on this round too, yet only the one from
    // the first round speaks, so "added" appears once, not twice.
    center.postNotification({ "outer", std::nullopt });
    // An observer added while a notification is delivered is told from the next one on.
    EXPECT_THAT(seen, ElementsAre("inner", "added"));
}

TEST(InProcessNotificationCenter, PostsFromSeveralThreadsAllArrive)
{
    InProcessNotificationCenter center;
    // Atomic because the observer can run for several posting threads at the same time.
    std::atomic<int> count = 0;
    center.addObserverForName("tick", [&](const Notification&) { ++count; });
    std::vector<std::thread> posters;
    for (int thread = 0; thread < 4; ++thread) {
        posters.emplace_back([&] {
            for (int post = 0; post < 100; ++post)
                center.postNotification({ "tick", std::nullopt });
        });
    }
    // Registering while the posters may still run makes the observer list change during delivery.
    center.addObserverForName("other", [](const Notification&) {});
    for (auto& poster : posters)
        poster.join();
    EXPECT_EQ(count, 400);
}

} // namespace
