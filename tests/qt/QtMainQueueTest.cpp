/*
 * Checks that work given to the queue, from the main thread or from another, runs on the
 * application's main thread and only once the event loop turns. Each test joins its helper thread
 * before it waits, so the calls to the queue are over by then. QTest::qWaitFor then processes
 * events until the tasks have left their marks in the test's local variables.
 */
#include "platform/qt/application/QtMainQueue.h"

#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

using namespace tilebeat;

TEST(QtMainQueue, TasksFromAnyThreadRunLaterOnTheMainThreadInOrder)
{
    QtMainQueue queue;
    std::vector<int> order;
    std::vector<bool> onMainThread;
    auto record = [&](int number) {
        return [&, number] {
            order.push_back(number);
            onMainThread.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
        };
    };
    queue.async(record(1));
    std::thread other([&] { queue.async(record(2)); });
    // Joining here fixes the order of the calls. Otherwise tasks 2 and 3 could be queued either
    // way round.
    other.join();
    queue.async(record(3));
    // No events have been processed yet, so a task run directly inside `async` would show here.
    EXPECT_TRUE(order.empty());

    EXPECT_TRUE(QTest::qWaitFor([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ(onMainThread, (std::vector<bool> { true, true, true }));
}

TEST(QtMainQueue, ADelayedTaskFromAnyThreadRunsOnTheMainThreadNoSoonerThanItsDelay)
{
    QtMainQueue queue;
    std::optional<std::chrono::steady_clock::duration> ranAfter;
    bool onMainThread = false;
    // Taken before the thread starts, so the time that takes can only lengthen the measured wait,
    // never shorten it.
    auto asked = std::chrono::steady_clock::now();
    std::thread other([&] {
        queue.asyncAfter(std::chrono::milliseconds(100), [&] {
            ranAfter = std::chrono::steady_clock::now() - asked;
            onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        });
    });
    other.join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ranAfter.has_value(); }));
    EXPECT_GE(*ranAfter, std::chrono::milliseconds(100));
    EXPECT_TRUE(onMainThread);
}
